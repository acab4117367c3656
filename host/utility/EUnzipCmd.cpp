#include "host/utility/EUnzipCmd.h"

#include "host/utility/zip/ZipText.h"
#include "platform/PathMap.h"

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kTargetBuffer = 260;
constexpr std::size_t kReadBuffer = 128 * 1024;

bool IsTraditional(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 && st.encryption_method == ZIP_EM_TRAD_PKWARE;
}

bool IsAes(const zip_stat_t& st)
{
    return (st.valid & ZIP_STAT_ENCRYPTION_METHOD) != 0 &&
           (st.encryption_method == ZIP_EM_AES_128 || st.encryption_method == ZIP_EM_AES_192 ||
            st.encryption_method == ZIP_EM_AES_256);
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

private:
    struct Selected {
        zip_uint64_t index;
        Chaine name;       // Windows-1252, '/' separators
        zip_stat_t st;
        bool isDirectory;
    };

    int OpenArchive();
    void CloseArchive();
    int Info();
    int Test();
    int Extract();
    int SelectEntries(std::vector<Selected>& selected);
    int OpenEntry(const Selected& entry, zip_file_t*& file);
    int ReadEntry(const Selected& entry, int fd);
    int ExtractFile(const Selected& entry, const std::string& directoryPosix);
    bool ReportFile(const Selected& entry, int percent);
    bool ReportOverall(const Selected& entry);

    EUnzipCmd& cmd_;
    zip_t* archive_ = nullptr;
    std::string openPath_;
    std::vector<std::string> passwords_;   // the candidates, UTF-8 first
    zip_uint64_t total_ = 0;
    zip_uint64_t done_ = 0;
    int lastOverall_ = -1;
    int lastFile_ = -1;
    bool stopped_ = false;
};

int EUnzipWork::OpenArchive()
{
    const char* path = cmd_.archivePath;
    if (path == nullptr || path[0] == '\0')
        return EUnzipCmd::eCannotOpen;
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
    cmd_.comment_ = ziptext::ArchiveComment(archive_);
    return EUnzipCmd::eOk;
}

