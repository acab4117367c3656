// Installation: one installation of the host applications on this machine.
//
// An installation is a POSIX directory ROOT holding the settings file ROOT/zav.ini
// (format in docs/installation.md): the drive map, the special directories by
// number, the runtime settings by name, the host's strings, the applications, the
// web addresses and the hosted-operation options. Beside it: the folder registry
// (ROOT/Dossiers.db, SQLite), the folder-operation lock (ROOT/Operation.lck) and
// the per-user data (ROOT/Utilisateurs/<user>/: profile and temporary directory).
//
// The host libraries are process-wide, so a process has one current installation:
// Open() loads one, maps its drives with PathMap and makes it current.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class Installation {
public:
    // One application of the installation (CAppInfos is built from it).
    struct Application {
        Chaine software;   // software code, base of the financial-year directory names ("COMPTA")
        Chaine extension;  // folder-file extension, without dot ("cpt")
        Chaine name;       // application name ("Appli Comptabilité")
    };

    // What a new installation holds. The defaults give a sensible layout:
    // C: -> ROOT/C, 3 = C:\ZAV\Partage (Config, Common below it), 4 = its Config,
    // 10 = Config\Modeles, 6 = C:\ZAV\Dossiers, 21 = C:\ZAV\Sauvegardes; no legacy 1, 2.
    struct Layout {
        std::map<int, Chaine> specialDirs;   // number -> Windows path
        std::map<Chaine, Chaine> settings;   // "App.Name" -> "Appli", ...
        std::map<unsigned, Chaine> strings;  // host strings (57344: application title)
        std::map<int, Chaine> webURLs;       // GetZAVWebURL numbers
        std::vector<Application> applications;
        bool hosted = false;  // EHostedOptions
        bool exempt = false;
        static Layout Default();
    };

    // A new data folder (CreateFolder).
    struct NewFolder {
        Chaine directory;  // Windows path, or a name below special directory 6
        Chaine title;      // marker file title; empty: the directory's last name
        Chaine software = "COMPTA";
        Chaine company = "DURAND";
        std::vector<int> exercises{0, 1};     // directories "<software>.<n>"
        std::map<int, Chaine> exerciseNames;  // empty name: "Exercice <n>"
        Chaine password;                      // empty: not protected (stored hashed only)
        bool demo = false;
        bool registered = true;  // entered in the folder registry
        std::uint64_t key = 0;   // 0: a new unique key
        Chaine description;      // free text kept in the marker
        int databaseFiles = 2;   // extra "*.btr" files in the folder and each exercise
    };

    // Creates ROOT with the layout (directories, settings file, registry, common data)
    // and opens it. False with *error when the directory cannot be written.
    static bool Create(const std::string& root, const Layout& layout, Chaine* error = nullptr);
    // Loads ROOT/zav.ini and makes it the current installation (maps its drives).
    static bool Open(const std::string& root, Chaine* error = nullptr);
    // The current installation, or nullptr when none is open.
    static Installation* Current();
    // Forgets the current installation and resets the drive map.
    static void Close();

    // Creates a data folder: its directory, marker file "<title>.<ext>", "Infos.btr",
    // "EventLog.btr", database files, financial-year directories, and registers it.
    // Returns the marker's Windows path (empty with *error on failure).
    Chaine CreateFolder(const NewFolder& folder, Chaine* error = nullptr);

    // Settings of the loaded file.
    const std::string& Root() const { return root_; }
    std::string SettingsPath() const;       // ROOT/zav.ini
    std::string RegistryPath() const;       // ROOT/Dossiers.db
    std::string OperationLockPath() const;  // ROOT/Operation.lck
    std::string UserDirectory() const;      // ROOT/Utilisateurs/<user> (created 0700)

    Chaine SpecialDir(int id) const;                         // configured Windows path, empty when absent
    void SetSpecialDir(int id, const Chaine& windowsPath);   // empty removes it
    bool GetSetting(const char* name, Chaine& value) const;  // false when absent
    void SetSetting(const char* name, const Chaine& value);
    void RemoveSetting(const char* name);
    bool GetString(unsigned id, Chaine& text) const;
    Chaine WebURL(int number) const;
    void SetWebURL(int number, const Chaine& url);  // empty removes it
    const std::vector<Application>& Applications() const { return applications_; }
    bool Hosted() const { return hosted_; }
    bool Exempt() const { return exempt_; }
    void SetHosted(bool hosted, bool exempt);
    // Writes the settings back to zav.ini.
    bool Save(Chaine* error = nullptr) const;

    // The POSIX path of a Windows path of this installation (PathMap), empty on failure.
    static std::string ToPosix(const Chaine& windowsPath);
    static Chaine ToWindows(const std::string& posixPath);

private:
    bool load(Chaine* error);
    void applyDrives() const;
    std::string root_;
    std::map<char, std::string> drives_;  // letter -> POSIX directory (relative to ROOT or absolute)
    std::map<int, Chaine> specialDirs_;
    std::map<std::string, Chaine> settings_;           // keys folded to upper case for lookup
    std::map<std::string, std::string> settingNames_;  // folded -> name as written
    std::map<unsigned, Chaine> strings_;
    std::map<int, Chaine> webURLs_;
    std::vector<Application> applications_;
    bool hosted_ = false;
    bool exempt_ = false;
};
