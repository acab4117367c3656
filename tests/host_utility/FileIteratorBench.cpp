// Prints how fast the file lister walks a large folder: one directory of many
// files (the usual shape of a data folder) and a tree of the same size.
// Usage: file_iterator_bench [file count], default 50000.

#include "host/utility/FileIterator.h"

#include "TempTree.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

void Touch(const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

void Measure(const char* label, const TempTree& tree, long expected) {
    const auto start = std::chrono::steady_clock::now();
    FileIterator it;
    it.SetRoot(tree.Windows());
    it.AddNameInclude("*");
    it.AddNameExclude("*.lck");
    const PTableau<Chaine> files = it.GetFiles();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %8zu files (expected %ld) in %7.3f s, %10.0f files/s\n", label, files.Size(), expected, seconds,
                seconds > 0 ? static_cast<double>(files.Size()) / seconds : 0.0);
}

}  // namespace

int main(int argc, char** argv) {
    const long count = argc > 1 ? std::atol(argv[1]) : 50000;

    TempTree flat;
    for (long i = 0; i < count; ++i) Touch(flat.Posix("Fichier" + std::to_string(count - i) + ".btr"));
    Measure("one directory", flat, count);

    TempTree deep;
    const long perDir = 100;
    for (long i = 0; i < count; ++i) {
        const std::string dir = "COMPTA." + std::to_string(i / perDir);
        if (i % perDir == 0) deep.Dir(dir);
        Touch(deep.Posix(dir + "/f" + std::to_string(i) + ".btr"));
    }
    Measure("directories of 100 files", deep, count);
    return 0;
}
