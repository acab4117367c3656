// Helpers of the ZIP command tests: temporary directories, files, Windows paths
// of POSIX paths, external tools and small archives written byte by byte.
#pragma once

#include "fixtures/FileText.h"
#include "fixtures/Shell.h"
#include "fixtures/TempDir.h"
#include "host/utility/EUnzipCmd.h"
#include "runtime/Chaine.h"

#include <set>
#include <string>
#include <vector>

namespace ziptest {

// A fresh directory under the system's temporary directory, removed at the end.
class TempDir : public zavtest::TempDir {
public:
    TempDir();           // fails the test when it cannot be made
    Chaine Win() const;  // its Windows path
    Chaine Win(const std::string& relativeUtf8) const;
};

// Windows form of a POSIX path (aborts the test when it has none).
Chaine ToWin(const std::string& posix);

using zavtest::ReadFile;
using zavtest::WriteFile;  // creates parents
// Whether anything stands at the path, a dangling link too.
bool Exists(const std::string& posix);
// Files below root, relative, sorted ("a", "d/", "d/b"); directories end with '/'.
std::vector<std::string> ListTree(const std::string& root);

// Data that deflate compresses somewhat (for size and progress tests).
std::string SampleData(std::size_t size, unsigned seed);

// Runs a shell command; returns its exit status, with its output and errors in *output.
int RunShell(const std::string& command, std::string* output = nullptr);
using zavtest::Quote;  // shell single quotes

// The entry names the command lists, failing the test on any listing error.
std::set<std::string> EntryNames(EUnzipCmd& unzip);

// Runs a Python snippet with argv[1..] = args.
int RunPython(const std::string& code, const std::vector<std::string>& args);

}  // namespace ziptest
