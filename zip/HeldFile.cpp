/*
 * Reads files that other programs might rewrite meanwhile, and condenses a file's identity, size
 * and times into one 64-bit stamp to notice it. Opening and reading pass straight to the platform
 * layer. A stamp taken from an open descriptor or from a stat goes through the same hash, so the
 * two can be compared. The caller takes a stamp first, reads, then asks whether it still holds.
 */
#include "zip/HeldFile.h"

#include "platform/ArchiveFiles.h"
#include "runtime/FaultPoints.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <thread>

int OpenHeldFile(const std::string& systemPath) { return OpenFileUnshared(systemPath); }

bool ReadHeldFile(int fd, unsigned char* data, std::size_t length, std::uint64_t offset) {
    return ReadExactlyAt(fd, data, length, offset);
}

namespace {

std::uint64_t Mix(std::uint64_t hash, std::uint64_t value) {
    // The shifts make the result depend on the order of the values, so both sides of a comparison
    // must mix the fields in the same sequence.
    hash ^= value + 0x9E3779B97F4A7C15ull + (hash << 6) + (hash >> 2);
    return hash * 0xBF58476D1CE4E5B9ull;
}

}  // namespace

std::uint64_t HeldFileStamp(const FileIdentity& identity) {
    std::uint64_t hash = 0;
    for (const std::uint64_t value :
         {identity.size, identity.index, identity.device, static_cast<std::uint64_t>(identity.modifiedNs),
          static_cast<std::uint64_t>(identity.changedNs)})
        hash = Mix(hash, value);
    return hash != 0 ? hash : 1;
}

#ifndef _WIN32
// What IdentityOfOpenFile tells of an open file, from a stat of its path.
std::uint64_t HeldFileStamp(const struct stat& st) {
    // The seconds are widened before the multiplication: 2 s and 5 ns give 2000000005.
    const auto ns = [](const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; };
    return HeldFileStamp(FileIdentity{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                                      static_cast<std::uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)});
}
#endif

std::uint64_t HeldFileStampOf(int fd) {
    FileIdentity identity;
    return IdentityOfOpenFile(fd, identity) ? HeldFileStamp(identity) : 0;
}

bool HeldFileUnchanged(int fd, std::uint64_t stamp) {
    const std::uint64_t now = HeldFileStampOf(fd);
    // Without the test for 0, a failed query would match a stamp of 0 and pass for an unchanged
    // file.
    return now != 0 && now == stamp;
}

// The point names a directory: the nth pause creates "read.<n>" there and waits (ten
// seconds at most) for the test to create "go.<n>".
void BetweenChunkReads() {
    if constexpr (!FaultPoints::kEnabled) return;
    const char* const directory = FaultPoints::Text("ZAV_TEST_CHUNK_HANDSHAKE");
    if (directory == nullptr || *directory == '\0') return;
    // One count for the whole process, shared by the threads that pause here.
    static std::atomic<unsigned> pauses{0};
    const std::string n = std::to_string(++pauses);
    namespace fs = std::filesystem;
    const fs::path marker = fs::path(directory) / ("read." + n), go = fs::path(directory) / ("go." + n);
    std::error_code ec;
    // A marker that exists already, or cannot be created, skips the wait, though its number is
    // used up.
    if (fs::exists(marker, ec) || !std::ofstream(marker)) return;
    for (int waited = 0; waited < 10000 && !fs::exists(go, ec); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
