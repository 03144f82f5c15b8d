#pragma once
// What a test saw happen, in order, from its own thread and from a watcher's.

#include <mutex>
#include <string>
#include <vector>

namespace test_support {

// What a test expects to see, in order.
using Events = std::vector<std::string>;

// Events from the test thread and the box watcher's thread, in the order they came.
class Timeline {
  public:
    void add(const std::string& event) {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.push_back(event);
    }
    std::vector<std::string> events() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        events_.clear();
    }

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

}  // namespace test_support
