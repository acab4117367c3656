// A temporary directory for one test, removed afterwards, with helpers that
// build small trees and give their Windows paths.
#pragma once

#include "fixtures/TempDir.h"
#include "platform/PathMap.h"
#include "runtime/Chaine.h"

#include <filesystem>
#include <fstream>
#include <string>

class TempTree : public zavtest::TempDir {
public:
    TempTree() : zavtest::TempDir("zavutil") {}

    // The Windows form of the root or of a path below it.
    Chaine Windows(const std::string& relative = "") const {
        Chaine path;
        PathMap::FromPosix(relative.empty() ? Posix() : Posix(relative), path);
        return path;
    }

    void File(const std::string& relative, const std::string& content = "x") const {
        const std::filesystem::path path = Posix(relative);
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << content;
    }
    void Dir(const std::string& relative) const { std::filesystem::create_directories(Posix(relative)); }
};
