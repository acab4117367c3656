#include "zip/ArchiveOutput.h"

#include "runtime/FaultPoints.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <thread>

namespace {

constexpr char kSuffix[] = ".zav-tmp-";
constexpr std::size_t kRandomLength = 6;  // the XXXXXX of the name
constexpr std::size_t kWriteBlock = 1 << 20;
constexpr std::size_t kWritebackStep = 16 << 20;

// A Windows path may use either separator; on Linux a backslash is a character of a name.
std::size_t LastSeparator(const std::string& path) {
#ifdef _WIN32
    return path.find_last_of("/\\");
#else
    return path.find_last_of('/');
#endif
}

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = LastSeparator(path);
    if (slash == std::string::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = LastSeparator(path);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Every temporary archive of a run starts with a ZIP signature from its creation on
// (the first local header's, which the writer then writes over with the same bytes),
// so a cleaner can tell one left by a dead run from someone else's file of that name.
constexpr unsigned char kLocalSignature[] = {'P', 'K', 3, 4};
constexpr unsigned char kEndSignature[] = {'P', 'K', 5, 6};

bool StartsWithZipSignature(int fd) {
    unsigned char head[4] = {};
    if (!ReadExactlyAt(fd, head, sizeof head, 0)) return false;
    return std::memcmp(head, kLocalSignature, sizeof head) == 0 || std::memcmp(head, kEndSignature, sizeof head) == 0;
}

// Test builds: the point names a directory; the run creates "rename" there once the
// temporary archive is checked and waits (ten seconds at most) for the test to create "go",
// so a test can act as another user would between the check and the rename.
void BeforeRename() {
    if constexpr (!FaultPoints::kEnabled) return;
    const char* const directory = FaultPoints::Text("ZAV_TEST_RENAME_HANDSHAKE");
    if (directory == nullptr || *directory == '\0') return;
    namespace fs = std::filesystem;
    const fs::path marker = fs::path(directory) / "rename", go = fs::path(directory) / "go";
    std::error_code ec;
    if (fs::exists(marker, ec) || !std::ofstream(marker)) return;
    for (int waited = 0; waited < 10000 && !fs::exists(go, ec); ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

ArchiveOutput::ArchiveOutput(std::string destination) : destination_(std::move(destination)) {
    buffer_.reserve(kWriteBlock);
}

ArchiveOutput::~ArchiveOutput() { CloseNewFile(file_, !replaced_); }

int ArchiveOutput::RemoveStale(const std::string& destination) {
    const std::string prefix = NameOf(destination) + kSuffix;
    return RemoveStaleFiles(
        DirectoryOf(destination),
        [&prefix](const std::string& name) {
            return name.size() == prefix.size() + kRandomLength && name.compare(0, prefix.size(), prefix) == 0;
        },
        StartsWithZipSignature);
}

bool ArchiveOutput::Create() {
    RemoveStale(destination_);
    if (!CreateNewFile(destination_ + kSuffix + std::string(kRandomLength, 'X'), kLocalSignature,
                       sizeof kLocalSignature, file_))
        return Failed();
    temporary_ = file_.path;
    return true;
}

bool ArchiveOutput::Failed() {
    error_ = errno != 0 ? errno : EIO;
    return false;
}

bool ArchiveOutput::Append(const void* data, std::size_t size) {
    if (buffer_.size() + size > kWriteBlock && !Flush()) return false;
    if (size >= kWriteBlock)  // large data goes straight through
        return Write(static_cast<const char*>(data), size);
    buffer_.append(static_cast<const char*>(data), size);
    return true;
}

bool ArchiveOutput::Patch(std::uint64_t offset, const void* data, std::size_t size) {
    if (offset + size > Size()) {
        error_ = EINVAL;
        return false;
    }
    const char* bytes = static_cast<const char*>(data);
    // The part still gathered is changed in place, the part written with pwrite.
    if (size > 0 && offset < written_) {
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(size, written_ - offset));
        if (!WriteNewFileAt(file_, offset, bytes, part)) return Failed();
        bytes += part;
        size -= part;
        offset += part;
    }
    if (size > 0) std::memcpy(buffer_.data() + (offset - written_), bytes, size);
    return true;
}

bool ArchiveOutput::Truncate(std::uint64_t size) {
    if (size > Size()) {
        error_ = EINVAL;
        return false;
    }
    if (size >= written_) {
        buffer_.resize(static_cast<std::size_t>(size - written_));
        return true;
    }
    buffer_.clear();
    if (!TruncateNewFile(file_, size)) return Failed();
    written_ = size;
    return true;
}

bool ArchiveOutput::Flush() {
    const bool written = Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return written;
}

bool ArchiveOutput::Write(const char* data, std::size_t size) {
    if (!AppendToNewFile(file_, data, size)) return Failed();
    written_ += size;
    unstarted_ += size;
    if (unstarted_ >= kWritebackStep) {
        StartNewFileWriteback(file_);  // starts it, waits for nothing
        unstarted_ = 0;
    }
    return true;
}

bool ArchiveOutput::Sync() {
    if (!Flush()) return false;
    if (SyncNewFile(file_)) return true;
    error_ = errno;
    return false;
}

bool ArchiveOutput::Replace() {
    // Test builds: something takes the destination's name between the check and the rename.
    if (FaultPoints::Text("ZAV_TEST_DIRECTORY_AT_ARCHIVE") != nullptr) {
        std::error_code ec;
        std::filesystem::create_directory(destination_, ec);
    }
    BeforeRename();
    // In a directory others can write, the temporary name may have been given to another
    // file since the check: only the file this run wrote and checked is renamed, and it
    // must still be the one at the destination's name afterwards.
    switch (MoveNewFileOver(file_, destination_)) {
    case NewFileMove::moved:
        replaced_ = true;
        CloseNewFile(file_, false);  // in place: held no longer (on Windows others may then open it as they like)
        return true;
    case NewFileMove::displaced:
        replaced_ = file_.path == destination_;  // displaced after the rename
        displaced_ = true;
        error_ = EEXIST;
        return false;
    case NewFileMove::failed: break;
    }
    error_ = errno != 0 ? errno : EIO;
    return false;
}
