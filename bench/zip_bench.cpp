// ZIP writer benchmark: builds about 300 MB of database-like files in a
// temporary directory, archives them with EZipCmd at level 9 (with and without
// a password) and with Info-ZIP `zip -9 -q` on the same data, and prints MB/s,
// archive sizes and peak memory.
//
// It also runs the deflate step alone on 1, 2, 4, 8 and all processors, to show
// how it scales.
//
//   zip_bench [MEGABYTES]     (default 300)
#include "host/utility/EZipCmd.h"
#include "zip/ParallelDeflater.h"
#include "platform/PathMap.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// One 4 KiB page of a record file: a binary header, fixed-length records of
// names, codes, dates and amounts, and zero-filled free space.
void FillPage(std::vector<char>& page, std::uint32_t number, std::uint32_t& seed) {
    static const char* const names[] = {"DURAND SA",     "Martin et Fils", "Boulangerie Petit",   "SARL Lefebvre",
                                        "Garage Moreau", "Cabinet Roux",   "Transports Fournier", "Hotel du Lac"};
    static const char* const labels[] = {"Facture", "Avoir", "Reglement", "Acompte", "Note de frais"};
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
    std::memset(page.data(), 0, page.size());
    std::memcpy(page.data(), &number, sizeof number);
    const std::size_t used = 16 + (next() >> 16) % (page.size() - 16);
    for (std::size_t at = 16; at + 128 <= used; at += 128) {
        char* record = page.data() + at;
        std::memset(record, ' ', 128);
        const std::uint32_t id = number * 32 + static_cast<std::uint32_t>(at / 128);
        std::memcpy(record, &id, sizeof id);
        const char* name = names[(next() >> 16) % 8];
        std::memcpy(record + 4, name, std::strlen(name));
        const char* label = labels[(next() >> 16) % 5];
        std::memcpy(record + 40, label, std::strlen(label));
        std::snprintf(record + 60, 20, "2023%02u%02u %06u", 1 + (next() >> 16) % 12, 1 + (next() >> 16) % 28,
                      (next() >> 8) % 1000000);
        const std::uint64_t amount = (static_cast<std::uint64_t>(next()) << 16) % 100000000ull;
        std::memcpy(record + 88, &amount, sizeof amount);
        for (int i = 0; i < 24; ++i)  // a reference, the part that hardly compresses
            record[100 + i] = "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[(next() >> 16) % 34];
        record[127] = '\n';
    }
}

