#include "host/utility/EUnzipCmd.h"

#include "host/utility/zip/LocalZone.h"
#include "host/utility/zip/ParallelEntries.h"
#include "host/utility/zip/PathPatternSet.h"
#include "host/utility/zip/RawEntryReader.h"
#include "host/utility/zip/WinZipAes.h"
#include "host/utility/zip/ZipLayout.h"
#include "host/utility/zip/ZipText.h"
#include "platform/PathMap.h"

#include <zip.h>
#include <zlib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

// Before main: libzip's time conversions then keep the zone they loaded.
[[maybe_unused]] const bool kZoneKept = LocalZone::KeepLoaded();

constexpr std::size_t kTargetBuffer = kUnzipTargetMax;
constexpr std::size_t kReadBuffer = 128 * 1024;
// Below this average size an extraction is mostly the creation of files: files created
// side by side wait for each other in the file system, and beyond two writers many
// small files come slower, not faster.
constexpr zip_uint64_t kSmallEntry = 64 * 1024;
constexpr unsigned kSmallFileWriters = 2;

bool IsTraditional(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method == ZIP_EM_TRAD_PKWARE;
}

bool IsEncrypted(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method != ZIP_EM_NONE;
}

// Result code of a libzip error met while an entry is opened or read.
int ReadErrorCode(int zipError, const zip_stat_t& st)
{
    switch (zipError) {
    case ZIP_ER_WRONGPASSWD:
        return EUnzipCmd::eWrongPassword;
    case ZIP_ER_NOPASSWD:
        return EUnzipCmd::eNoPassword;
    case ZIP_ER_MEMORY:
        return EUnzipCmd::eNoMemory;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP:
        return EUnzipCmd::eUnsupported;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
        // A wrong traditional password passes its one-byte check about once in
        // 256 tries and then yields garbage: that is still a wrong password.
        return IsTraditional(st) ? EUnzipCmd::eWrongPassword : EUnzipCmd::eBadArchive;
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return EUnzipCmd::eTruncated;
    default:
        return EUnzipCmd::eBadArchive;
    }
}

int WriteErrorCode(int error)
{
    return error == ENOSPC || error == EDQUOT ? EUnzipCmd::eDiskFull : EUnzipCmd::eWriteError;
}

