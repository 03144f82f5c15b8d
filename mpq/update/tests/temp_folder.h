// A scratch folder per test, removed afterwards.
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace mpq::test_support {

class TempFolder {
  public:
    // Keeps trying until create_directory reports a folder it has just made. A name already taken
    // by another run then only moves on to the next counter value instead of sharing a folder.
    TempFolder() {
        static int counter = 0;
        auto base = std::filesystem::temp_directory_path();
        for (;;) {
            path_ = base /
                    ("mpq_update_" + std::to_string(std::rand()) + "_" + std::to_string(++counter));
            if (std::filesystem::create_directory(path_)) break;
        }
    }
    // Removes the folder with everything in it. The error_code overload keeps a failed removal
    // from throwing out of the destructor.
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Gives only the direct entries' file names, in whatever order the directory iterator yields
    // them.
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : std::filesystem::directory_iterator(path_))
            out.push_back(e.path().filename().string());
        return out;
    }

  private:
    std::filesystem::path path_;
};

// Reads the whole file as bytes; a path that cannot be opened yields an empty vector.
inline std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline void writeAll(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

}  // namespace mpq::test_support
