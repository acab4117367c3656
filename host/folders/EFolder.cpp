#include "host/folders/EFolder.h"

#include "host/folders/EDynFolders.h"
#include "host/folders/FolderMarker.h"
#include "host/installation/Installation.h"
#include "host/utility/CCryptPassword.h"

#include <atomic>
#include <ctime>

namespace {

// Atomic because folder objects on different threads may read it while it is set; 0 means no
// failure.
std::atomic<int> g_engineFailure{0};

std::string markerPosix(const Chaine& path) { return Installation::ToPosix(path); }

}  // namespace

EFolder::EFolder(char const* path) : path_(path) {}

void EFolder::SetEngineFailure(int status) { g_engineFailure = status; }

bool EFolder::readMarker() {
    read_ = false;
    if (const int failure = g_engineFailure.load()) {
        status_ = failure;
        return false;
    }
    const std::string posix = markerPosix(path_);
    if (posix.empty()) {
        status_ = eStatusFileNotFound;
        return false;
    }
    FolderMarker m;
    switch (m.Read(posix)) {
    case FolderMarker::eReadOK: break;
    case FolderMarker::eReadMissing: status_ = eStatusFileNotFound; return false;
    case FolderMarker::eReadNotAMarker: status_ = eStatusNotAFolder; return false;
    default: status_ = eStatusIOError; return false;
    }
    company_ = m.company;
    software_ = m.software;
    description_ = m.description;
    passwordHash_ = m.passwordHash;
    lastBackup_ = m.lastBackup;
    key_ = m.key;
    demo_ = m.demo;
    exercices_ = m.exercices;
    read_ = true;
    status_ = eStatusOK;
    return true;
}

bool EFolder::ensureRead() {
    // Tested before the kept copy, so that a folder already read fails as well.
    if (const int failure = g_engineFailure.load()) {
        status_ = failure;
        return false;
    }
    if (read_) {
        // Clears the status an earlier failed operation may have left, since GetStatus speaks of
        // the last one.
        status_ = eStatusOK;
        return true;
    }
    return readMarker();
}

// Changes go to the file as it is now, so that fields changed by others stay.
bool EFolder::writeMarker() {
    if (const int failure = g_engineFailure.load()) {
        status_ = failure;
        return false;
    }
    const std::string posix = markerPosix(path_);
    FolderMarker m;
    if (posix.empty() || m.Read(posix) != FolderMarker::eReadOK) {
        status_ = eStatusIOError;
        return false;
    }
    // Only the fields that this class can change are carried over; copying the others would put
    // stale values over newer ones in the file.
    m.key = key_;
    m.lastBackup = lastBackup_;
    if (!m.Write(posix)) {
        status_ = eStatusIOError;
        return false;
    }
    status_ = eStatusOK;
    return true;
}

// Each failure path of readMarker sets a non-zero status, so 0 can only mean success.
int EFolder::ReadInfos() { return readMarker() ? 0 : status_; }

int EFolder::GetRaisonSociale(Chaine& company) {
    company.Empty();
    if (!ensureRead()) return 0;
    company = company_;
    return 1;
}

int EFolder::GetSoftware(Chaine& software) {
    software.Empty();
    if (!ensureRead()) return 0;
    software = software_;
    return 1;
}

int EFolder::GetLastExercice(char const* software) {
    if (!ensureRead() || exercices_.empty()) return -1;
    if (software && *software && !software_.EqualsNoCase(software)) return -1;
    // The map is ordered by number, so its last key is the highest: years 1, 2 and 5 give 5.
    return exercices_.rbegin()->first;
}

int EFolder::GetExerciceName(Chaine& name, int number) {
    name.Empty();
    if (!ensureRead()) return 0;
    auto it = exercices_.find(number);
    // An unknown number answers 0 while the status stays eStatusOK, as the read itself succeeded.
    if (it == exercices_.end()) return 0;
    name = it->second;
    return 1;
}

// Works on the path alone, so it needs no readable marker and leaves the status as it was.
int EFolder::GetFolderDirPath(Chaine& directory) const {
    directory = path_.GetDirectory();
    return directory.IsEmpty() ? 0 : 1;
}

int EFolder::GetPassword(CCryptPassword& password) {
    password.Clear();
    if (!ensureRead()) return 0;
    if (passwordHash_.IsEmpty()) return 1;
    if (!password.SetEncoded(passwordHash_)) {
        // A damaged hash must not read as "no password": the folder stays closed.
        status_ = eStatusIOError;
        return 0;
    }
    return 1;
}

// 0 can also come from a marker without a key; GetStatus tells that from a failure.
std::uint64_t EFolder::GetZAVKey() { return ensureRead() ? key_ : 0; }

int EFolder::SetZAVKey(std::uint64_t key) {
    if (!ensureRead()) return 0;
    // Kept so that a failed write puts the object back in step with the file.
    const std::uint64_t old = key_;
    key_ = key;
    if (!writeMarker()) {
        key_ = old;
        return 0;
    }
    // Done only once the marker holds the key. The set with an empty short name covers every set,
    // so the folder's key changes wherever it is registered.
    EDynFolders::Default(Chaine()).UpdateKey(path_, key);
    return 1;
}

int EFolder::SetLastBackupDate() {
    if (!ensureRead()) return 0;
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    lastBackup_ = Chaine::Format("%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return writeMarker() ? 1 : 0;
}

int EFolder::GetLastBackupDate(Chaine& yyyymmdd) {
    yyyymmdd.Empty();
    if (!ensureRead()) return 0;
    yyyymmdd = lastBackup_;
    return 1;
}

// A folder that cannot be read answers 0, just like an ordinary one.
int EFolder::IsDemo() { return ensureRead() && demo_ ? 1 : 0; }

int EFolder::GetDescription(Chaine& text) {
    text.Empty();
    if (!ensureRead()) return 0;
    text = description_;
    return 1;
}