bool IsLinkEntry(zip_t* archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Creates the directories of path below base (both POSIX, path under base),
// refusing to pass through an existing link or non-directory.
int MakeDirectoriesBelow(const std::string& base, const std::string& path, bool includeLast)
{
    std::size_t pos = base.size();
    while (pos < path.size()) {
        while (pos < path.size() && path[pos] == '/')
            ++pos;
        const std::size_t end = path.find('/', pos);
        if (end == std::string::npos && !includeLast)
            break;
        const std::string current = path.substr(0, end == std::string::npos ? path.size() : end);
        struct stat st {};
        if (lstat(current.c_str(), &st) == 0) {
            if (S_ISLNK(st.st_mode))
                return EUnzipCmd::eUnsafeEntry;
            if (!S_ISDIR(st.st_mode))
                return EUnzipCmd::eCannotCreate;
        } else if (mkdir(current.c_str(), 0777) != 0 && errno != EEXIST) {
            return errno == ENOSPC || errno == EDQUOT ? EUnzipCmd::eDiskFull : EUnzipCmd::eCannotCreate;
        } else {
            PathMap::NoteChanged(current, true);
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return EUnzipCmd::eOk;
}

// mkdir -p for a directory the caller chose (links are followed there).
int MakeDirectories(const std::string& path)
{
    std::string current;
    std::size_t pos = 0;
    while (pos <= path.size()) {
        const std::size_t end = path.find('/', pos + 1);
        current = path.substr(0, end == std::string::npos ? path.size() : end);
        if (!current.empty() && mkdir(current.c_str(), 0777) != 0 && errno != EEXIST)
            return errno == ENOSPC || errno == EDQUOT ? EUnzipCmd::eDiskFull : EUnzipCmd::eCannotCreate;
        if (!current.empty())
            PathMap::NoteChanged(current, true);
        if (end == std::string::npos)
            break;
        pos = end;
    }
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? EUnzipCmd::eOk : EUnzipCmd::eCannotCreate;
}

// An entry's name as every operation gives it: decoded, and cleaned of empty and "."
// parts, so that "Durand//a.btr" is listed, selected and extracted as "Durand/a.btr".
bool ReadName(zip_t* archive, zip_uint64_t index, Chaine& name, bool& lossless)
{
    if (!ziptext::EntryName(archive, index, name, lossless))
        return false;
    name = ziptext::CleanRelativeName(name);
    return true;
}

using ziplayout::ReadAt;

// A read buffer, sized once: an archive of many small files would otherwise clear
// 128 KiB for each of them.
std::vector<unsigned char>& ReadBuffer(std::vector<unsigned char>& buffer)
{
    if (buffer.size() != kReadBuffer)
        buffer.resize(kReadBuffer);
    return buffer;
}

std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// A byte count for a person: "1,5 Go", "320,0 Mo", "12 octets".
std::string FrenchSize(std::uint64_t bytes)
{
    static const char* const units[] = {"Ko", "Mo", "Go", "To", "Po", "Eo"};
    if (bytes < 1024)
        return std::to_string(bytes) + " octets";
    double value = static_cast<double>(bytes) / 1024;
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) {
        value /= 1024;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    std::string result = text;
    std::replace(result.begin(), result.end(), '.', ',');
    return result;
}

bool StartsBelow(const std::string& path, const std::string& base)
{
    if (base == "/")
        return path.size() > 1 && path[0] == '/';
    return path.size() > base.size() && path.compare(0, base.size(), base) == 0 && path[base.size()] == '/';
}

}  // namespace

// The open archive of a command and the work of each operation.
class EUnzipWork {
public:
    EUnzipWork(EUnzipCmd& cmd) : cmd_(cmd) {}
    ~EUnzipWork() { CloseArchive(); }

    int Run();
    int Verify(std::vector<EUnzipProblem>& problems);

private:
    struct Selected {
        zip_uint64_t index;
        Chaine name;       // Windows-1252, '/' separators
        zip_stat_t st;
        bool isDirectory;
    };

    int Prepare();
    int OpenArchive();
    int ReadLayout();
    void CloseArchive();
    int Info();
    int Test();
    int Extract();
    int ListAll(std::vector<Selected>& all);
    int SelectEntries(std::vector<Selected>& selected);
    int CheckFreeSpace(const std::vector<Selected>& selected, const std::string& directoryPosix);
    int OpenEntry(const Selected& entry, zip_file_t*& file);
    int ReadEntry(const Selected& entry, int fd);
    int ReadZipEntry(const Selected& entry, int fd);
    int ReadAesEntry(const Selected& entry, int fd);
    int DecodeAesData(const Selected& entry, winzipaes::Decryptor& aes, int fd, bool& authentic);
    int JudgeAesFailure(const Selected& entry, const std::string& password);
    int Deliver(const Selected& entry, const unsigned char* data, std::size_t size, int fd, zip_uint64_t& fileDone);
    int ExtractFile(const Selected& entry, const std::string& directoryPosix);
    int TargetOf(const Selected& entry, Chaine& target);
    int WriteFile(const Selected& entry, const Chaine& target, const std::string& directoryPosix,
                  const std::function<int(int fd)>& read);
    int MakeParentDirectories(const std::string& directoryPosix, const std::string& posix);
    bool AllPlain(const std::vector<Selected>& entries) const;
    int ReadPlainEntry(const Selected& entry, int fd, unsigned worker);
    int TestInParallel(const std::vector<Selected>& all);
    int ExtractInParallel(const std::vector<Selected>& selected, const std::string& directoryPosix);
    ParallelEntries::Outcome RunEntries(const std::vector<Selected>& entries, const std::vector<std::size_t>& order,
                                        unsigned threads, const ParallelEntries::Task& task,
                                        const ParallelEntries::Prepare& prepare,
                                        const std::function<bool(std::size_t)>& barrier);
    bool Poll(const std::vector<Selected>& entries);
    bool ReportFile(const Selected& entry, int percent);
    bool ReportOverall(const Selected& entry);
    bool IsAesEntry(zip_uint64_t index) const
    {
        return index < layout_->entries.size() && layout_->entries[index].aesStrength != 0;
    }

    EUnzipCmd& cmd_;
    zip_t* archive_ = nullptr;
    int fd_ = -1;                          // the archive, for the entries read without libzip
    std::shared_ptr<const ziplayout::Layout> layout_ = std::make_shared<const ziplayout::Layout>();
    std::vector<ziplayout::Problem> problems_;   // the layout's, or that libzip read another directory
    std::string openPath_, openWindowsPath_;
    std::vector<unsigned char> buffer_;              // kept from one entry to the next
    std::unique_ptr<RawEntryReader> aesReader_;      // the encrypted entries' reader, kept likewise
    std::vector<std::string> passwords_;   // the candidates, UTF-8 first
    zip_uint64_t total_ = 0;
    zip_uint64_t done_ = 0;
    int lastOverall_ = -1;
    int lastFile_ = -1;
    bool stopped_ = false;

    // An extraction's directories known safe (made or checked below its directory).
    std::mutex directoriesLock_;
    std::unordered_set<std::string> directoriesMade_;
    std::atomic<int> extracted_{0};

    // A run of plain entries on worker threads (TestInParallel, ExtractInParallel).
    struct WorkerSlot {
        std::atomic<std::size_t> item{SIZE_MAX};   // the entry the worker reads
        std::atomic<zip_uint64_t> fileDone{0};
        std::unique_ptr<RawEntryReader> reader;
    };
    std::unique_ptr<ParallelEntries> pool_;
    std::vector<std::unique_ptr<WorkerSlot>> slots_;
    std::atomic<zip_uint64_t> doneBytes_{0};
};

int EUnzipWork::OpenArchive()
{
    const char* path = cmd_.archivePath;
    if (path == nullptr || path[0] == '\0')
        return EUnzipCmd::eCannotOpen;
    // Listing entry by entry runs once per entry: the open archive is the same one
    // while its path is, without mapping the path to the file system again.
    if (archive_ != nullptr && openWindowsPath_ == path)
        return EUnzipCmd::eOk;
    std::string posix;
    if (!PathMap::ToPosix(path, posix))
        return EUnzipCmd::eCannotOpen;
    if (archive_ != nullptr && posix == openPath_)
        return EUnzipCmd::eOk;
    CloseArchive();
    int error = 0;
    archive_ = zip_open(posix.c_str(), ZIP_RDONLY, &error);
    if (archive_ == nullptr)
        return error == ZIP_ER_MEMORY ? EUnzipCmd::eNoMemory
               : error == ZIP_ER_INCONS ? EUnzipCmd::eBadArchive
                                        : EUnzipCmd::eCannotOpen;
    openPath_ = posix;
    openWindowsPath_ = path;
    cmd_.comment_ = ziptext::ArchiveComment(archive_);
    return ReadLayout();
}

// The archive's layout as its headers give it, which must be the directory libzip
// read: same entries, same names, in the same order.
int EUnzipWork::ReadLayout()
{
    fd_ = open(openPath_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);   // never waits on a FIFO
    if (fd_ < 0) {
        CloseArchive();
        return EUnzipCmd::eCannotOpen;
    }
    layout_ = ziplayout::ReadShared(fd_);
    problems_ = layout_->problems;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    bool same = layout_->readable && count >= 0 && static_cast<std::size_t>(count) == layout_->entries.size();
    for (zip_int64_t i = 0; same && i < count; ++i) {
        const char* raw = zip_get_name(archive_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        same = raw != nullptr && layout_->entries[static_cast<std::size_t>(i)].name == raw;
    }
    if (!same)
        problems_.assign(1, {SIZE_MAX, "répertoire central illisible ou incohérent"});
    return EUnzipCmd::eOk;
}

void EUnzipWork::CloseArchive()
{
    if (archive_ != nullptr)
        zip_discard(archive_);
    archive_ = nullptr;
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    layout_ = std::make_shared<const ziplayout::Layout>();
    problems_.clear();
    openPath_.clear();
    openWindowsPath_.clear();
}

int EUnzipWork::Info()
{
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    if (cmd_.entryIndex < 0 || cmd_.entryIndex >= count)
        return EUnzipCmd::eBadArguments;
    const auto index = static_cast<zip_uint64_t>(cmd_.entryIndex);
    zip_stat_t st;
    bool lossless = true;
    Chaine name;
    if (zip_stat_index(archive_, index, 0, &st) != 0 || !ReadName(archive_, index, name, lossless))
        return EUnzipCmd::eBadArchive;
    cmd_.entryName_ = name;
    if (cmd_.entryInfo != nullptr) {
        EUnzipEntryInfo& info = *cmd_.entryInfo;
        std::memset(&info, 0, sizeof info);
        std::strncpy(info.name, name.c_str(), sizeof info.name - 1);
        info.encrypted = IsEncrypted(st) ? 1 : 0;
        info.isDirectory = name.Length() > 0 && name[name.Length() - 1] == '/' ? 1 : 0;
        info.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
        info.method = (st.valid & ZIP_STAT_COMP_METHOD) ? static_cast<std::uint32_t>(st.comp_method) : 0;
        info.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        info.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
        info.modified = (st.valid & ZIP_STAT_MTIME) ? static_cast<std::int64_t>(st.mtime) : 0;
    }
    return EUnzipCmd::eOk;
}

int EUnzipWork::OpenEntry(const Selected& entry, zip_file_t*& file)
{
    file = nullptr;
    if (!IsEncrypted(entry.st)) {
        file = zip_fopen_index(archive_, entry.index, 0);
        return file != nullptr ? EUnzipCmd::eOk : ReadErrorCode(zip_error_code_zip(zip_get_error(archive_)), entry.st);
    }
    if (passwords_.empty())
        return EUnzipCmd::eNoPassword;
    int result = EUnzipCmd::eWrongPassword;
    for (const std::string& password : passwords_) {
        file = zip_fopen_index_encrypted(archive_, entry.index, 0, password.c_str());
        if (file != nullptr)
            return EUnzipCmd::eOk;
        result = ReadErrorCode(zip_error_code_zip(zip_get_error(archive_)), entry.st);
        if (result != EUnzipCmd::eWrongPassword)
            return result;
    }
    return result;
}

// Reads the entry to its end, checking its CRC (and the authentication code of an
// AES entry); writes the data to fd when it is not negative. Reports the file's
// progress as the data goes through. Nothing beyond the declared size is written.
int EUnzipWork::ReadEntry(const Selected& entry, int fd)
{
    const int result = IsAesEntry(entry.index) ? ReadAesEntry(entry, fd) : ReadZipEntry(entry, fd);
    if (result == EUnzipCmd::eOk && (!ReportFile(entry, 100) || !ReportOverall(entry)))
        return EUnzipCmd::eCancelled;
    return result;
}

// Hands size bytes of an entry's content on: written to fd when it is not negative,
// progress reported. Content past the declared size is a damaged archive.
int EUnzipWork::Deliver(const Selected& entry, const unsigned char* data, std::size_t size, int fd,
                        zip_uint64_t& fileDone)
{
    const zip_uint64_t declared = (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
    if (size > declared - fileDone)
        return EUnzipCmd::eBadArchive;
    while (fd >= 0 && size > 0) {
        const ssize_t w = write(fd, data, size);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return WriteErrorCode(w < 0 ? errno : ENOSPC);
        data += w;
        size -= static_cast<std::size_t>(w);
        fileDone += static_cast<zip_uint64_t>(w);
        done_ += static_cast<zip_uint64_t>(w);
    }
    if (fd < 0) {
        fileDone += size;
        done_ += size;
    }
    const int percent = declared == 0 || fileDone >= declared ? 100 : static_cast<int>(fileDone * 100 / declared);
    return ReportFile(entry, percent) && ReportOverall(entry) ? EUnzipCmd::eOk : EUnzipCmd::eCancelled;
}

int EUnzipWork::ReadZipEntry(const Selected& entry, int fd)
{
    zip_file_t* file = nullptr;
    int result = OpenEntry(entry, file);
    if (result != EUnzipCmd::eOk)
        return result;
    std::vector<unsigned char>& buffer = ReadBuffer(buffer_);
    zip_uint64_t fileDone = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            result = ReadErrorCode(zip_error_code_zip(zip_file_get_error(file)), entry.st);
            break;
        }
        if (n == 0)
            break;
        result = Deliver(entry, buffer.data(), static_cast<std::size_t>(n), fd, fileDone);
        if (result != EUnzipCmd::eOk)
            break;
    }
    zip_fclose(file);
    // Shorter than declared (with a CRC made to match) is damaged too.
    if (result == EUnzipCmd::eOk && (entry.st.valid & ZIP_STAT_SIZE) && fileDone != entry.st.size)
        result = EUnzipCmd::eBadArchive;
    return result;
}

// A WinZip AES entry, read from the archive's bytes: one pass authenticates,
// decrypts, inflates and checks the CRC.
int EUnzipWork::ReadAesEntry(const Selected& entry, int fd)
{
    const ziplayout::Entry& layout = layout_->entries[entry.index];
    const std::size_t saltLength = winzipaes::SaltLength(layout.aesStrength);
    if (layout.method != ZIP_CM_STORE && layout.method != ZIP_CM_DEFLATE)
        return EUnzipCmd::eUnsupported;
    if (layout.compressedSize < saltLength + winzipaes::kVerifierLength + winzipaes::kCodeLength)
        return EUnzipCmd::eBadArchive;
    if (passwords_.empty())
        return EUnzipCmd::eNoPassword;
    unsigned char head[32];
    if (!ReadAt(fd_, layout.dataOffset, head, saltLength + winzipaes::kVerifierLength))
        return EUnzipCmd::eTruncated;
    winzipaes::Decryptor aes;
    const std::string* password = nullptr;
    for (const std::string& candidate : passwords_)
        if (aes.Start(candidate, layout.aesStrength, head, head + saltLength)) {
            password = &candidate;
            break;
        }
    if (password == nullptr)
        return EUnzipCmd::eWrongPassword;
    bool authentic = false;
    const int result = DecodeAesData(entry, aes, fd, authentic);
    if (result == EUnzipCmd::eCancelled || result == EUnzipCmd::eWriteError || result == EUnzipCmd::eDiskFull ||
        result == EUnzipCmd::eTruncated || result == EUnzipCmd::eNoMemory)
        return result;
    if (!authentic || result != EUnzipCmd::eOk)
        return JudgeAesFailure(entry, *password);
    return EUnzipCmd::eOk;
}

int EUnzipWork::DecodeAesData(const Selected& entry, winzipaes::Decryptor& aes, int fd, bool& authentic)
{
    // The entry's data goes to Deliver, which keeps its own answer when it stops the reading.
    class ToDeliver : public RawEntryReader::Sink {
    public:
        ToDeliver(EUnzipWork& work, const Selected& entry, int fd) : work_(work), entry_(entry), fd_(fd) {}
        bool Write(const unsigned char* data, std::size_t length) override {
            answer = work_.Deliver(entry_, data, length, fd_, fileDone_);
            return answer == EUnzipCmd::eOk;
        }
        bool Progress(std::uint64_t) override { return true; }
        int answer = EUnzipCmd::eOk;

    private:
        EUnzipWork& work_;
        const Selected& entry_;
        int fd_;
        zip_uint64_t fileDone_ = 0;
    };

    const ziplayout::Entry& layout = layout_->entries[entry.index];
    const std::size_t head = winzipaes::SaltLength(layout.aesStrength) + winzipaes::kVerifierLength;
    const std::uint64_t at = layout.dataOffset + head;
    const std::uint64_t length = layout.compressedSize - head - winzipaes::kCodeLength;
    // An AE-2 entry stores no CRC: its code alone vouches for it.
    const bool crcStored = layout.aesVersion == 1 || layout.crc != 0;
    if (!aesReader_)
        aesReader_ = std::make_unique<RawEntryReader>();
    ToDeliver sink(*this, entry, fd);
    std::uint64_t consumed = 0;
    const RawEntryReader::Result read = aesReader_->ReadSpan(
        fd_, layout, at, length, crcStored, [&aes](unsigned char* data, std::size_t size) { aes.Update(data, size); },
        sink, consumed);
    unsigned char code[winzipaes::kCodeLength];
    authentic = read != RawEntryReader::eTruncated && consumed == length &&
                ReadAt(fd_, at + length, code, sizeof code) && aes.Authentic(code);
    switch (read) {
    case RawEntryReader::eOk: return EUnzipCmd::eOk;
    case RawEntryReader::eTruncated: return EUnzipCmd::eTruncated;
    case RawEntryReader::eNoMemory: return EUnzipCmd::eNoMemory;
    case RawEntryReader::eWriteFailed:
    case RawEntryReader::eStopped: return sink.answer;
    case RawEntryReader::eDamaged: break;
    }
    return EUnzipCmd::eBadArchive;
}

// An AES entry whose code or content does not check, with a password that passed
// its verifier: the password is wrong when another AES entry's verifier rejects it
// (a wrong password passes one 2-byte verifier once in 65,536 tries), else the
// entry is damaged.
int EUnzipWork::JudgeAesFailure(const Selected& entry, const std::string& password)
{
    for (std::size_t i = 0; i < layout_->entries.size(); ++i) {
        const ziplayout::Entry& other = layout_->entries[i];
        if (i == entry.index || other.aesStrength == 0)
            continue;
        const std::size_t saltLength = winzipaes::SaltLength(other.aesStrength);
        unsigned char head[32];
        if (other.compressedSize < saltLength + winzipaes::kVerifierLength ||
            !ReadAt(fd_, other.dataOffset, head, saltLength + winzipaes::kVerifierLength))
            continue;
        return winzipaes::Decryptor::PasswordPasses(password, other.aesStrength, head, head + saltLength)
                   ? EUnzipCmd::eBadArchive
                   : EUnzipCmd::eWrongPassword;
    }
    return EUnzipCmd::eBadArchive;
}

bool EUnzipWork::ReportFile(const Selected& entry, int percent)
{
    if (percent == lastFile_)
        return !stopped_;
    lastFile_ = percent;
    if (cmd_.fileProc != nullptr && cmd_.fileProc(entry.name.c_str(), percent, cmd_.fileData) != 0)
        stopped_ = true;
    return !stopped_;
}

bool EUnzipWork::ReportOverall(const Selected& entry)
{
    const int percent = total_ == 0 ? 100 : static_cast<int>((done_ > total_ ? total_ : done_) * 100 / total_);
    if (percent == lastOverall_)
        return !stopped_;
    lastOverall_ = percent;
    if (cmd_.percentProc != nullptr && cmd_.percentProc(entry.name.c_str(), percent, cmd_.percentData) != 0)
        stopped_ = true;
    return !stopped_;
}

int EUnzipWork::ListAll(std::vector<Selected>& all)
{
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Selected entry{static_cast<zip_uint64_t>(i), Chaine(), {}, false};
        bool lossless = true;
        if (zip_stat_index(archive_, entry.index, 0, &entry.st) != 0 ||
            !ReadName(archive_, entry.index, entry.name, lossless))
            return EUnzipCmd::eBadArchive;
        entry.isDirectory = entry.name.Length() > 0 && entry.name[entry.name.Length() - 1] == '/';
        total_ += (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
        all.push_back(std::move(entry));
    }
    return EUnzipCmd::eOk;
}

int EUnzipWork::Test()
{
    std::vector<Selected> all;
    if (const int result = ListAll(all); result != EUnzipCmd::eOk)
        return result;
    if (AllPlain(all))
        return TestInParallel(all);
    for (const Selected& entry : all) {
        lastFile_ = -1;
        const int result = ReadEntry(entry, -1);
        if (result != EUnzipCmd::eOk) {
            cmd_.failedEntry_ = entry.name;
            return result;
        }
    }
    return EUnzipCmd::eOk;
}

// True when every entry is read by RawEntryReader (no encryption): such entries are
// read on worker threads, each with its own reader over the archive's descriptor.
bool EUnzipWork::AllPlain(const std::vector<Selected>& entries) const
{
    if (fd_ < 0)
        return false;
    for (const Selected& entry : entries)
        if (entry.index >= layout_->entries.size() || IsEncrypted(entry.st) ||
            !RawEntryReader::Reads(layout_->entries[entry.index]))
            return false;
    return true;
}

// The read-back check of plain entries on every processor, the largest first so
// that the last ones to finish are short.
int EUnzipWork::TestInParallel(const std::vector<Selected>& all)
{
    std::vector<std::size_t> order(all.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&all](std::size_t a, std::size_t b) {
        return all[a].st.comp_size > all[b].st.comp_size;
    });
    const ParallelEntries::Outcome outcome = RunEntries(
        all, order, 0, [&](std::size_t item, unsigned worker) { return ReadPlainEntry(all[item], -1, worker); }, {},
        {});
    if (outcome.result != EUnzipCmd::eOk)
        cmd_.failedEntry_ = all[outcome.failedItem].name;
    return outcome.result;
}

// ReadEntry for a plain entry, on worker thread `worker`: its progress goes to the
// worker's slot, and it stops between two pieces once the run is stopped.
int EUnzipWork::ReadPlainEntry(const Selected& entry, int fd, unsigned worker)
{
    class ToFile : public RawEntryReader::Sink {
    public:
        ToFile(int fd, zip_uint64_t size, bool reported, WorkerSlot& slot, std::atomic<zip_uint64_t>& total,
               ParallelEntries& pool, const std::vector<std::unique_ptr<WorkerSlot>>& slots)
            : fd_(fd), size_(size), reported_(reported), slot_(slot), total_(total), pool_(pool), slots_(slots)
        {
        }
        bool Write(const unsigned char* data, std::size_t length) override
        {
            while (fd_ >= 0 && length > 0) {
                const ssize_t w = write(fd_, data, length);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    error = w < 0 ? errno : ENOSPC;
                    return false;
                }
                data += w;
                length -= static_cast<std::size_t>(w);
            }
            return true;
        }
        bool Progress(std::uint64_t bytes) override
        {
            const zip_uint64_t before = slot_.fileDone.fetch_add(bytes, std::memory_order_relaxed);
            total_.fetch_add(bytes, std::memory_order_relaxed);
            // The file shown, read in several pieces, reports each percent it passes (and
            // waits for the report, so that a stop asked there is seen before the next piece).
            if (reported_ && size_ > kReadBuffer && (before + bytes) * 100 / size_ != before * 100 / size_ &&
                Shown())
                pool_.Report();
            return !pool_.Stopped();
        }
        // Whether this worker's file is the one the reports show (Poll's choice): the
        // other workers go on without waiting.
        bool Shown() const
        {
            const std::size_t item = slot_.item.load(std::memory_order_relaxed);
            for (const auto& other : slots_)
                if (const std::size_t current = other->item.load(std::memory_order_relaxed);
                    current != SIZE_MAX && current > item)
                    return false;
            return true;
        }

    private:
        int fd_;
        zip_uint64_t size_;
        bool reported_;   // a callback follows the progress
        WorkerSlot& slot_;
        std::atomic<zip_uint64_t>& total_;
        ParallelEntries& pool_;
        const std::vector<std::unique_ptr<WorkerSlot>>& slots_;
    };
    WorkerSlot& slot = *slots_[worker];
    if (slot.reader == nullptr)
        slot.reader = std::make_unique<RawEntryReader>();
    const ziplayout::Entry& layout = layout_->entries[entry.index];
    const bool reported = cmd_.fileProc != nullptr || cmd_.percentProc != nullptr;
    ToFile sink(fd, layout.size, reported, slot, doneBytes_, *pool_, slots_);
    switch (slot.reader->Read(fd_, layout, sink)) {
    case RawEntryReader::eOk: return EUnzipCmd::eOk;
    case RawEntryReader::eTruncated: return EUnzipCmd::eTruncated;
    case RawEntryReader::eNoMemory: return EUnzipCmd::eNoMemory;
    case RawEntryReader::eStopped: return EUnzipCmd::eCancelled;
    case RawEntryReader::eWriteFailed: return WriteErrorCode(sink.error);
    default: return EUnzipCmd::eBadArchive;
    }
}

