// EFolder: the handle on one data folder, built from the path of its marker file
// (the folder's description file, "<title>.<ext>" where ext is the application's
// folder-file extension). The marker is a small text file (docs/installation.md):
// company name, software code, unique key, financial years, password hash,
// last backup date, demonstration flag.
//
// Reads are lazy: the first getter reads the marker; ReadInfos reads it again.
// A failed read keeps a database status (GetStatus) as the host's engine would.
#pragma once

#include "runtime/Chaine.h"

#include <cstdint>
#include <map>

class CCryptPassword;

class EFolder {
public:
    // Database statuses kept after a failure.
    enum _Status {
        eStatusOK = 0,
        eStatusIOError = 2,  // the file cannot be read or written
        eStatusFileNotFound = 12,
        eStatusNotAFolder = 30,           // the file is not a folder marker
        eStatusEngineNotLoaded = 1021,    // the database engine cannot be reached
        eStatusEngineUnavailable = 3012,  // the database engine is not available locally
    };

    EFolder() = default;
    explicit EFolder(char const* path);

    // Reads the marker again; 0 on success, else the status.
    int ReadInfos();
    // Each returns non-zero on success; on failure the text is left empty.
    int GetRaisonSociale(Chaine& company);
    int GetSoftware(Chaine& software);
    // Number of the last financial year of software (case-insensitive; an empty or
    // null code means the folder's own); -1 when there is none or on failure.
    int GetLastExercice(char const* software);
    int GetExerciceName(Chaine& name, int number);
    // The marker file's path as given; the folder's directory.
    Chaine GetIniPath() const { return path_; }
    int GetFolderDirPath(Chaine& directory) const;
    // Fills the password holder (empty holder when the folder is not protected).
    int GetPassword(CCryptPassword& password);
    // The folder's unique key (0 on failure); SetZAVKey writes it to the marker and
    // to the folder registry. Non-zero on success.
    std::uint64_t GetZAVKey();
    int SetZAVKey(std::uint64_t key);
    // Stamps today (local date, "YYYYMMDD") as the last backup; non-zero on success.
    int SetLastBackupDate();
    int GetLastBackupDate(Chaine& yyyymmdd);
    int IsDemo();
    // Free description text of the folder.
    int GetDescription(Chaine& text);

    // Status of the last database operation (eStatusOK after a success).
    int GetStatus() const { return status_; }

    // Simulates an unreachable database engine for every folder of the process
    // (0 restores normal work); for tests of the callers' status handling.
    static void SetEngineFailure(int status);

private:
    bool ensureRead();
    bool readMarker();
    bool writeMarker();
    Chaine path_;
    bool read_ = false;
    int status_ = eStatusOK;
    Chaine company_;
    Chaine software_;
    Chaine description_;
    Chaine passwordHash_;
    Chaine lastBackup_;
    std::uint64_t key_ = 0;
    bool demo_ = false;
    std::map<int, Chaine> exercices_;
};
