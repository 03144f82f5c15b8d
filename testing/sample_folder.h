#pragma once
// A test's own folder with freshly made sample archives, removed afterwards.

#include <string>

#include "testing/temp_folder.h"
#include "tools/samples/make_samples.h"

namespace test_support {

class SampleFolder : public TempFolder {
  public:
    static constexpr uint64_t kSeed = 20240611;

    SampleFolder() : TempFolder("samples") {
        tools::SampleOptions options;
        options.seed = kSeed;
        made_ = tools::makeSamples(path(), options, &error_);
    }

    bool made() const { return made_; }
    const std::string& error() const { return error_; }

  private:
    std::string error_;
    bool made_ = false;
};

}  // namespace test_support
