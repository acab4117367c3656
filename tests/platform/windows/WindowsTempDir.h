// A fresh directory below the system's temporary directory for one test, made and
// removed through the layer (Windows paths).
#pragma once

#include "platform/Win32.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace zavtest {

class WindowsTempDir {
public:
    WindowsTempDir() {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
            const std::string candidate =
                std::string(temp) + "zavtest-" + std::to_string(GetCurrentThreadId()) + "-" + std::to_string(GetTickCount() + attempt);
            if (CreateDirectoryA(candidate.c_str(), nullptr))
                path_ = candidate;
        }
    }
    ~WindowsTempDir() {
        std::error_code ec;
        const std::filesystem::path root(Wide(path_));
        for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
             !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(root, ec);
    }
    WindowsTempDir(const WindowsTempDir&) = delete;
    WindowsTempDir& operator=(const WindowsTempDir&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "\\" + name; }

    // A Windows-1252 path as the wide form std::filesystem takes on Windows.
    static std::wstring Wide(const std::string& cp1252) {
        std::wstring out;
        for (unsigned char c : cp1252)
            out.push_back(static_cast<wchar_t>(c));  // the tests' names keep to Latin-1's part of Windows-1252
        return out;
    }

private:
    std::string path_;
};

}  // namespace zavtest
