// The restore journal's file on Windows: handles held as C runtime descriptors, the share
// mode as the lock, reparse points refused, the owner read from the file's security.
#include "platform/windows/Layer.h"

#include "platform/Crypto.h"
#include "platform/HostFiles.h"
#include "platform/JournalFile.h"
#include "platform/shared/JournalFileFaults.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace journalfile {
namespace {

using win32api::LongPathOfSystemPath;
using win32api::Utf8FromWide;

constexpr std::size_t kKeyLength = 32;
constexpr char kKeyName[] = "restore-journal.key";
// Nobody else may read or write a journal held; its run may still remove it.
constexpr ::DWORD kHeldShare = FILE_SHARE_DELETE;

HANDLE HandleOf(int fd) { return reinterpret_cast<HANDLE>(::_get_osfhandle(fd)); }

int DescriptorOf(HANDLE file) {
    const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    if (fd < 0) ::CloseHandle(file);
    return fd;
}

int ErrnoOf(::DWORD error) {
    switch (error) {
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ENOENT;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EWOULDBLOCK;
    default: return EACCES;
    }
}

std::string StateDirectory() {
    wchar_t local[MAX_PATH] = {};
    const ::DWORD n = ::GetEnvironmentVariableW(L"LOCALAPPDATA", local, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return std::string();
    return Utf8FromWide(local) + "\\zav";
}

// Whether the file's owner is the user this process runs as.
bool OwnedByThisUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                          &descriptor) != ERROR_SUCCESS)
        return false;
    bool same = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        ::DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::unique_ptr<unsigned char[]> user(new unsigned char[size == 0 ? 1 : size]);
        if (size > 0 && ::GetTokenInformation(token, TokenUser, user.get(), size, &size))
            same = ::EqualSid(owner, reinterpret_cast<TOKEN_USER*>(user.get())->User.Sid) != FALSE;
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return same;
}

bool WriteAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ::DWORD put = 0;
        if (!::WriteFile(HandleOf(fd), data + done, static_cast<::DWORD>(size - done), &put, nullptr) || put == 0) {
            errno = ErrnoOf(::GetLastError());
            return false;
        }
        done += put;
    }
    return true;
}

}  // namespace

bool UserKey(std::string& key) {
    const std::string directory = StateDirectory();
    if (directory.empty() || !win32api::MakeDirectory(directory, true)) return false;
    const std::string path = directory + "\\" + kKeyName;
    unsigned char bytes[kKeyLength];
    if (!win32api::ReadPrivateFile(path, bytes, sizeof bytes)) {
        unsigned char fresh[kKeyLength];
        if (!hostcrypto::Random(fresh, sizeof fresh)) return false;
        // Another process may make one at once: the first one made wins, and both read it.
        if (win32api::CreatePrivateFile(path, fresh, sizeof fresh) == win32api::PrivateFileMade::failed ||
            !win32api::ReadPrivateFile(path, bytes, sizeof bytes))
            return false;
    }
    key.assign(reinterpret_cast<const char*>(bytes), sizeof bytes);
    return true;
}

bool Writer::Create(std::string const& posixPath) {
    Close();
    if (InjectedFailure()) return false;
    std::wstring wide;
    if (!LongPathOfSystemPath(posixPath, wide)) return false;
    HANDLE file = ::CreateFileW(wide.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, kHeldShare, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        errno = ErrnoOf(::GetLastError());
        return false;
    }
    fd_ = DescriptorOf(file);
    return fd_ >= 0;
}

bool Writer::Continue(int fd, std::uint64_t validLength) {
    Close();
    fd_ = fd;
    if (fd_ < 0) return false;
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(validLength);
    HANDLE file = HandleOf(fd_);
    LARGE_INTEGER zero{};
    return ::SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && ::SetEndOfFile(file) &&
           ::SetFilePointerEx(file, zero, nullptr, FILE_END);
}

bool Writer::Push() {
    if (fd_ < 0) return false;
    // What could not be written is dropped: the lines after a failed write are never
    // trusted to be there.
    const bool whole = WriteAll(fd_, pending_.data(), pending_.size());
    pending_.clear();
    return whole;
}

bool Writer::Sync() { return fd_ >= 0 && Push() && !InjectedFailure() && ::FlushFileBuffers(HandleOf(fd_)); }

void Writer::Close() {
    if (fd_ >= 0) {
        Push();
        ::_close(fd_);
    }
    fd_ = -1;
    pending_.clear();
}

Reader::~Reader() {
    if (fd_ >= 0) ::_close(fd_);
}

Fault Reader::Open(std::string const& posixPath) {
    std::wstring wide;
    if (!LongPathOfSystemPath(posixPath, wide)) return Fault::eUnreadable;
    // Read and write: a recovery may complete it. Held as the writer holds it, so a run
    // still writing it keeps it (a sharing violation: busy).
    const ::DWORD flags = FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS;  // a directory opens, refused
    HANDLE file =
        ::CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, kHeldShare, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE && ::GetLastError() == ERROR_ACCESS_DENIED)
        file = ::CreateFileW(wide.c_str(), GENERIC_READ, kHeldShare, nullptr, OPEN_EXISTING, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const ::DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return Fault::eMissing;
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return Fault::eBusy;
        return Fault::eUnreadable;
    }
    fd_ = DescriptorOf(file);
    if (fd_ < 0) return Fault::eUnreadable;
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) return Fault::eUnreadable;
    // The name as well as the handle: under Wine an open through a Linux link reaches its
    // target, and only the name shows the reparse point.
    const ::DWORD named = ::GetFileAttributesW(wide.c_str());
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
        (named != INVALID_FILE_ATTRIBUTES && (named & FILE_ATTRIBUTE_REPARSE_POINT)))
        return Fault::eLink;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(file) != FILE_TYPE_DISK)
        return Fault::eNotRegular;
    if (!OwnedByThisUser(file)) return Fault::eOtherOwner;
    const std::uint64_t size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    if (size > kMaxSize) return Fault::eTooLarge;
    return Fault::eNone;
}

bool Reader::Fill() {
    if (ended_) return false;
    if (position_ > 0) {
        buffer_.erase(0, position_);
        position_ = 0;
    }
    char chunk[1 << 16];
    ::DWORD got = 0;
    if (!::ReadFile(HandleOf(fd_), chunk, sizeof chunk, &got, nullptr) || got == 0) {
        ended_ = true;
        return false;
    }
    buffer_.append(chunk, got);
    return true;
}

}  // namespace journalfile