// The calling thread's reports while the workers run: the file that a worker
// started last, and the whole run. False when a callback asks to stop.
bool EUnzipWork::Poll(const std::vector<Selected>& entries)
{
    done_ = doneBytes_.load(std::memory_order_relaxed);
    std::size_t item = SIZE_MAX;
    zip_uint64_t fileDone = 0;
    for (const auto& slot : slots_) {
        const std::size_t current = slot->item.load(std::memory_order_relaxed);
        if (current != SIZE_MAX && (item == SIZE_MAX || current > item)) {
            item = current;
            fileDone = slot->fileDone.load(std::memory_order_relaxed);
        }
    }
    if (item == SIZE_MAX)
        return !stopped_;
    const Selected& entry = entries[item];
    const zip_uint64_t size = (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
    const int percent = size == 0 || fileDone >= size ? 100 : static_cast<int>(fileDone * 100 / size);
    return ReportFile(entry, percent) && ReportOverall(entry);
}

// Runs task over the entries in order on a pool of `threads` (0: one per processor);
// Poll reports meanwhile, and the end of the last entry is reported.
ParallelEntries::Outcome EUnzipWork::RunEntries(const std::vector<Selected>& entries,
                                                const std::vector<std::size_t>& order, unsigned threads,
                                                const ParallelEntries::Task& task,
                                                const ParallelEntries::Prepare& prepare,
                                                const std::function<bool(std::size_t)>& barrier)
{
    pool_ = std::make_unique<ParallelEntries>(threads);
    slots_.clear();
    for (unsigned i = 0; i < pool_->Threads(); ++i)
        slots_.push_back(std::make_unique<WorkerSlot>());
    doneBytes_ = 0;
    auto tracked = [&](std::size_t item, unsigned worker) {
        WorkerSlot& slot = *slots_[worker];
        slot.fileDone = 0;
        slot.item = item;
        try {
            return task(item, worker);
        } catch (const std::bad_alloc&) {
            return static_cast<int>(EUnzipCmd::eNoMemory);
        }
    };
    auto prepared = [&](std::size_t item) {
        try {
            return prepare ? prepare(item) : static_cast<int>(EUnzipCmd::eOk);
        } catch (const std::bad_alloc&) {
            return static_cast<int>(EUnzipCmd::eNoMemory);
        }
    };
    ParallelEntries::Outcome outcome =
        pool_->Run(order, tracked, prepare ? ParallelEntries::Prepare(prepared) : ParallelEntries::Prepare(),
                   [&] { return Poll(entries); }, EUnzipCmd::eCancelled, barrier);
    slots_.clear();
    if (outcome.result == EUnzipCmd::eOk && !order.empty()) {
        const Selected& last = entries[order.back()];
        done_ = doneBytes_.load();
        if (!ReportFile(last, 100) || !ReportOverall(last))
            outcome = {EUnzipCmd::eCancelled, order.back(), true};
    }
    return outcome;
}

// Every entry read, going on after a failure; each failure is listed.
int EUnzipWork::Verify(std::vector<EUnzipProblem>& problems)
{
    problems.clear();
    int result = Prepare();
    if (result != EUnzipCmd::eOk)
        return result;
    std::vector<Selected> all;
    result = ListAll(all);
    std::set<std::size_t> damaged;
    for (const ziplayout::Problem& problem : problems_) {
        const bool known = problem.entry < all.size();
        problems.push_back({known ? all[problem.entry].name : Chaine(), Chaine::FromUtf8(problem.what),
                            EUnzipCmd::eBadArchive});
        damaged.insert(problem.entry);
        if (!known)
            return EUnzipCmd::eBadArchive;   // no entry can be trusted
    }
    if (result != EUnzipCmd::eOk) {
        problems.push_back({Chaine(), EUnzipCmd::GetErrorMessage(result), result});
        return result;
    }
    int first = damaged.empty() ? EUnzipCmd::eOk : EUnzipCmd::eBadArchive;
    for (const Selected& entry : all) {
        if (damaged.count(entry.index) != 0)
            continue;
        lastFile_ = -1;
        const int read = ReadEntry(entry, -1);
        if (read == EUnzipCmd::eOk)
            continue;
        problems.push_back({entry.name, EUnzipCmd::GetErrorMessage(read), read});
        if (first == EUnzipCmd::eOk)
            first = read;
        if (read == EUnzipCmd::eCancelled)
            return read;
    }
    return first;
}

int EUnzipWork::SelectEntries(std::vector<Selected>& selected)
{
    const PathPatternSet patterns(ziptext::SplitQuotedList(cmd_.specification), cmd_.recurse != 0);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count && !patterns.Empty(); ++i) {
        Selected entry{static_cast<zip_uint64_t>(i), Chaine(), {}, false};
        bool lossless = true;
        if (zip_stat_index(archive_, entry.index, 0, &entry.st) != 0 ||
            !ReadName(archive_, entry.index, entry.name, lossless))
            return EUnzipCmd::eBadArchive;
        Chaine windowsName = entry.name;
        windowsName.ReplaceSlashes();
        if (!patterns.Matches(windowsName.c_str()))
            continue;
        entry.isDirectory = entry.name.Length() > 0 && entry.name[entry.name.Length() - 1] == '/';
        Chaine relative = entry.name;
        if (entry.isDirectory)
            relative.Truncate(relative.Length() - 1);
        if (!lossless || !ziptext::IsSafeRelativeName(relative) || IsLinkEntry(archive_, entry.index)) {
            cmd_.failedEntry_ = entry.name;
            return EUnzipCmd::eUnsafeEntry;
        }
        const zip_uint64_t size = (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
        if (!entry.isDirectory && cmd_.maxFileSize != 0 && size > cmd_.maxFileSize)
            continue;   // larger than the caller can want
        if (!entry.isDirectory)
            total_ = SaturatingAdd(total_, size);
        selected.push_back(std::move(entry));
    }
    return EUnzipCmd::eOk;
}

// The target of an entry (Windows path), through the target-path callback when
// there is one; an empty target for a directory entry the caller does not want.
int EUnzipWork::TargetOf(const Selected& entry, Chaine& target)
{
    target.Empty();
    if (entry.isDirectory && cmd_.targetProc != nullptr)
        return EUnzipCmd::eOk;  // the caller places files; their directories follow them
    Chaine relative = entry.name;
    relative.ReplaceSlashes();
    Chaine computed = Chaine::JoinPath(Chaine(cmd_.directory), relative);
    if (cmd_.targetProc != nullptr) {
        if (computed.Length() >= kTargetBuffer)
            return EUnzipCmd::eCannotCreate;
        char buffer[kTargetBuffer] = {};
        std::memcpy(buffer, computed.c_str(), computed.Length());
        cmd_.targetProc(buffer, cmd_.targetData);
        buffer[kTargetBuffer - 1] = '\0';
        computed = buffer;
        if (computed.IsEmpty())
            return EUnzipCmd::eCannotCreate;
    }
    target = computed;
    return EUnzipCmd::eOk;
}

// The directories of a file's target, made or checked once an extraction.
int EUnzipWork::MakeParentDirectories(const std::string& directoryPosix, const std::string& posix)
{
    const std::size_t slash = posix.rfind('/');
    const std::string parent = posix.substr(0, slash == 0 ? 1 : slash);
    {
        std::lock_guard hold(directoriesLock_);
        if (directoriesMade_.count(parent) != 0)
            return EUnzipCmd::eOk;
    }
    const int result = StartsBelow(posix, directoryPosix) ? MakeDirectoriesBelow(directoryPosix, posix, false)
                                                          : MakeDirectories(parent);
    if (result == EUnzipCmd::eOk) {
        std::lock_guard hold(directoriesLock_);
        directoriesMade_.insert(parent);
    }
    return result;
}

int EUnzipWork::ExtractFile(const Selected& entry, const std::string& directoryPosix)
{
    Chaine target;
    const int result = TargetOf(entry, target);
    if (result != EUnzipCmd::eOk || target.IsEmpty())
        return result;
    return WriteFile(entry, target, directoryPosix, [&](int fd) {
        lastFile_ = -1;
        return ReportFile(entry, 0) ? ReadEntry(entry, fd) : static_cast<int>(EUnzipCmd::eCancelled);
    });
}

// Creates the entry's target (Windows path) and fills it through read(fd); a file
// whose reading fails is removed. May run on a worker thread when read does.
int EUnzipWork::WriteFile(const Selected& entry, const Chaine& target, const std::string& directoryPosix,
                          const std::function<int(int fd)>& read)
{
    std::string posix;
    if (!PathMap::ToPosix(target.c_str(), posix))
        return EUnzipCmd::eCannotCreate;
    const bool below = StartsBelow(posix, directoryPosix);
    if (entry.isDirectory)
        return below ? MakeDirectoriesBelow(directoryPosix, posix, true) : MakeDirectories(posix);
    int result = MakeParentDirectories(directoryPosix, posix);
    if (result != EUnzipCmd::eOk)
        return result;

    struct stat st {};
    if (lstat(posix.c_str(), &st) == 0) {
        if (S_ISLNK(st.st_mode))
            return EUnzipCmd::eUnsafeEntry;
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0)
            return EUnzipCmd::eCannotCreate;  // Windows does not replace a read-only file
    }
    const int fd = open(posix.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return errno == ELOOP ? EUnzipCmd::eUnsafeEntry
               : errno == ENOSPC || errno == EDQUOT ? EUnzipCmd::eDiskFull
                                                    : EUnzipCmd::eCannotCreate;
    PathMap::NoteChanged(posix, true);
    result = read(fd);
    if (result == EUnzipCmd::eOk && (entry.st.valid & ZIP_STAT_MTIME)) {
        const struct timespec times[2] = {{0, UTIME_OMIT}, {entry.st.mtime, 0}};
        futimens(fd, times);
    }
    if (close(fd) != 0 && result == EUnzipCmd::eOk)
        result = WriteErrorCode(errno);
    if (result != EUnzipCmd::eOk) {
        unlink(posix.c_str());  // never leave a partial or unchecked file
        PathMap::NoteChanged(posix, false);
    } else
        extracted_.fetch_add(1, std::memory_order_relaxed);
    return result;
}

// Extracts plain entries: the targets are computed on the calling thread in the
// archive's order (the callbacks' thread), the files written on worker threads. Two
// entries with the same target are written one after the other, in the archive's
// order, as one thread would.
int EUnzipWork::ExtractInParallel(const std::vector<Selected>& selected, const std::string& directoryPosix)
{
    std::vector<Chaine> targets(selected.size());
    std::unordered_set<std::size_t> targetsSeen;   // hashes of the folded targets handed out
    bool repeated = false;
    auto prepare = [&](std::size_t item) {
        const int prepared = TargetOf(selected[item], targets[item]);
        Chaine folded = targets[item];
        repeated = !folded.IsEmpty() && !targetsSeen.insert(std::hash<std::string>()(folded.MakeUpper().Str())).second;
        lastFile_ = -1;
        if (prepared == EUnzipCmd::eOk && !targets[item].IsEmpty() && !ReportFile(selected[item], 0))
            return static_cast<int>(EUnzipCmd::eCancelled);
        return prepared;
    };
    auto extract = [&](std::size_t item, unsigned worker) {
        const Selected& entry = selected[item];
        int result = EUnzipCmd::eOk;
        if (!targets[item].IsEmpty())
            result = WriteFile(entry, targets[item], directoryPosix,
                               [&](int fd) { return ReadPlainEntry(entry, fd, worker); });
        targets[item] = Chaine();
        return result;
    };
    std::vector<std::size_t> order(selected.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    const unsigned threads = total_ / selected.size() < kSmallEntry ? kSmallFileWriters : 0;
    const ParallelEntries::Outcome outcome =
        RunEntries(selected, order, threads, extract, prepare, [&](std::size_t) { return repeated; });
    if (outcome.result != EUnzipCmd::eOk)
        cmd_.failedEntry_ = selected[outcome.failedItem].name;
    return outcome.result;
}

int EUnzipWork::Extract()
{
    if (cmd_.directory == nullptr || cmd_.directory[0] == '\0')
        return EUnzipCmd::eBadArguments;
    std::vector<Selected> selected;
    int result = SelectEntries(selected);
    if (result != EUnzipCmd::eOk || selected.empty())
        return result;
    std::string directoryPosix;
    if (!PathMap::ToPosix(cmd_.directory, directoryPosix))
        return EUnzipCmd::eCannotCreate;
    while (directoryPosix.size() > 1 && directoryPosix.back() == '/')
        directoryPosix.pop_back();
    result = CheckFreeSpace(selected, directoryPosix);
    if (result != EUnzipCmd::eOk)
        return result;
    result = MakeDirectories(directoryPosix);
    if (result != EUnzipCmd::eOk)
        return result;
    directoriesMade_.clear();
    extracted_ = 0;
    if (AllPlain(selected)) {
        result = ExtractInParallel(selected, directoryPosix);
    } else {
        for (std::size_t i = 0; result == EUnzipCmd::eOk && i < selected.size(); ++i) {
            result = ExtractFile(selected[i], directoryPosix);
            if (result != EUnzipCmd::eOk)
                cmd_.failedEntry_ = selected[i].name;
        }
    }
    cmd_.extracted_ = extracted_.load();
    directoriesMade_.clear();
    return result;
}

// The space the selected files declare, in blocks of the file system that will hold
// them, against what it has free: an archive that cannot fit is not begun.
int EUnzipWork::CheckFreeSpace(const std::vector<Selected>& selected, const std::string& directoryPosix)
{
    std::string probe = directoryPosix;
    struct statvfs vfs {};
    while (statvfs(probe.c_str(), &vfs) != 0) {
        if (probe.size() <= 1)
            return EUnzipCmd::eOk;   // nothing to measure: the writes will tell
        const std::size_t slash = probe.rfind('/');
        probe = slash == 0 || slash == std::string::npos ? "/" : probe.substr(0, slash);
    }
    const std::uint64_t block = vfs.f_frsize != 0 ? vfs.f_frsize : 4096;
    std::uint64_t needed = 0;
    for (const Selected& entry : selected) {
        if (entry.isDirectory || !(entry.st.valid & ZIP_STAT_SIZE))
            continue;
        const std::uint64_t blocks = entry.st.size / block + (entry.st.size % block != 0 ? 1 : 0);
        needed = SaturatingAdd(needed, blocks > UINT64_MAX / block ? UINT64_MAX : blocks * block);
    }
    const std::uint64_t available = static_cast<std::uint64_t>(vfs.f_bavail) * block;
    cmd_.requiredBytes_ = needed;
    cmd_.availableBytes_ = available;
    return needed > available ? EUnzipCmd::eNoSpace : EUnzipCmd::eOk;
}

// The passwords to try and the open, checked archive.
int EUnzipWork::Prepare()
{
    total_ = done_ = 0;
    lastOverall_ = lastFile_ = -1;
    stopped_ = false;
    passwords_.clear();
    if (cmd_.decryptFlag != 0 && cmd_.password != nullptr && cmd_.password[0] != '\0') {
        const Chaine password(cmd_.password);
        passwords_.push_back(password.ToUtf8());
        if (passwords_.front() != password.Str())
            passwords_.push_back(password.Str());  // as written by Windows tools
    }
    const int result = OpenArchive();
    if (result == EUnzipCmd::eOk)
        cmd_.entryCount = static_cast<int>(zip_get_num_entries(archive_, 0));
    return result;
}

int EUnzipWork::Run()
{
    if (cmd_.operation != EUnzipCmd::eUnzipExtract && cmd_.operation != EUnzipCmd::eUnzipCount &&
        cmd_.operation != EUnzipCmd::eUnzipTest && cmd_.operation != EUnzipCmd::eUnzipInfo)
        return EUnzipCmd::eBadArguments;
    int result = Prepare();
    if (result != EUnzipCmd::eOk)
        return result;
    if (!problems_.empty()) {
        // Headers that contradict the directory: no entry of this archive is trusted.
        const std::size_t at = problems_.front().entry;
        bool lossless = true;
        if (at != SIZE_MAX)
            ziptext::EntryName(archive_, at, cmd_.failedEntry_, lossless);
        return EUnzipCmd::eBadArchive;
    }
    switch (cmd_.operation) {
    case EUnzipCmd::eUnzipCount:
        return EUnzipCmd::eOk;
    case EUnzipCmd::eUnzipInfo:
        return cmd_.entryIndex < 0 ? Test() : Info();
    case EUnzipCmd::eUnzipTest:
        return Test();
    default:
        return Extract();
    }
}

EUnzipCmd::EUnzipCmd(char const* archive, char const* directory, char const* specification)
    : archive_(archive), directory_(directory), specification_(specification)
{
    archivePath = archive != nullptr ? archive_.c_str() : nullptr;
    this->directory = directory != nullptr ? directory_.c_str() : nullptr;
    this->specification = specification != nullptr ? specification_.c_str() : nullptr;
}

EUnzipCmd::~EUnzipCmd() = default;

int EUnzipCmd::dunzip()
{
    failedEntry_.Empty();
    extracted_ = 0;
    requiredBytes_ = availableBytes_ = 0;
    try {
        if (!work_)
            work_ = std::make_unique<EUnzipWork>(*this);
        return work_->Run();
    } catch (const std::bad_alloc&) {
        return eNoMemory;
    }
}

int EUnzipCmd::Verify(std::vector<EUnzipProblem>& problems)
{
    failedEntry_.Empty();
    extracted_ = 0;
    try {
        if (!work_)
            work_ = std::make_unique<EUnzipWork>(*this);
        return work_->Verify(problems);
    } catch (const std::bad_alloc&) {
        return eNoMemory;
    }
}

int EUnzipCmd::Count(int& count)
{
    operation = eUnzipCount;
    const int result = dunzip();
    count = result == eOk ? entryCount : 0;
    return result;
}

int EUnzipCmd::GetEntryInfo(int index, EUnzipEntryInfo& info)
{
    operation = eUnzipInfo;
    entryIndex = index;
    entryInfo = &info;
    return dunzip();
}

int EUnzipCmd::Test()
{
    operation = eUnzipTest;
    return dunzip();
}

int EUnzipCmd::Extract()
{
    operation = eUnzipExtract;
    return dunzip();
}

bool EUnzipCmd::IsSafeEntryName(Chaine const& name)
{
    return ziptext::IsSafeRelativeName(name);
}

Chaine EUnzipCmd::GetErrorMessage(int code)
{
    // The texts are Windows-1252, as every text of the system.
    std::string_view text;
    switch (code) {
    case eOk: text = "Aucune erreur."; break;
    case eBadArchive: text = "L'archive est endommagée : une erreur a été détectée dans ses données."; break;
    case eNoMemory: text = "Mémoire insuffisante pour lire l'archive."; break;
    case eCannotOpen: text = "Impossible d'ouvrir l'archive : le fichier est introuvable, illisible ou n'est pas une archive ZIP."; break;
    case eBadArguments: text = "Commande de décompression incorrecte."; break;
    case eWriteError: text = "Erreur d'écriture d'un fichier extrait de l'archive."; break;
    case eCannotCreate: text = "Impossible de créer un fichier ou un répertoire de destination."; break;
    case eWrongPassword: text = "Le mot de passe est incorrect."; break;
    case eNoPassword: text = "L'archive est protégée par un mot de passe, aucun mot de passe n'a été donné."; break;
    case eDiskFull: text = "Le disque de destination est plein."; break;
    case eTruncated: text = "L'archive est incomplète : fin de fichier inattendue."; break;
    case eCancelled: text = "La décompression a été interrompue."; break;
    case eUnsupported: text = "L'archive utilise une méthode de compression ou de chiffrement non prise en charge."; break;
    case eNoSpace: text = "L'espace libre de la destination ne suffit pas pour les fichiers à restaurer."; break;
    case eUnsafeEntry: text = "L'archive contient un fichier dont le nom est invalide ou sort du répertoire de destination : elle n'a pas été extraite."; break;
    default: return Chaine::Format("Erreur inconnue lors de la décompression (code %d).", code);
    }
    return Chaine::FromUtf8(text);
}

Chaine EUnzipCmd::ErrorMessage(int code) const
{
    if (code != eNoSpace)
        return GetErrorMessage(code);
    return Chaine::FromUtf8("L'espace libre de la destination ne suffit pas : les fichiers à restaurer demandent " +
                            FrenchSize(requiredBytes_) + ", la destination n'a que " + FrenchSize(availableBytes_) +
                            " de libre.");
}