void EUnzipWork::CloseArchive()
{
    if (archive_ != nullptr)
        zip_discard(archive_);
    archive_ = nullptr;
    openPath_.clear();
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
    if (zip_stat_index(archive_, index, 0, &st) != 0 || !ziptext::EntryName(archive_, index, name, lossless))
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

// Reads the entry to its end, checking its CRC; writes the data to fd when it is
// not negative. Reports the file's progress as the data goes through.
int EUnzipWork::ReadEntry(const Selected& entry, int fd)
{
    zip_file_t* file = nullptr;
    int result = OpenEntry(entry, file);
    if (result != EUnzipCmd::eOk)
        return result;
    std::vector<char> buffer(kReadBuffer);
    zip_uint64_t fileDone = 0;
    const zip_uint64_t size = (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            const int error = zip_error_code_zip(zip_file_get_error(file));
            // 7-Zip's AES entries store a CRC of 0 (AE-2): nothing to compare.
            const bool aesWithoutCrc = error == ZIP_ER_CRC && IsAes(entry.st) && entry.st.crc == 0;
            if (!aesWithoutCrc)
                result = ReadErrorCode(error, entry.st);
            break;
        }
        if (n == 0)
            break;
        if (fd >= 0) {
            const char* p = buffer.data();
            auto left = static_cast<std::size_t>(n);
            while (left > 0) {
                const ssize_t w = write(fd, p, left);
                if (w < 0 && errno == EINTR)
                    continue;
                if (w <= 0) {
                    result = WriteErrorCode(w < 0 ? errno : ENOSPC);
                    break;
                }
                p += w;
                left -= static_cast<std::size_t>(w);
            }
            if (result != EUnzipCmd::eOk)
                break;
        }
        fileDone += static_cast<zip_uint64_t>(n);
        done_ += static_cast<zip_uint64_t>(n);
        const int percent = size == 0 || fileDone >= size ? 100 : static_cast<int>(fileDone * 100 / size);
        if (!ReportFile(entry, percent) || !ReportOverall(entry)) {
            result = EUnzipCmd::eCancelled;
            break;
        }
    }
    zip_fclose(file);
    if (result == EUnzipCmd::eOk && (!ReportFile(entry, 100) || !ReportOverall(entry)))
        result = EUnzipCmd::eCancelled;
    return result;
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

int EUnzipWork::Test()
{
    std::vector<Selected> all;
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        Selected entry{static_cast<zip_uint64_t>(i), Chaine(), {}, false};
        bool lossless = true;
        if (zip_stat_index(archive_, entry.index, 0, &entry.st) != 0 ||
            !ziptext::EntryName(archive_, entry.index, entry.name, lossless))
            return EUnzipCmd::eBadArchive;
        total_ += (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
        all.push_back(std::move(entry));
    }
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

int EUnzipWork::SelectEntries(std::vector<Selected>& selected)
{
    const std::vector<std::string> patterns = ziptext::SplitQuotedList(cmd_.specification);
    const zip_int64_t count = zip_get_num_entries(archive_, 0);
    for (zip_int64_t i = 0; i < count && !patterns.empty(); ++i) {
        Selected entry{static_cast<zip_uint64_t>(i), Chaine(), {}, false};
        bool lossless = true;
        if (zip_stat_index(archive_, entry.index, 0, &entry.st) != 0 ||
            !ziptext::EntryName(archive_, entry.index, entry.name, lossless))
            return EUnzipCmd::eBadArchive;
        Chaine windowsName = entry.name;
        windowsName.ReplaceSlashes();
        bool match = false;
        for (const std::string& pattern : patterns)
            if (ziptext::PathPatternMatch(pattern.c_str(), windowsName.c_str(), cmd_.recurse != 0)) {
                match = true;
                break;
            }
        if (!match)
            continue;
        entry.isDirectory = entry.name.Length() > 0 && entry.name[entry.name.Length() - 1] == '/';
        Chaine relative = entry.name;
        if (entry.isDirectory)
            relative.Truncate(relative.Length() - 1);
        if (!lossless || !ziptext::IsSafeRelativeName(relative) || IsLinkEntry(archive_, entry.index)) {
            cmd_.failedEntry_ = entry.name;
            return EUnzipCmd::eUnsafeEntry;
        }
        if (!entry.isDirectory)
            total_ += (entry.st.valid & ZIP_STAT_SIZE) ? entry.st.size : 0;
        selected.push_back(std::move(entry));
    }
    return EUnzipCmd::eOk;
}

int EUnzipWork::ExtractFile(const Selected& entry, const std::string& directoryPosix)
{
    Chaine relative = entry.name;
    relative.ReplaceSlashes();
    Chaine target = Chaine::JoinPath(Chaine(cmd_.directory), relative);
    if (entry.isDirectory && cmd_.targetProc != nullptr)
        return EUnzipCmd::eOk;  // the caller places files; their directories follow them
    if (cmd_.targetProc != nullptr) {
        if (target.Length() >= kTargetBuffer)
            return EUnzipCmd::eCannotCreate;
        char buffer[kTargetBuffer] = {};
        std::memcpy(buffer, target.c_str(), target.Length());
        cmd_.targetProc(buffer, cmd_.targetData);
        buffer[kTargetBuffer - 1] = '\0';
        target = buffer;
    }
    std::string posix;
    if (!PathMap::ToPosix(target.c_str(), posix))
        return EUnzipCmd::eCannotCreate;
    const bool below = StartsBelow(posix, directoryPosix);
    if (entry.isDirectory)
        return below ? MakeDirectoriesBelow(directoryPosix, posix, true) : MakeDirectories(posix);
    int result = below ? MakeDirectoriesBelow(directoryPosix, posix, false)
                       : MakeDirectories(posix.substr(0, posix.rfind('/') == 0 ? 1 : posix.rfind('/')));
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
    lastFile_ = -1;
    if (!ReportFile(entry, 0))
        result = EUnzipCmd::eCancelled;
    if (result == EUnzipCmd::eOk)
        result = ReadEntry(entry, fd);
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
        ++cmd_.extracted_;
    return result;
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
    result = MakeDirectories(directoryPosix);
    for (std::size_t i = 0; result == EUnzipCmd::eOk && i < selected.size(); ++i) {
        result = ExtractFile(selected[i], directoryPosix);
        if (result != EUnzipCmd::eOk)
            cmd_.failedEntry_ = selected[i].name;
    }
    return result;
}

int EUnzipWork::Run()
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
    if (cmd_.operation != EUnzipCmd::eUnzipExtract && cmd_.operation != EUnzipCmd::eUnzipCount &&
        cmd_.operation != EUnzipCmd::eUnzipTest && cmd_.operation != EUnzipCmd::eUnzipInfo)
        return EUnzipCmd::eBadArguments;
    int result = OpenArchive();
    if (result != EUnzipCmd::eOk)
        return result;
    cmd_.entryCount = static_cast<int>(zip_get_num_entries(archive_, 0));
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
    try {
        if (!work_)
            work_ = std::make_unique<EUnzipWork>(*this);
        return work_->Run();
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
    case eUnsafeEntry: text = "L'archive contient un fichier dont le nom est invalide ou sort du répertoire de destination : elle n'a pas été extraite."; break;
    default: return Chaine::Format("Erreur inconnue lors de la décompression (code %d).", code);
    }
    return Chaine::FromUtf8(text);
}
