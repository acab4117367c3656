// A temporary directory for one test, removed with its content afterwards.
#pragma once

#include "fixtures/TempDir.h"

#include <fstream>
#include <iterator>
#include <string>

class TempDir : public zavtest::TempDir {
public:
    TempDir() : zavtest::TempDir("zavplat") {}
    const std::string& Path() const { return Posix(); }
    // The POSIX path of a name inside the directory.
    std::string operator/(const std::string& name) const { return Posix(name); }

    static void Write(const std::string& posixPath, const std::string& content) {
        std::ofstream(posixPath, std::ios::binary) << content;
    }
    static std::string Read(const std::string& posixPath) {
        std::ifstream in(posixPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};
