// The ZIP reader against hostile central directories: names longer than a file system
// takes are refused while the directory is read, reading a directory of gigabyte-sized
// names costs memory for what is kept, not for the directory, and a restore of many
// empty entries costs a few hundred bytes an entry.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>

using namespace zavcli;

namespace {

void Put16(std::string& out, unsigned value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
void Put32(std::string& out, std::uint32_t value) {
    Put16(out, value & 0xFFFF);
    Put16(out, value >> 16);
}

// A ZIP archive of empty stored entries named name(0) .. name(count - 1), written as it
// goes (its central directory may be tens of megabytes).
void WriteEmptyEntries(const std::string& path, std::uint32_t count,
                       const std::function<std::string(std::uint32_t)>& name) {
    std::ofstream file(path, std::ios::binary);
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string n = name(i);
        std::string local;
        Put32(local, 0x04034b50);
        Put16(local, 20);
        for (int k = 0; k < 4; ++k) Put16(local, 0);  // flags, method, time, date
        for (int k = 0; k < 3; ++k) Put32(local, 0);  // crc, sizes
        Put16(local, static_cast<unsigned>(n.size()));
        Put16(local, 0);
        file << local << n;
        offsets.push_back(at);
        at += static_cast<std::uint32_t>(local.size() + n.size());
    }
    const std::uint32_t directory = at;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string n = name(i);
        std::string central;
        Put32(central, 0x02014b50);
        Put16(central, 20);
        Put16(central, 20);
        for (int k = 0; k < 4; ++k) Put16(central, 0);
        for (int k = 0; k < 3; ++k) Put32(central, 0);
        Put16(central, static_cast<unsigned>(n.size()));
        for (int k = 0; k < 4; ++k) Put16(central, 0);  // extra, comment, disk, internal
        Put32(central, 0);
        Put32(central, offsets[i]);
        file << central << n;
        at += static_cast<std::uint32_t>(central.size() + n.size());
    }
    std::string end;
    Put32(end, 0x06054b50);
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, count);
    Put16(end, count);
    Put32(end, at - directory);
    Put32(end, directory);
    Put16(end, 0);
    file << end;
}

// Exit status and peak resident memory (kB) of zav run in the sandbox.
// The sanitizer's quarantine of freed blocks is turned off: the figure is then what the
// program holds.
std::pair<int, long> RunMeasured(const Sandbox& box, const std::vector<std::string>& args) {
    const pid_t pid =
        box.Spawn(args, box.Path("out"), box.Path("err"),
                  {{"ASAN_OPTIONS", "detect_leaks=0:quarantine_size_mb=0:thread_local_quarantine_size_kb=0"}});
    int status = 0;
    rusage usage{};
    if (pid <= 0 || wait4(pid, &status, 0, &usage) != pid) return {-1, 0};
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss};
}

constexpr char kTooLong[] = "un nom d'entrée est plus long qu'un système de fichiers ne l'accepte";

TEST(ReaderBounds, NamesNoFileSystemTakesAreRefusedAtTheDirectory) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    struct Case {
        const char* label;
        std::string name;
        bool refused;
    };
    std::string longest;  // 4,096 bytes in parts of 255
    while (longest.size() + 256 <= 4096) longest += std::string(255, 'p') + "/";
    longest += std::string(4096 - longest.size(), 'f');
    const std::vector<Case> cases = {
        {"4,096 bytes, parts of 255", longest, false},
        {"4,097 bytes", longest + "x", true},
        {"a part of 256 bytes", "d/" + std::string(256, 'n'), true},
        {"a part of 255 bytes", "d/" + std::string(255, 'n'), false},
        {"128 accented letters, 256 bytes on disk", std::string(128, '\x82'), true},  // é in code page 850
        {"127 accented letters and a dot", std::string(127, '\x82') + ".", false},
        {"a 64 KB name", std::string(65535, 'n'), true},
    };
    for (const Case& c : cases) {
        const std::string archive = box.Path("nom.zip");
        WriteEmptyEntries(archive, 2, [&](std::uint32_t i) { return i == 0 ? std::string("premier.txt") : c.name; });
        const Result verified = box.Run({"verify", archive});
        EXPECT_EQ(verified.status != 0, c.refused) << c.label << "\n" << verified.out << verified.err;
        EXPECT_EQ((verified.out + verified.err).find(kTooLong) != std::string::npos, c.refused)
            << c.label << "\n"
            << verified.out << verified.err;
    }
}

