// DirectoryBelow on Windows: every directory from the root down to the entry a call acts
// on is opened in turn without following a reparse point and held, its deletion not
// shared, until the call is done. A held directory cannot be renamed, removed or replaced
// by a junction, so the full path the call then uses goes through exactly the
// directories that were checked: the handles play the part of Linux's descriptors.
//
// The root is opened once, as given (the caller chose it), and held for the object's
// life; the paths below it start from its final path, so a link above it that changes
// later changes nothing here.
#include "platform/windows/Layer.h"

// The system's header names four of the class's calls as macros of its A and W forms.
#undef CreateFile
#undef CreateDirectory
#undef DeleteFile
#undef RemoveDirectory

#include "platform/DirectoryBelow.h"
#include "platform/shared/NamesBelow.h"
#include "runtime/Charset.h"

#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <mutex>
#include <unordered_map>
#include <string_view>
#include <vector>

namespace win32api {

namespace {

constexpr ::DWORD kHeldAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
constexpr ::DWORD kHeldShare = FILE_SHARE_READ | FILE_SHARE_WRITE;  // never FILE_SHARE_DELETE
constexpr ::DWORD kNoFollow = FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT;
constexpr DWORD kSettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                                      FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Capitals and one kind of separator: paths compared as Windows compares them.
std::string Folded(std::string_view text1252) {
    std::string folded(text1252);
    for (char& c : folded) c = c == '/' ? '\\' : static_cast<char>(FoldCase1252(static_cast<unsigned char>(c)));
    return folded;
}

bool IsLink(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
bool IsRealDirectory(DWORD attributes) { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(attributes); }

// A handle closed with its owner.
class OwnedHandle {
public:
    OwnedHandle() = default;
    explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
    ~OwnedHandle() { Close(); }
    OwnedHandle(OwnedHandle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
    OwnedHandle& operator=(OwnedHandle&& other) noexcept {
        if (this != &other) {
            Close();
            handle_ = other.handle_;
            other.handle_ = INVALID_HANDLE_VALUE;
        }
        return *this;
    }
    OwnedHandle(const OwnedHandle&) = delete;
    OwnedHandle& operator=(const OwnedHandle&) = delete;

    bool IsValid() const { return handle_ != INVALID_HANDLE_VALUE && handle_ != nullptr; }
    HANDLE Get() const { return handle_; }
    HANDLE Release() {
        HANDLE handle = handle_;
        handle_ = INVALID_HANDLE_VALUE;
        return handle;
    }
    void Close() {
        if (IsValid()) ::CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

OwnedHandle HoldDirectory(const std::wstring& path) {
    return OwnedHandle(
        ::CreateFileW(path.c_str(), kHeldAccess, kHeldShare, nullptr, OPEN_EXISTING, kNoFollow, nullptr));
}

// Which directory a handle holds: its volume and its file index.
struct Identity {
    DWORD volume = 0, high = 0, low = 0;
    bool operator==(const Identity& other) const {
        return volume == other.volume && high == other.high && low == other.low;
    }
};

Identity IdentityOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle, &info)) return {};
    return {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
}

constexpr std::size_t kMostRemembered = 1024;

DWORD AttributesOf(HANDLE handle) {
    BY_HANDLE_FILE_INFORMATION info{};
    return ::GetFileInformationByHandle(handle, &info) ? info.dwFileAttributes : INVALID_FILE_ATTRIBUTES;
}

// The entry's own attributes (a reparse point's, never its target's).
DWORD EntryAttributes(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()); }

// Of what an open without following reached, and of the name it was opened by after the
// open: Wine opens a Linux link's target even so, and only its name shows the link.
DWORD OpenedAttributes(HANDLE handle, const std::wstring& path) {
    const DWORD attributes = AttributesOf(handle);
    const DWORD named = EntryAttributes(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || named == INVALID_FILE_ATTRIBUTES) return attributes;
    return attributes | (named & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The directory a call works in, with every directory from the root down to it held.
struct Chain {
    std::vector<OwnedHandle> held;
    std::string windows;  // as the caller names it, for messages
    std::wstring wide;    // for the calls: from the root's final path
};

// An entry to act on, its directory held.
struct Place {
    Chain chain;
    std::string windows;
    std::wstring wide;
    std::string name;  // the last name as given
};

// Nothing but the root and the caller's own SIDs may write: the checks of WritableByOthers.
class TrustedWriters {
public:
    TrustedWriters() {
        HANDLE token = nullptr;
        if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
            ::DWORD size = 0;
            ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
            user_.resize(size);
            if (size == 0 || !::GetTokenInformation(token, TokenUser, user_.data(), size, &size)) user_.clear();
            ::CloseHandle(token);
        }
        for (const WELL_KNOWN_SID_TYPE type : {WinLocalSystemSid, WinBuiltinAdministratorsSid, WinCreatorOwnerSid}) {
            std::vector<BYTE> sid(SECURITY_MAX_SID_SIZE);
            ::DWORD size = static_cast<::DWORD>(sid.size());
            if (::CreateWellKnownSid(type, nullptr, sid.data(), &size)) {
                sid.resize(size);
                wellKnown_.push_back(std::move(sid));
            }
        }
    }

    bool Trusted(PSID sid) const {
        if (!user_.empty() && ::EqualSid(sid, reinterpret_cast<const TOKEN_USER*>(user_.data())->User.Sid)) return true;
        for (const std::vector<BYTE>& known : wellKnown_)
            if (::EqualSid(sid, const_cast<BYTE*>(known.data()))) return true;
        return false;
    }

private:
    std::vector<BYTE> user_;
    std::vector<std::vector<BYTE>> wellKnown_;
};

// Another user can change what a directory holds: an owner that is not trusted, no access
// list at all, or an entry allowing another SID to add, remove or take the directory.
bool OthersCanWrite(HANDLE directory) {
    static const TrustedWriters trusted;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(directory, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                          nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return false;
    constexpr ACCESS_MASK kWrites = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | DELETE | WRITE_DAC |
                                    WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
    bool writable = (owner != nullptr && !trusted.Trusted(owner)) || dacl == nullptr;
    for (::DWORD i = 0; !writable && dacl != nullptr && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        if (!::GetAce(dacl, i, &entry)) continue;
        const auto* header = static_cast<const ACE_HEADER*>(entry);
        if (header->AceType != ACCESS_ALLOWED_ACE_TYPE || (header->AceFlags & INHERIT_ONLY_ACE) != 0) continue;
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        const PSID sid = const_cast<::DWORD*>(&allowed->SidStart);
        writable = (allowed->Mask & kWrites) != 0 && !trusted.Trusted(sid);
    }
    ::LocalFree(descriptor);
    return writable;
}

// The final path of an open directory (\\?\ form), or empty.
std::wstring FinalPath(HANDLE handle) {
    const ::DWORD needed = ::GetFinalPathNameByHandleW(handle, nullptr, 0, FILE_NAME_NORMALIZED);
    if (needed == 0) return {};
    std::wstring path(needed, L'\0');
    const ::DWORD length = ::GetFinalPathNameByHandleW(handle, path.data(), needed, FILE_NAME_NORMALIZED);
    if (length == 0 || length >= needed) return {};
    path.resize(length);
    return path;
}

}  // namespace

struct DirectoryBelow::Impl {
    std::string root;  // as given, without trailing separators
    std::string rootFolded;
    std::wstring rootWide;
    OwnedHandle top;
    std::mutex mutex;  // guards linkMet and opened
    std::string linkMet;
    // The directories the calls have opened (their names below the root) and which ones
    // they were, for StillInPlace.
    std::unordered_map<std::string, std::pair<std::vector<std::string>, Identity>> opened;

    void ForgetOpened() {
        std::lock_guard lock(mutex);
        opened.clear();
    }

    void Remember(const std::vector<std::string>& names, std::size_t count, HANDLE handle) {
        std::string key;
        for (std::size_t i = 0; i < count; ++i) key += Folded(names[i]) + '\\';
        std::lock_guard lock(mutex);
        if (opened.size() >= kMostRemembered && opened.find(key) == opened.end())
            return;  // the first ones of a long run stand for the rest
        opened[key] = {std::vector<std::string>(names.begin(), names.begin() + count), IdentityOf(handle)};
    }

    bool IsOpen() const { return top.IsValid(); }

    // The names of path below the root; false when it is not below it, invalid when it
    // holds a name no file can have.
    bool NamesOf(LPCSTR path, std::vector<std::string>& names, bool& invalid) const {
        invalid = false;
        return path != nullptr && namesbelow::Split(rootFolded, path, names, invalid);
    }

    bool Names(LPCSTR path, std::vector<std::string>& names, bool entry) const {
        bool invalid = false;
        if (!IsOpen()) return Fail(ERROR_PATH_NOT_FOUND);
        if (!NamesOf(path, names, invalid) || (entry && names.empty())) return Fail(ERROR_ACCESS_DENIED);
        if (invalid) return Fail(ERROR_INVALID_NAME);
        return true;
    }

    BOOL LinkFailure(const std::string& windows) {
        {
            std::lock_guard lock(mutex);
            linkMet = windows;
        }
        return Fail(ERROR_CANT_RESOLVE_FILENAME);
    }

    // Opens and holds the directory named in the chain's last one; made when missing and
    // create is set.
    bool Descend(Chain& chain, const std::string& name, bool create, void (*made)(LPCSTR, void*), void* context) {
        const std::wstring wide = chain.wide + L'\\' + WideFrom1252(name.c_str());
        const std::string windows = chain.windows + '\\' + name;
        OwnedHandle directory = HoldDirectory(wide);
        if (!directory.IsValid() && Missing(::GetLastError()) && create) {
            if (::CreateDirectoryW(wide.c_str(), nullptr)) {
                if (made != nullptr) made(windows.c_str(), context);
            } else if (::GetLastError() != ERROR_ALREADY_EXISTS) {
                return false;
            }
            directory = HoldDirectory(wide);
        }
        if (!directory.IsValid()) return Fail(Missing(::GetLastError()) ? ERROR_PATH_NOT_FOUND : ::GetLastError());
        const DWORD attributes = OpenedAttributes(directory.Get(), wide);
        if (attributes == INVALID_FILE_ATTRIBUTES) return false;
        if (IsLink(attributes)) return LinkFailure(windows);
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) return Fail(ERROR_PATH_NOT_FOUND);
        chain.held.push_back(std::move(directory));
        chain.wide = wide;
        chain.windows = windows;
        return true;
    }

    // The directory of the first count names, every one on the way held.
    bool Walk(const std::vector<std::string>& names, std::size_t count, Chain& chain, bool create = false,
              void (*made)(LPCSTR, void*) = nullptr, void* context = nullptr) {
        chain.windows = root;
        chain.wide = rootWide;
        for (std::size_t i = 0; i < count; ++i) {
            if (!Descend(chain, names[i], create, made, context)) return false;
            Remember(names, i + 1, chain.held.back().Get());
        }
        return true;
    }

    // The entry path names (below the root, not the root itself), its directory held.
    bool Locate(LPCSTR path, Place& place) {
        std::vector<std::string> names;
        if (!Names(path, names, true) || !Walk(names, names.size() - 1, place.chain)) return false;
        place.name = names.back();
        place.windows = place.chain.windows + '\\' + place.name;
        place.wide = place.chain.wide + L'\\' + WideFrom1252(place.name.c_str());
        return true;
    }

    // The entry's attributes; false with ERROR_FILE_NOT_FOUND when it is missing.
    static bool Existing(const Place& place, DWORD& attributes) {
        attributes = EntryAttributes(place.wide);
        if (attributes != INVALID_FILE_ATTRIBUTES) return true;
        return Fail(Missing(::GetLastError()) ? ERROR_FILE_NOT_FOUND : ::GetLastError());
    }

    HANDLE OpenExisting(const Place& place, DWORD access, DWORD shareMode, bool empty);
    bool RemoveContents(const std::wstring& directory, const std::string& windows);
};

// An existing regular file, opened without following a reparse point swapped in since it
// was checked, and emptied once the share modes let the open through.
HANDLE DirectoryBelow::Impl::OpenExisting(const Place& place, DWORD access, DWORD shareMode, bool empty) {
    OwnedHandle file(::CreateFileW(place.wide.c_str(), access, shareMode, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.IsValid()) {
        if (Missing(::GetLastError())) Fail(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const DWORD attributes = OpenedAttributes(file.Get(), place.wide);
    if (IsLink(attributes)) {
        LinkFailure(place.windows);
        return INVALID_HANDLE_VALUE;
    }
    if (::GetFileType(file.Get()) != FILE_TYPE_DISK || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        Fail(ERROR_ACCESS_DENIED);
        return INVALID_HANDLE_VALUE;
    }
    if (empty && (::SetFilePointer(file.Get(), 0, nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER ||
                  !::SetEndOfFile(file.Get())))
        return INVALID_HANDLE_VALUE;
    return file.Release();
}

// Everything in a held directory, never through a reparse point (one is removed itself).
bool DirectoryBelow::Impl::RemoveContents(const std::wstring& directory, const std::string& windows) {
    OwnedHandle held = HoldDirectory(directory);
    if (!held.IsValid()) return false;
    if (IsLink(OpenedAttributes(held.Get(), directory))) return LinkFailure(windows);
    struct Entry {
        std::wstring name;
        DWORD attributes;
    };
    std::vector<Entry> entries;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((directory + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L"..") entries.push_back({name, found.dwFileAttributes});
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    for (const Entry& entry : entries) {
        const std::wstring path = directory + L'\\' + entry.name;
        if (IsRealDirectory(entry.attributes) &&
            !RemoveContents(path, windows + '\\' + Cp1252FromWideLossy(entry.name.c_str())))
            return false;
        // A read-only file goes too, as a tree's removal takes it on Linux.
        if (entry.attributes & FILE_ATTRIBUTE_READONLY)
            ::SetFileAttributesW(path.c_str(), entry.attributes & ~FILE_ATTRIBUTE_READONLY & kSettableAttributes);
        const bool removed = (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ::RemoveDirectoryW(path.c_str())
                                                                                : ::DeleteFileW(path.c_str());
        if (!removed && !Missing(::GetLastError())) return false;
    }
    return true;
}

DirectoryBelow::DirectoryBelow(LPCSTR root) : impl_(std::make_unique<Impl>()) {
    std::string text = root != nullptr ? root : "";
    while (text.size() > 1 && IsSeparator(text.back())) text.pop_back();
    impl_->root = text;
    impl_->rootFolded = Folded(text);
    std::wstring wide;
    if (text.empty() || !LongPath(text.c_str(), wide)) return;
    // The root as the caller chose it: reparse points on the way to it are followed.
    OwnedHandle top(::CreateFileW(wide.c_str(), kHeldAccess, kHeldShare, nullptr, OPEN_EXISTING,
                                  FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!top.IsValid()) return;
    const DWORD attributes = AttributesOf(top.Get());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        Fail(ERROR_DIRECTORY);
        return;
    }
    // Its final path, when Windows-1252 can write it (the paths below are handed to the
    // layer's own calls in that form); else the path as given.
    const std::wstring final = FinalPath(top.Get());
    std::string final1252;
    impl_->rootWide = !final.empty() && Cp1252FromWide(final.c_str(), final1252) ? final : wide;
    while (impl_->rootWide.size() > 1 && impl_->rootWide.back() == L'\\')
        impl_->rootWide.pop_back();  // a drive's root: its names follow one separator
    impl_->top = std::move(top);
}

DirectoryBelow::~DirectoryBelow() = default;

bool DirectoryBelow::IsOpen() const { return impl_->IsOpen(); }

std::string const& DirectoryBelow::Root() const { return impl_->root; }

bool DirectoryBelow::Contains(LPCSTR path) const {
    std::vector<std::string> names;
    bool invalid = false;
    return impl_->NamesOf(path, names, invalid) && !names.empty();
}

std::string const& DirectoryBelow::LinkMet() const { return impl_->linkMet; }

HANDLE DirectoryBelow::CreateFile(LPCSTR path, DWORD access, DWORD shareMode, DWORD creation, DWORD attributes) {
    if (creation < CREATE_NEW || creation > TRUNCATE_EXISTING ||
        (creation == TRUNCATE_EXISTING && (access & GENERIC_WRITE) == 0)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    Place place;
    if (!impl_->Locate(path, place)) return INVALID_HANDLE_VALUE;
    const bool replaces = creation == CREATE_ALWAYS || creation == TRUNCATE_EXISTING;
    const bool mayCreate = creation == CREATE_NEW || creation == CREATE_ALWAYS || creation == OPEN_ALWAYS;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD existing = EntryAttributes(place.wide);
        if (existing == INVALID_FILE_ATTRIBUTES) {
            if (!Missing(::GetLastError())) return INVALID_HANDLE_VALUE;
            if (!mayCreate) {
                SetLastError(ERROR_FILE_NOT_FOUND);
                return INVALID_HANDLE_VALUE;
            }
            const DWORD made =
                (attributes & kSettableAttributes) != 0 ? attributes & kSettableAttributes : FILE_ATTRIBUTE_NORMAL;
            HANDLE file = ::CreateFileW(place.wide.c_str(), access, shareMode, nullptr, CREATE_NEW, made, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                SetLastError(ERROR_SUCCESS);
                return file;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS || creation == CREATE_NEW) return INVALID_HANDLE_VALUE;
            continue;  // made by another meanwhile: opened as an existing file
        }
        if (IsLink(existing)) {
            impl_->LinkFailure(place.windows);
            return INVALID_HANDLE_VALUE;
        }
        if ((existing & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
            (((access & GENERIC_WRITE) || replaces) && (existing & FILE_ATTRIBUTE_READONLY))) {
            SetLastError(ERROR_ACCESS_DENIED);
            return INVALID_HANDLE_VALUE;
        }
        if (creation == CREATE_NEW) {
            SetLastError(ERROR_FILE_EXISTS);
            return INVALID_HANDLE_VALUE;
        }
        HANDLE file = impl_->OpenExisting(place, access, shareMode, replaces);
        if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE_VALUE;
        if (creation == CREATE_ALWAYS && (attributes & FILE_ATTRIBUTE_READONLY))
            ::SetFileAttributesW(place.wide.c_str(), (existing & kSettableAttributes) | FILE_ATTRIBUTE_READONLY);
        SetLastError(creation == CREATE_ALWAYS || creation == OPEN_ALWAYS ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return file;
    }
    return INVALID_HANDLE_VALUE;
}

int DirectoryBelow::CreateForWriting(LPCSTR path) {
    Place place;
    if (!impl_->Locate(path, place)) return -1;
    constexpr ::DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    HANDLE file = ::CreateFileW(place.wide.c_str(), GENERIC_WRITE, kShareAll, nullptr, CREATE_NEW,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        if (::GetLastError() != ERROR_FILE_EXISTS) return -1;
        const DWORD existing = EntryAttributes(place.wide);
        if (existing != INVALID_FILE_ATTRIBUTES && IsLink(existing)) {
            impl_->LinkFailure(place.windows);
            return -1;
        }
        if (existing != INVALID_FILE_ATTRIBUTES && (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
            SetLastError(ERROR_ACCESS_DENIED);  // Windows does not replace a read-only file
            return -1;
        }
        file = impl_->OpenExisting(place, GENERIC_WRITE, kShareAll, true);
        if (file == INVALID_HANDLE_VALUE) return -1;
    }
    const int descriptor = _open_osfhandle(reinterpret_cast<std::intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        ::CloseHandle(file);
        SetLastError(ERROR_TOO_MANY_OPEN_FILES);
    }
    return descriptor;
}

BOOL DirectoryBelow::CreateDirectory(LPCSTR path) {
    Place place;
    return impl_->Locate(path, place) && ::CreateDirectoryW(place.wide.c_str(), nullptr);
}

BOOL DirectoryBelow::CreateDirectories(LPCSTR path, void (*made)(LPCSTR directory, void* context), void* context) {
    std::vector<std::string> names;
    Chain chain;
    return impl_->Names(path, names, false) && impl_->Walk(names, names.size(), chain, true, made, context);
}

BOOL DirectoryBelow::DeleteFile(LPCSTR path) {
    Place place;
    DWORD attributes = 0;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, attributes)) return FALSE;
    if (IsRealDirectory(attributes) || (!IsLink(attributes) && (attributes & FILE_ATTRIBUTE_READONLY)))
        return Fail(ERROR_ACCESS_DENIED);
    // A junction is a directory to the system: removed as one, which never reaches its
    // target (Wine takes a Linux link to a directory only as a file).
    if (IsLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) && ::RemoveDirectoryW(place.wide.c_str()))
        return TRUE;
    return ::DeleteFileW(place.wide.c_str());
}

// A file this process holds is shared for deletion by its holder (the journal's share
// mode), so the system's own calls remove and rename it.
BOOL DirectoryBelow::DeleteHeldFile(LPCSTR path) {
    Place place;
    DWORD attributes = 0;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, attributes)) return FALSE;
    if (IsRealDirectory(attributes)) return Fail(ERROR_ACCESS_DENIED);
    if (IsLink(attributes) && (attributes & FILE_ATTRIBUTE_DIRECTORY) && ::RemoveDirectoryW(place.wide.c_str()))
        return TRUE;
    return ::DeleteFileW(place.wide.c_str());
}

BOOL DirectoryBelow::MoveHeldFile(LPCSTR from, LPCSTR to) {
    Place source, target;
    DWORD moving = 0;
    if (!impl_->Locate(from, source) || !impl_->Locate(to, target) || !Impl::Existing(source, moving)) return FALSE;
    if (IsRealDirectory(moving)) return Fail(ERROR_ACCESS_DENIED);
    return ::MoveFileExW(source.wide.c_str(), target.wide.c_str(), MOVEFILE_WRITE_THROUGH);
}

BOOL DirectoryBelow::SameFile(LPCSTR path, LPCSTR other) {
    Place first, second;
    if (!impl_->Locate(path, first) || !impl_->Locate(other, second)) return FALSE;
    BY_HANDLE_FILE_INFORMATION a{}, b{};
    const auto identity = [](const std::wstring& wide, BY_HANDLE_FILE_INFORMATION& info) {
        HANDLE file = ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
        const bool known = ::GetFileInformationByHandle(file, &info) != 0;
        ::CloseHandle(file);
        return known;
    };
    return identity(first.wide, a) && identity(second.wide, b) && a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
           a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
}

BOOL DirectoryBelow::CheckDirectory(LPCSTR path) {
    std::vector<std::string> names;
    Chain chain;
    return impl_->Names(path, names, false) && impl_->Walk(names, names.size(), chain);
}

BOOL DirectoryBelow::RemoveDirectory(LPCSTR path) {
    Place place;
    DWORD attributes = 0;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, attributes)) return FALSE;
    if (!IsRealDirectory(attributes)) return Fail(ERROR_DIRECTORY);
    if (attributes & FILE_ATTRIBUTE_READONLY) return Fail(ERROR_ACCESS_DENIED);
    if (!::RemoveDirectoryW(place.wide.c_str())) return FALSE;
    impl_->ForgetOpened();
    return TRUE;
}

BOOL DirectoryBelow::RemoveTree(LPCSTR path) {
    Place place;
    DWORD attributes = 0;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, attributes)) return FALSE;
    if (!IsRealDirectory(attributes)) return Fail(ERROR_DIRECTORY);
    impl_->ForgetOpened();
    if (!impl_->RemoveContents(place.wide, place.windows)) return FALSE;
    return ::RemoveDirectoryW(place.wide.c_str());
}

BOOL DirectoryBelow::Move(LPCSTR from, LPCSTR to, DWORD flags) {
    Place source, target;
    DWORD moving = 0;
    if (!impl_->Locate(from, source) || !impl_->Locate(to, target) || !Impl::Existing(source, moving)) return FALSE;
    // The layer's move: written through, never over a read-only file or a directory, a
    // held file said as one; the paths are the held directories' own.
    const std::string fromPath = Cp1252FromWideLossy(source.wide.c_str());
    const std::string toPath = Cp1252FromWideLossy(target.wide.c_str());
    const DWORD existing = EntryAttributes(target.wide);
    if ((flags & MOVEFILE_REPLACE_EXISTING) && existing != INVALID_FILE_ATTRIBUTES &&
        ((moving & FILE_ATTRIBUTE_DIRECTORY) || (existing & FILE_ATTRIBUTE_DIRECTORY)) &&
        Folded(fromPath) != Folded(toPath))
        return Fail(ERROR_ACCESS_DENIED);  // Windows replaces no directory
    if (!(flags & MOVEFILE_REPLACE_EXISTING) && existing != INVALID_FILE_ATTRIBUTES &&
        Folded(fromPath) != Folded(toPath))
        return Fail(ERROR_ALREADY_EXISTS);
    if (!MoveFileExA(fromPath.c_str(), toPath.c_str(), flags & MOVEFILE_REPLACE_EXISTING)) return FALSE;
    if (moving & FILE_ATTRIBUTE_DIRECTORY) impl_->ForgetOpened();
    return TRUE;
}

BOOL DirectoryBelow::HardLink(LPCSTR existing, LPCSTR newName) {
    Place source, target;
    DWORD attributes = 0;
    if (!impl_->Locate(existing, source) || !impl_->Locate(newName, target) || !Impl::Existing(source, attributes))
        return FALSE;
    if (IsLink(attributes)) return impl_->LinkFailure(source.windows);
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return Fail(ERROR_ACCESS_DENIED);
    return ::CreateHardLinkW(target.wide.c_str(), source.wide.c_str(), nullptr);
}

DWORD DirectoryBelow::GetAttributes(LPCSTR path) {
    Place place;
    DWORD attributes = INVALID_FILE_ATTRIBUTES;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, attributes)) return INVALID_FILE_ATTRIBUTES;
    return attributes;
}

BOOL DirectoryBelow::SetAttributes(LPCSTR path, DWORD attributes) {
    Place place;
    DWORD current = 0;
    if (!impl_->Locate(path, place) || !Impl::Existing(place, current)) return FALSE;
    if (IsLink(current)) return impl_->LinkFailure(place.windows);
    DWORD wanted = (current & kSettableAttributes & ~FILE_ATTRIBUTE_READONLY) | (attributes & FILE_ATTRIBUTE_READONLY);
    if (wanted == (current & kSettableAttributes)) return TRUE;
    return ::SetFileAttributesW(place.wide.c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted);
}

bool DirectoryBelow::WritableByOthers(LPCSTR path, std::string& writable) {
    writable.clear();
    std::vector<std::string> names;
    if (!impl_->Names(path, names, false)) return false;
    if (OthersCanWrite(impl_->top.Get())) {
        writable = impl_->root;
        return true;
    }
    Chain chain;
    chain.windows = impl_->root;
    chain.wide = impl_->rootWide;
    for (const std::string& name : names) {
        if (!impl_->Descend(chain, name, false, nullptr, nullptr))
            return false;  // a missing name ends the directories on the way
        if (OthersCanWrite(chain.held.back().Get())) {
            writable = chain.windows;
            return true;
        }
    }
    return false;
}

namespace {

bool FindWritable(HANDLE directory, const std::wstring& wide, const std::string& windows, std::size_t& budget,
                  std::string& writable) {
    if (OthersCanWrite(directory)) {
        writable = windows;
        return true;
    }
    std::vector<std::wstring> children;
    WIN32_FIND_DATAW found{};
    HANDLE find =
        ::FindFirstFileExW((wide + L"\\*").c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (find == INVALID_HANDLE_VALUE) return false;
    do {
        const std::wstring name = found.cFileName;
        if (name != L"." && name != L".." && IsRealDirectory(found.dwFileAttributes)) children.push_back(name);
    } while (::FindNextFileW(find, &found));
    ::FindClose(find);
    for (const std::wstring& name : children) {
        if (budget == 0) return false;
        const std::wstring path = wide + L'\\' + name;
        OwnedHandle child = HoldDirectory(path);
        if (!child.IsValid() || !IsRealDirectory(OpenedAttributes(child.Get(), path)))
            continue;  // a reparse point swapped in: nothing is written through it
        --budget;
        if (FindWritable(child.Get(), path, windows + '\\' + Cp1252FromWideLossy(name.c_str()), budget, writable))
            return true;
    }
    return false;
}

}  // namespace

bool DirectoryBelow::WritableByOthersBelow(std::string& writable, std::size_t mostDirectories) {
    writable.clear();
    std::size_t budget = mostDirectories;
    return IsOpen() && FindWritable(impl_->top.Get(), impl_->rootWide, impl_->root, budget, writable);
}

bool DirectoryBelow::StillInPlace() {
    if (!IsOpen()) return false;
    std::vector<std::pair<std::vector<std::string>, Identity>> opened;
    {
        std::lock_guard lock(impl_->mutex);
        for (const auto& entry : impl_->opened) opened.push_back(entry.second);
    }
    for (const auto& [names, identity] : opened) {
        Chain chain;
        chain.windows = impl_->root;
        chain.wide = impl_->rootWide;
        for (const std::string& name : names)
            if (!impl_->Descend(chain, name, false, nullptr, nullptr))
                return false;  // a reparse point there now, or nothing
        if (!(IdentityOf(chain.held.back().Get()) == identity))
            return Fail(ERROR_PATH_NOT_FOUND);  // another directory in its place: what was written there is elsewhere
    }
    return true;
}

BOOL DirectoryBelow::ReplaceFiles(FILE_MOVE* moves, std::size_t count, const FILE_MOVE_CALLBACKS& callbacks) {
    if (count == 0) return TRUE;
    if (moves == nullptr || !IsOpen()) return Fail(moves == nullptr ? ERROR_INVALID_PARAMETER : ERROR_PATH_NOT_FOUND);
    // Every source's and target's directory held before the first move, each one once: a
    // reparse point on the way to any of them moves nothing at all. A path not below the
    // root, or below a missing directory, fails its own move only.
    std::unordered_map<std::string, Chain> held;
    std::vector<std::string> paths(2 * count);
    std::vector<FILE_MOVE> rewritten(moves, moves + count);
    for (std::size_t i = 0; i < count; ++i) {
        for (int side = 0; side < 2; ++side) {
            std::string& out = paths[2 * i + side];
            std::vector<std::string> names;
            if (!impl_->Names(side == 0 ? moves[i].from : moves[i].to, names, true))
                continue;  // an empty path: refused by the move itself
            std::string key;
            for (std::size_t n = 0; n + 1 < names.size(); ++n) key += Folded(names[n]) + '\\';
            auto found = held.find(key);
            if (found == held.end()) {
                Chain chain;
                if (!impl_->Walk(names, names.size() - 1, chain)) {
                    if (GetLastError() != ERROR_CANT_RESOLVE_FILENAME) continue;
                    for (std::size_t j = 0; j < count; ++j) moves[j].error = ERROR_CANT_RESOLVE_FILENAME;
                    return Fail(ERROR_CANT_RESOLVE_FILENAME);
                }
                found = held.emplace(key, std::move(chain)).first;
            }
            out = Cp1252FromWideLossy(found->second.wide.c_str()) + '\\' + names.back();
        }
        rewritten[i].from = paths[2 * i].c_str();
        rewritten[i].to = paths[2 * i + 1].c_str();
    }
    const BOOL done = ReplaceFilesA(rewritten.data(), count, callbacks);
    for (std::size_t i = 0; i < count; ++i) moves[i].error = rewritten[i].error;
    return done;
}

}  // namespace win32api
