// A fresh directory below the system's temporary directory for one test, made and
// removed through the layer (Windows paths).
#pragma once

#include "platform/Win32.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace zavtest {

class WindowsTempDir {
public:
    WindowsTempDir() {
        char temp[MAX_PATH] = {};
        GetTempPathA(sizeof temp, temp);
        for (unsigned attempt = 0; attempt < 1000 && path_.empty(); ++attempt) {
            const std::string candidate = std::string(temp) + "zavtest-" + std::to_string(GetCurrentThreadId()) + "-" +
                                          std::to_string(GetTickCount() + attempt);
            if (CreateDirectoryA(candidate.c_str(), nullptr)) path_ = candidate;
        }
    }
    ~WindowsTempDir() {
        for (const std::string& link : links_) std::system(("start /wait /unix /bin/rm -f \"" + link + "\"").c_str());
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

    // A Linux link to a directory is a reparse point under Wine (which cannot make one itself);
    // the link is made by the system's ln, started through Wine, and removed with the
    // directory (neither Wine nor the C++ library can remove it). False when it cannot be.
    bool MakeLinuxLink(const std::string& target, const std::string& link) {
        const std::string from = UnixName(target), to = UnixName(link);
        if (from.empty() || to.empty()) return false;
        links_.push_back(to);
        return std::system(("start /wait /unix /bin/ln -s \"" + from + "\" \"" + to + "\"").c_str()) == 0 &&
               (GetFileAttributesA(link.c_str()) & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

private:
    static std::string UnixName(const std::string& path) {
        using Converter = char* (*)(const wchar_t*);
        HMODULE kernel = LoadLibraryA("kernel32.dll");
        const auto convert =
            kernel ? reinterpret_cast<Converter>(GetProcAddress(kernel, "wine_get_unix_file_name")) : nullptr;
        const char* name = convert != nullptr ? convert(Wide(path).c_str()) : nullptr;
        return name != nullptr ? name : "";
    }

    std::string path_;
    std::vector<std::string> links_;
};

}  // namespace zavtest