// 300 names of 64 KB (a 39 MB directory): refused at the first, and the memory of the
// run stays that of a small archive's (a reader keeping the directory, its names and
// their copies took over 300 MB more).
TEST(ReaderBounds, AHugeDirectoryCostsNoMemoryForItsNames) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    WriteEmptyEntries(box.Path("petit.zip"), 300, [](std::uint32_t i) { return "f" + std::to_string(i) + ".txt"; });
    WriteEmptyEntries(box.Path("enorme.zip"), 300, [](std::uint32_t i) {
        std::string name = std::to_string(i) + "/";
        return name + std::string(65535 - name.size(), 'n');
    });
    for (const char* command : {"verify", "inspect"}) {
        const auto [smallStatus, smallPeak] = RunMeasured(box, {command, box.Path("petit.zip")});
        const auto [hugeStatus, hugePeak] = RunMeasured(box, {command, box.Path("enorme.zip")});
        EXPECT_NE(hugeStatus, 0) << command;
        EXPECT_LT(hugePeak - smallPeak, 32 * 1024) << command << ": " << smallPeak << " kB, then " << hugePeak << " kB";
    }
}

// Empty files restore at a cost per entry that grows with nothing but the tables a run
// needs (the slope of the peak between 10,000 and 100,000 entries; a release build
// measures about 450 bytes an entry, a sanitizer build about 750). A reader that kept
// the central directory, or a plan that kept each name three times, costs far more.
TEST(ReaderBounds, ARestoreOfManyEmptyEntriesCostsLittleMemoryEach) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    ASSERT_EQ(box.Run({"folder", "create", "src/Vide", "--company", "VIDE"}).status, 0);
    long peaks[2] = {0, 0};
    const int counts[2] = {10000, 100000};
    int made = 0;
    for (int k = 0; k < 2; ++k) {
        // Made by another process: a child's peak counts what it shares with this one
        // when it starts, which must stay the same from one run to the next.
        int status = -1;
        Shell("python3 -c 'import os\nfor i in range(" + std::to_string(made) + ", " + std::to_string(counts[k]) +
                  "):\n d = \"" + box.Path("src/Vide") +
                  "/d%d\" % (i // 1000)\n os.makedirs(d, exist_ok=True)\n"
                  " open(d + \"/f%d.txt\" % i, \"w\").close()'",
              &status);
        ASSERT_EQ(status, 0);
        made = counts[k];
        std::filesystem::remove(box.Path("vide.zip"));
        ASSERT_EQ(ZipFromSource(box, "Vide", "vide.zip"), 0);
        std::filesystem::remove_all(box.Path("dst"));
        const auto [restored, peak] =
            RunMeasured(box, {"restore", box.Path("vide.zip"), "--folder", "VIDE", "--dest", box.Path("dst"), "--yes"});
        ASSERT_EQ(restored, 0) << ReadFile(box.Path("err"));
        ASSERT_TRUE(Exists(box.Path("dst/d0/f0.txt")));
        peaks[k] = peak;
    }
    const long perEntry = (peaks[1] - peaks[0]) * 1024 / (counts[1] - counts[0]);
    EXPECT_LT(perEntry, 1100) << peaks[0] << " kB for " << counts[0] << " entries, " << peaks[1] << " kB for "
                              << counts[1];
}

}  // namespace
