// The ZIP reader against hostile central directories: names longer than a file system
// takes are refused while the directory is read, and reading a directory of
// gigabyte-sized names costs memory for what is kept, not for the directory.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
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
void WriteEmptyEntries(const std::string& path, std::uint32_t count, const std::function<std::string(std::uint32_t)>& name) {
    std::ofstream file(path, std::ios::binary);
    std::vector<std::uint32_t> offsets;
    std::uint32_t at = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::string n = name(i);
        std::string local;
        Put32(local, 0x04034b50);
        Put16(local, 20);
        for (int k = 0; k < 4; ++k) Put16(local, 0);   // flags, method, time, date
        for (int k = 0; k < 3; ++k) Put32(local, 0);   // crc, sizes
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
        for (int k = 0; k < 4; ++k) Put16(central, 0);   // extra, comment, disk, internal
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
std::pair<int, long> RunMeasured(const Sandbox& box, const std::vector<std::string>& args) {
    const pid_t pid = box.Spawn(args, box.Path("out"), box.Path("err"), {{"ASAN_OPTIONS", "detect_leaks=0"}});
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
    std::string longest;   // 4,096 bytes in parts of 255
    while (longest.size() + 256 <= 4096) longest += std::string(255, 'p') + "/";
    longest += std::string(4096 - longest.size(), 'f');
    const std::vector<Case> cases = {
        {"4,096 bytes, parts of 255", longest, false},
        {"4,097 bytes", longest + "x", true},
        {"a part of 256 bytes", "d/" + std::string(256, 'n'), true},
        {"a part of 255 bytes", "d/" + std::string(255, 'n'), false},
        {"128 accented letters, 256 bytes on disk", std::string(128, '\x82'), true},   // é in code page 850
        {"127 accented letters and a dot", std::string(127, '\x82') + ".", false},
        {"a 64 KB name", std::string(65535, 'n'), true},
    };
    for (const Case& c : cases) {
        const std::string archive = box.Path("nom.zip");
        WriteEmptyEntries(archive, 2, [&](std::uint32_t i) { return i == 0 ? std::string("premier.txt") : c.name; });
        const Result verified = box.Run({"verify", archive});
        EXPECT_EQ(verified.status != 0, c.refused) << c.label << "\n" << verified.out << verified.err;
        EXPECT_EQ((verified.out + verified.err).find(kTooLong) != std::string::npos, c.refused)
            << c.label << "\n" << verified.out << verified.err;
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

}  // namespace
