// ERestoreEngine: the destination's files held during a restore.
#include "restore/ERestoreEngine.h"

#include "host/folders/EDynFolders.h"
#include "host/utility/FileIterator.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/DirectoryBelow.h"
#include "platform/Win32.h"

namespace {

bool HasExtension(Chaine const& path, std::initializer_list<char const*> extensions) {
    Chaine const extension = path.GetExtension();
    for (char const* candidate : extensions)
        if (extension.EqualsNoCase(candidate)) return true;
    return false;
}

// CreateFileA reports failure as INVALID_HANDLE_VALUE, not null, so both are tested.
bool ValidHandle(void* handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }

constexpr int kSafePointStepMs = 25;  // a cancel is answered within this, not after the whole pause

}  // namespace

// Waits milliseconds with a safe point at every step; false once the run is cancelled.
bool ERestoreEngine::PauseUnlessCancelled(int milliseconds) {
    // The cancel test comes before the time test, so even a pause of 0 gets one safe point, and a
    // cancel during the last sleep still counts. For 500 ms: 20 sleeps of 25 ms, 21 safe points.
    for (int waited = 0;; waited += kSafePointStepMs) {
        SafePoint();
        if (GetThreadState() == eThreadCancelled) return false;
        if (waited >= milliseconds) return true;
        Sleep(kSafePointStepMs);
    }
}

bool ERestoreEngine::LockDestinationFiles(Chaine& failedFile) {
    failedFile.Empty();
    while (EDynFolders::IsOneRunning())
        if (!PauseUnlessCancelled(500)) return false;
    ReleaseAllLocks();

    FileIterator lister;
    lister.SetRoot(data->DestinationPath());
    lister.AddNameInclude("*");
    PTableau<Chaine> const files = lister.GetFiles();
    Chaine const dataFolders = data->RestoreType() != 0 ? SpecialZAVPath::Get(6, 0) : Chaine();

    for (Chaine const& file : files) {
        SafePoint();
        if (!dataFolders.IsEmpty() && file.FindNoCase(dataFolders) >= 0) continue;
        if (HasExtension(file, {"old", "lck", "bak", "zip", "new", "bt_", "lst", "jnl"})) continue;
        // Links and special files are never opened (the plan has refused those the run
        // writes): what a link points to is not the destination's.
        DWORD const kind = GetFileAttributesA(file);
        if (kind == INVALID_FILE_ATTRIBUTES || (kind & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) != 0)
            continue;
        HANDLE handle = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < 4; ++attempt) {
            if (attempt > 0 && !PauseUnlessCancelled(500)) {
                ReleaseAllLocks();
                return false;
            }
            DirectoryBelow* const below = BelowFor(file);
            if (below == nullptr) {
                SetLastError(ERROR_PATH_NOT_FOUND);
                break;
            }
            handle = below->CreateFile(file, GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
            if (ValidHandle(handle) || NoteLinkMet(*below)) break;  // a link met stops the run at once
        }
        if (!ValidHandle(handle)) {
            failedFile = file;
            errorCode = static_cast<std::int32_t>(GetLastError());
            DWORD const attributes = GetFileAttributesA(file);
            CSingleLock lock(&stateLock, TRUE);  // a cancel may write it meanwhile
            resultCode = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)
                             ? eResultReadOnly
                             : eResultInUse;
            ReleaseAllLocks();
            return false;
        }
        if (HasExtension(file, {"DIC", "BTR", "EGR", "EWG"}))
            lockedFiles.SetAt(file, handle);
        else
            CloseHandle(handle);
    }
    return true;
}

bool ERestoreEngine::ReleaseLock(Chaine const& path) {
    if (DirectoryBelow* const below = BelowFor(path)) {
        DWORD const attributes = below->GetAttributes(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            below->SetAttributes(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    } else {
        // A path of no run's directory (the caller's own): a link at its end is still refused.
        DWORD const attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
            SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    }
    int const at = lockedFiles.Find(path);
    if (at < 0) return false;
    void* const handle = lockedFiles.ValueAt(static_cast<std::size_t>(at));
    if (ValidHandle(handle)) CloseHandle(handle);
    lockedFiles.RemoveAt(static_cast<std::size_t>(at));
    return true;
}

void ERestoreEngine::ReleaseAllLocks() {
    for (auto const& locked : lockedFiles)
        if (ValidHandle(locked.second)) CloseHandle(locked.second);
    // Emptying the list makes a repeated call harmless: no handle is closed twice.
    lockedFiles.RemoveAll();
}
