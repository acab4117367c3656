// A temporary directory for one test, removed with its content afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavplatXXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempDir() {
        std::error_code ignored;
        // Read-only files and directories left by a test must not stop the cleanup.
        for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
             it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }
    // The POSIX path of a name inside the directory.
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    static void Write(const std::string& posixPath, const std::string& content) {
        std::ofstream(posixPath, std::ios::binary) << content;
    }
    static std::string Read(const std::string& posixPath) {
        std::ifstream in(posixPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::string path_;
};
