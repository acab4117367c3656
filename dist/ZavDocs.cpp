// zav_docs: writes the manual page and the bash completion of zav from the same table
// as zav's own --help (apps/zav/CommandHelp.cpp), at build time.
//   zav_docs man VERSION OUT | zav_docs completion OUT
#include "CommandHelp.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    const std::string what = argc > 1 ? argv[1] : "";
    std::string text;
    const char* out = nullptr;
    if (what == "man" && argc == 4) {
        text = CommandHelp::ManPage(argv[2]);
        out = argv[3];
    } else if (what == "completion" && argc == 3) {
        text = CommandHelp::BashCompletion();
        out = argv[2];
    } else {
        std::fputs("usage: zav_docs man VERSION OUT | zav_docs completion OUT\n", stderr);
        return 2;
    }
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "zav_docs: cannot write %s\n", out);
        return 1;
    }
    return 0;
}
