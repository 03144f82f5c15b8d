#pragma once

#include <vector>

#include "toolkit/text.h"

// The staging folder of one run and what the run put there. Only the files it wrote are
// stored into the patch archive, and only they and the folders it made are removed
// afterwards: whatever else the folder holds (a player's own files, leftovers of an
// earlier run that was cut short) is neither stored nor deleted.
class Staging {
  public:
    // `prefix` is put in front of every source name, as "temp\\".
    explicit Staging(Text prefix) : prefix_(std::move(prefix)) {}
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const Text& prefix() const { return prefix_; }
    Text pathOf(const Text& name) const { return joinTexts(prefix_, name); }

    void madeFolder(const Text& path) { folders_.push_back(path); }
    void wroteFile(const Text& path) { files_.push_back(path); }

    // Deletes the files written, then the folders made, innermost first; a folder that
    // still holds something stays. True when all of them are gone.
    bool removeWhatWasMade();

  private:
    Text prefix_;
    std::vector<Text> folders_;  // in the order they were made: outer before inner
    std::vector<Text> files_;
};
