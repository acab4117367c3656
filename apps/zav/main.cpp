// zav: the host program. For now it only tells its version.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--version") != 0) {
        std::fprintf(stderr, "zav %s: commande inconnue '%s'\n", ZAV_VERSION, argv[1]);
        return 2;
    }
    std::printf("zav %s\n", ZAV_VERSION);
    return 0;
}
