// A temporary directory for one test, removed afterwards, with helpers that
// build small trees and give their Windows paths.
#pragma once

#include "platform/PathMap.h"
#include "runtime/Chaine.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

class TempTree {
public:
    TempTree()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zavutilXXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr)
            root_ = pattern;
    }
    ~TempTree()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    const std::string& Posix() const { return root_; }
    std::string Posix(const std::string& relative) const { return root_ + "/" + relative; }

    // The Windows form of the root or of a path below it.
    Chaine Windows(const std::string& relative = "") const
    {
        Chaine path;
        PathMap::FromPosix(relative.empty() ? root_ : Posix(relative), path);
        return path;
    }

    void File(const std::string& relative, const std::string& content = "x") const
    {
        const std::filesystem::path path = Posix(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void Dir(const std::string& relative) const { std::filesystem::create_directories(Posix(relative)); }

private:
    std::string root_;
};