// Files of 1 to 40 MB after a first one of 120 MB, until `total` bytes are
// written; answers their paths.
std::vector<std::string> MakeData(const std::string& dir, std::uint64_t total) {
    std::vector<std::string> paths;
    std::vector<char> page(4096);
    std::uint32_t seed = 42;
    std::uint64_t written = 0;
    for (int n = 0; written < total; ++n) {
        const std::uint64_t size =
            std::min<std::uint64_t>(total - written, (n == 0 ? 120 : 1 + (n * 7) % 40) * 1000000ull);
        paths.push_back(dir + "/file" + std::to_string(n) + ".btr");
        std::ofstream out(paths.back(), std::ios::binary);
        for (std::uint64_t done = 0; done < size; done += page.size()) {
            FillPage(page, static_cast<std::uint32_t>(done / page.size()), seed);
            out.write(page.data(), static_cast<std::streamsize>(std::min<std::uint64_t>(page.size(), size - done)));
        }
        written += size;
    }
    return paths;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Peak resident memory of a process (VmHWM), in MB; ResetPeak starts it again
// from the current size, so that each phase of this program is measured alone.
double PeakMegabytes(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

void ResetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Runs `zip -9 -q` on the files from their directory; peak gets its peak memory,
// read while it runs.
int RunInfoZip(const std::string& dir, const std::vector<std::string>& files, double& peak) {
    std::vector<std::string> args{"zip", "-9", "-q", dir + "/infozip.zip"};
    for (const std::string& path : files) args.push_back(fs::path(path).filename().string());
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, (dir + "/data").c_str());
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, "zip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    peak = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        peak = std::max(peak, PeakMegabytes(std::to_string(child)));
        usleep(20000);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Report(const char* what, double megabytes, double seconds, std::uintmax_t archive, double peak) {
    std::printf("%-26s %7.1f s %8.1f MB/s  archive %8.1f MB  peak memory %7.1f MB\n", what, seconds,
                megabytes / seconds, static_cast<double>(archive) / 1e6, peak);
}

int RunZipCmd(const std::string& archive, const std::string& items, const char* password) {
    Chaine winArchive;
    if (!PathMap::FromPosix(archive, winArchive)) return -1;
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = winArchive;
    cmd.itemList = items.c_str();
    cmd.level = 9;
    cmd.encryptFlag = password != nullptr;
    cmd.password = password;
    return cmd.dzip();
}

// Deflate alone (no archive): all files through a ParallelDeflater of `threads`
// workers; answers the compressed bytes.
std::uint64_t DeflateOnly(const std::vector<std::string>& files, unsigned threads) {
    ParallelDeflater deflater(9, threads);
    for (const std::string& path : files) deflater.Add(path, fs::file_size(path));
    deflater.Start();
    std::uint64_t compressed = 0;
    DeflatedChunk chunk;
    for (std::size_t i = 0; i < files.size(); ++i) {
        do {
            if (!deflater.Take(i, chunk) || chunk.error != 0) return 0;
            compressed += chunk.data.size();
        } while (!chunk.last);
    }
    return compressed;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uint64_t megabytes = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 300;
    std::string dir = (fs::temp_directory_path() / "zipbench.XXXXXX").string();
    if (mkdtemp(dir.data()) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    fs::create_directory(dir + "/data");
    const std::vector<std::string> files = MakeData(dir + "/data", megabytes * 1000000);
    std::string items;
    for (const std::string& path : files) {
        Chaine win;
        PathMap::FromPosix(path, win);
        items += '"';
        items += win.Str();
        items += "\" ";
    }
    const double mb = static_cast<double>(megabytes);
    std::printf("%zu files, %.0f MB of database-like data, %u processors\n", files.size(), mb,
                std::thread::hardware_concurrency());

    int failures = 0;
    for (const unsigned threads : {1u, 2u, 4u, 8u, std::thread::hardware_concurrency()}) {
        ResetPeak();
        const auto start = Clock::now();
        const std::uint64_t compressed = DeflateOnly(files, threads);
        const std::string what = "deflate only, " + std::to_string(threads) + " thread" + (threads > 1 ? "s" : "");
        Report(what.c_str(), mb, Seconds(start), compressed, PeakMegabytes());
    }
    for (const char* password : {static_cast<const char*>(nullptr), "Mot de passe"}) {
        const std::string archive = dir + (password ? "/aes.zip" : "/plain.zip");
        ResetPeak();
        const auto start = Clock::now();
        const int result = RunZipCmd(archive, items, password);
        const double seconds = Seconds(start);
        if (result != 0) {
            std::printf("EZipCmd failed with %d\n", result);
            ++failures;
            continue;
        }
        Report(password ? "EZipCmd -9, AES-256" : "EZipCmd -9", mb, seconds, fs::file_size(archive), PeakMegabytes());
    }

    const auto start = Clock::now();
    double peak = 0;
    const int status = RunInfoZip(dir, files, peak);
    const double seconds = Seconds(start);
    if (status != 0) {
        std::printf("zip -9 failed (%d)\n", status);
        ++failures;
    } else {
        Report("zip -9 -q (one core)", mb, seconds, fs::file_size(dir + "/infozip.zip"), peak);
    }
    fs::remove_all(dir);
    return failures == 0 ? 0 : 1;
}
