// Runs mpqtool as a program from a test and reads back what it wrote. Native only.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace test_support {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// A fresh folder of its own for one test: the process id keeps test runs of several
// checkouts on one machine apart.
inline std::string scratchFolder(const std::string& name) {
    const std::string dir =
        ::testing::TempDir() + name + "-" + std::to_string(static_cast<long>(getpid()));
    std::system(("rm -rf '" + dir + "' && mkdir -p '" + dir + "'").c_str());
    return dir;
}

// `arguments` go through the shell as they are; `scratch` is a folder for the captured output.
inline ToolRun runTool(const std::string& arguments, const std::string& scratch) {
    const std::string command = std::string(TP_MPQTOOL) + " " + arguments + " >" + scratch +
                                "/stdout.txt 2>" + scratch + "/stderr.txt";
    const int status = std::system(command.c_str());
    ToolRun r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = slurp(scratch + "/stdout.txt");
    r.err = slurp(scratch + "/stderr.txt");
    return r;
}

// A fixture whose every test has a fresh folder of its own, root_, named by `prefix` and
// the test; kept when the test fails, so what it left can be looked at.
class ToolFolderTest : public ::testing::Test {
  protected:
    explicit ToolFolderTest(const char* prefix) : prefix_(prefix) {}
    void SetUp() override {
        root_ = scratchFolder(prefix_ +
                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override {
        if (!HasFailure()) std::system(("rm -rf '" + root_ + "'").c_str());
    }
    ToolRun run(const std::string& arguments) { return runTool(arguments, root_); }

    std::string root_;

  private:
    std::string prefix_;
};

}  // namespace test_support
