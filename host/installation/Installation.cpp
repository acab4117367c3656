/*
 * Keeps one current installation for the process, loaded from the settings file in its root
 * directory, and creates installations and folders on disk. Open loads the settings into a new
 * object, maps the drives and puts the object in the shared slot, from which Current hands out a
 * plain pointer. Create writes the files first and then goes through Open, because Windows paths
 * can be converted only once the drives are mapped. Changes made through the setters stay in
 * memory until Save.
 */
#include "host/installation/Installation.h"

#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/FolderMarker.h"
#include "host/installation/IniFile.h"
#include "host/utility/CCryptPassword.h"
#include "host/utility/CZAVKey.h"
#include "platform/HostFiles.h"
#include "platform/PathMap.h"
#include "runtime/FoldedKey.h"

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sqlite3.h>

namespace fs = std::filesystem;

namespace {

const char* const kSettingsFile = "zav.ini";
const char* const kRegistryFile = "Dossiers.db";
const char* const kLockFile = "Operation.lck";

// Guards the slot and the drive mapping that goes with it. A local static is built on first use,
// so it is ready even for calls made during static initialisation.
std::mutex& currentMutex() {
    static std::mutex m;
    return m;
}
// Owns the current installation. Take currentMutex before touching it.
std::unique_ptr<Installation>& currentSlot() {
    static std::unique_ptr<Installation> current;
    return current;
}

// Key form of a setting name. Both setting maps must be accessed through it, or an entry stored
// under one spelling would not be found.
std::string folded(const char* name) { return FoldedKey(name); }

void setError(Chaine* error, const Chaine& text) {
    if (error) *error = text;
}

// A system path (UTF-8 on every platform) for the standard library.
fs::path fsPath(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string fromFsPath(const fs::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

bool makeDirs(const std::string& posix) {
    std::error_code ec;
    fs::create_directories(fsPath(posix), ec);
    // create_directories also returns false when the directory already exists, so success is
    // judged by what is there afterwards. The error code variants keep failures from throwing.
    return fs::is_directory(fsPath(posix), ec);
}

bool writeBytes(const std::string& posix, const std::string& bytes) {
    std::ofstream out(fsPath(posix), std::ios::binary | std::ios::trunc);
    out << bytes;
    return static_cast<bool>(out);
}

// Content of a database file: a small header and records that compress like real data.
std::string databaseContent(const Chaine& owner, const std::string& name, std::size_t records) {
    std::string bytes = "ZAVBTR01";
    bytes += owner.ToUtf8() + '\0' + name + '\0';
    // The sequence starts from the name alone, so the same arguments always give the same bytes.
    // Unsigned arithmetic wraps around by definition, which this relies on.
    unsigned state = 2166136261u;
    for (char c : name) state = (state ^ static_cast<unsigned char>(c)) * 16777619u;
    for (std::size_t i = 0; i < records; ++i) {
        state = state * 1103515245u + 12345u;
        bytes += "REC" + std::to_string(i) + ";" + name + ";" + std::to_string(state % 100000) + ";";
        // Adds 8 to 31 copies of one letter. A state of 50 gives the number 50 and ten times Y,
        // since 50 % 24 is 2 and 50 % 26 is 24.
        bytes.append(8 + state % 24, static_cast<char>('A' + state % 26));
        bytes += '\n';
    }
    return bytes;
}

// Safe to run on an existing registry, as present tables are kept. A path may occur once in each
// set, and the same path may appear in several sets.
const char* const kRegistrySchema =
    "CREATE TABLE IF NOT EXISTS folders(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " path TEXT NOT NULL, pathkey TEXT NOT NULL, zavkey INTEGER NOT NULL,"
    " software TEXT NOT NULL, setname TEXT NOT NULL, UNIQUE(setname, pathkey));"
    "CREATE TABLE IF NOT EXISTS mru(setname TEXT NOT NULL, pathkey TEXT NOT NULL,"
    " path TEXT NOT NULL, stamp INTEGER NOT NULL, PRIMARY KEY(setname, pathkey));";

bool createRegistry(const std::string& posix) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open_v2(posix.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) == SQLITE_OK &&
              sqlite3_exec(db, kRegistrySchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    // SQLite normally returns a handle even when opening fails, so it is closed in both cases;
    // closing a null handle does nothing.
    sqlite3_close(db);
    return ok;
}

}  // namespace

Installation::Layout Installation::Layout::Default() {
    Layout l;
    // The numbers are used elsewhere: CreateFolder puts relative directories under 6, and
    // XmlSettings looks for its default files in 10. The paths start with C: because that is the
    // one drive Create declares.
    l.specialDirs = {{3, "C:\\ZAV\\Partage"},
                     {4, "C:\\ZAV\\Partage\\Config"},
                     {10, "C:\\ZAV\\Partage\\Config\\Modeles"},
                     {6, "C:\\ZAV\\Dossiers"},
                     {21, "C:\\ZAV\\Sauvegardes"}};
    l.settings = {{"App.Name", "Appli"},
                  {"App.ShortName", "Appli"},
                  {"cdLangID", "1036"},
                  {"App.SocietyName", "Zav Logiciels de Gestion"},
                  {"App.SocietyNameAbrev", "Zav"}};
    l.strings = {{57344u, "Appli Gestion"}};
    l.webURLs = {{11, "https://sauvegarde.zav.example/"}};
    l.applications = {{"COMPTA", "cpt", Chaine::FromUtf8("Appli Comptabilité")},
                      {"GESCOM", "gco", "Appli Gestion Commerciale"},
                      {"PAIE", "pai", "Appli Paie"}};
    return l;
}

std::string Installation::SettingsPath() const { return root_ + "/" + kSettingsFile; }
std::string Installation::RegistryPath() const { return root_ + "/" + kRegistryFile; }
std::string Installation::OperationLockPath() const { return root_ + "/" + kLockFile; }

// Tries to create the directories on each call, the parent first. The path is returned whatever
// the outcome, so a caller learns of a failure when it uses a file there.
std::string Installation::UserDirectory() const {
    const std::string users = root_ + "/Utilisateurs";
    const std::string dir = users + "/" + CurrentUserName();
    MakeDirectory(users, false);
    MakeDirectory(dir, true);
    return dir;
}

bool Installation::Create(const std::string& root, const Layout& layout, Chaine* error) {
    if (!makeDirs(root) || !makeDirs(root + "/C")) {
        setError(error, Chaine::FromUtf8("Impossible de créer le répertoire de l'installation ") + Chaine(root));
        return false;
    }
    IniFile ini;
    // Stored relative to the root, so load turns it into the C directory of wherever the
    // installation lies.
    ini.Set("Lecteurs", "C", "C");
    for (const auto& [id, path] : layout.specialDirs) ini.Set("Repertoires", std::to_string(id).c_str(), path);
    for (const auto& [name, value] : layout.settings) ini.Set("Parametres", name, value);
    for (const auto& [id, text] : layout.strings) ini.Set("Chaines", std::to_string(id).c_str(), text);
    // The numbers only keep the keys distinct; load takes the applications in file order and
    // ignores them.
    int n = 1;
    for (const Application& app : layout.applications)
        ini.Set("Applications", std::to_string(n++).c_str(), app.software + "|" + app.extension + "|" + app.name);
    for (const auto& [id, url] : layout.webURLs) ini.Set("Web", std::to_string(id).c_str(), url);
    ini.Set("Hebergement", "Heberge", layout.hosted ? "1" : "0");
    ini.Set("Hebergement", "Exempte", layout.exempt ? "1" : "0");
    if (!ini.Save(root + "/" + kSettingsFile) || !createRegistry(root + "/" + kRegistryFile)) {
        setError(error, Chaine::FromUtf8("Impossible d'écrire les paramètres de l'installation ") + Chaine(root));
        return false;
    }
    // Must come before any ToPosix below, which would otherwise use the drives of the installation
    // opened before. The state is read back from the file just written, not taken from the layout.
    if (!Open(root, error)) return false;

    // The special directories, and some configuration and common data in them.
    Installation* inst = Current();
    for (const auto& [id, path] : layout.specialDirs) makeDirs(ToPosix(path));
    const Chaine shared = inst->SpecialDir(3);
    if (!shared.IsEmpty()) {
        const std::string s = ToPosix(shared);
        makeDirs(s + "/Config");
        makeDirs(s + "/Common");
        writeBytes(s + "/Config/Utilisateurs.btr", databaseContent("Config", "Utilisateurs", 40));
        writeBytes(s + "/Config/Parametres.btr", databaseContent("Config", "Parametres", 20));
        writeBytes(s + "/Common/Banques.btr", databaseContent("Common", "Banques", 60));
        writeBytes(s + "/Common/Communes.btr", databaseContent("Common", "Communes", 80));
    }
    const Chaine models = inst->SpecialDir(10);
    if (!models.IsEmpty()) writeBytes(ToPosix(models) + "/Standard.ewg", databaseContent("Modeles", "Standard", 10));
    return true;
}

bool Installation::Open(const std::string& root, Chaine* error) {
    auto inst = std::make_unique<Installation>();
    std::error_code ec;
    // An absolute root does not move with the working directory. Normalising keeps a final slash,
    // so "/srv/x/../zav/" becomes "/srv/zav/" and the loop then removes the slash; Save's prefix
    // test expects a root without it.
    inst->root_ = fromFsPath(fs::absolute(fsPath(root), ec).lexically_normal());
    while (inst->root_.size() > 1 && inst->root_.back() == '/') inst->root_.pop_back();
    // Loading comes before the lock and the drive change, so a failure leaves the current
    // installation and its mapping as they were.
    if (!inst->load(error)) return false;
    std::lock_guard<std::mutex> guard(currentMutex());
    inst->applyDrives();
    // Destroys the previous installation, so pointers obtained from Current before this point must
    // no longer be used.
    currentSlot() = std::move(inst);
    return true;
}

// Null when nothing is open. The lock covers only the reading of the pointer; the object stays
// owned by the slot and lasts until the next successful Open or Close.
Installation* Installation::Current() {
    std::lock_guard<std::mutex> guard(currentMutex());
    return currentSlot().get();
}

// Saves nothing: changes not written with Save are lost. The mapping is cleared too, so paths no
// longer lead into the closed installation.
void Installation::Close() {
    std::lock_guard<std::mutex> guard(currentMutex());
    currentSlot().reset();
    PathMap::ClearDrives();
    PathMap::SetUncRoot("");
}

// Expects a freshly made object, as Open provides: apart from the drives, the containers are added
// to without being cleared. Malformed lines are skipped rather than failing the load.
bool Installation::load(Chaine* error) {
    IniFile ini;
    if (!ini.Load(SettingsPath())) {
        setError(error, Chaine::FromUtf8("Fichier de paramètres introuvable : ") + Chaine(SettingsPath()));
        return false;
    }
    drives_.clear();
    for (const auto& [letter, dir] : ini.Entries("Lecteurs")) {
        if (letter.Length() != 1 || dir.IsEmpty()) continue;
        const std::string d = dir.ToUtf8();
        // With the root "/srv/zav", the line "c=C" gives drive C the directory "/srv/zav/C", while
        // a value starting with a slash is kept as it is. The cast matters because toupper is
        // undefined for negative characters.
        drives_[static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])))] =
            d[0] == '/' ? d : root_ + "/" + d;
    }
    for (const auto& [id, path] : ini.Entries("Repertoires"))
        if (!path.IsEmpty()) specialDirs_[std::atoi(id)] = Chaine(path).RemoveTrailingSeparators();
    for (const auto& [name, value] : ini.Entries("Parametres")) {
        // The value is stored under the folded name, and the spelling from the file is kept beside
        // it for Save.
        settings_[folded(name)] = value;
        settingNames_[folded(name)] = name.Str();
    }
    for (const auto& [id, text] : ini.Entries("Chaines"))
        strings_[static_cast<unsigned>(std::strtoul(id, nullptr, 10))] = text;
    for (const auto& [id, url] : ini.Entries("Web")) webURLs_[std::atoi(id)] = url;
    for (const auto& [id, line] : ini.Entries("Applications")) {
        // Splits at the first two bars, so only the name may contain one. In "GESCOM|gco|Appli"
        // they are at 6 and 10, which gives "GESCOM", "gco" and the rest; with fewer than two the
        // line is skipped.
        const int a = line.Find('|');
        const int b = a < 0 ? -1 : line.Find('|', static_cast<std::size_t>(a) + 1);
        if (b < 0) continue;
        Application app{line.Left(a), line.Mid(a + 1, b - a - 1), line.Mid(b + 1)};
        app.software.Trim();
        app.extension.Trim();
        // CreateFolder builds file names from both texts, so an application lacking either is
        // dropped.
        if (!app.software.IsEmpty() && !app.extension.IsEmpty()) applications_.push_back(app);
    }
    // Only the exact text "1" means yes; a missing entry counts as no.
    hosted_ = ini.Get("Hebergement", "Heberge", "0") == "1";
    exempt_ = ini.Get("Hebergement", "Exempte", "0") == "1";
    // A missing registry is created empty, and an existing one is not touched. The installation
    // loads even if this fails.
    if (!fs::exists(fsPath(RegistryPath()))) createRegistry(RegistryPath());
    return true;
}

void Installation::applyDrives() const {
    // Cleared first, so that no drive of an earlier installation remains mapped.
    PathMap::ClearDrives();
    for (const auto& [letter, dir] : drives_) PathMap::SetDrive(letter, dir);
    PathMap::SetUncRoot(root_ + "/UNC");
}

// Builds the file anew from memory, so sections or entries that load does not keep are not written
// back.
bool Installation::Save(Chaine* error) const {
    IniFile ini;
    for (const auto& [letter, dir] : drives_) {
        const std::string prefix = root_ + "/";
        // Reverses what load does: with the root "/srv/zav", "/srv/zav/C" is written as "C". The
        // slash at the end of the prefix keeps "/srv/zav2/C" from matching, so that one stays
        // absolute.
        const std::string shown = dir.compare(0, prefix.size(), prefix) == 0 ? dir.substr(prefix.size()) : dir;
        ini.Set("Lecteurs", std::string(1, letter).c_str(), Chaine(shown));
    }
    for (const auto& [id, path] : specialDirs_) ini.Set("Repertoires", std::to_string(id).c_str(), path);
    // at() throws when a key has no spelling, so both setting maps must always hold the same keys.
    for (const auto& [key, value] : settings_) ini.Set("Parametres", settingNames_.at(key).c_str(), value);
    for (const auto& [id, text] : strings_) ini.Set("Chaines", std::to_string(id).c_str(), text);
    int n = 1;
    for (const Application& app : applications_)
        ini.Set("Applications", std::to_string(n++).c_str(), app.software + "|" + app.extension + "|" + app.name);
    for (const auto& [id, url] : webURLs_) ini.Set("Web", std::to_string(id).c_str(), url);
    ini.Set("Hebergement", "Heberge", hosted_ ? "1" : "0");
    ini.Set("Hebergement", "Exempte", exempt_ ? "1" : "0");
    if (ini.Save(SettingsPath())) return true;
    setError(error, Chaine::FromUtf8("Impossible d'écrire ") + Chaine(SettingsPath()));
    return false;
}

Chaine Installation::SpecialDir(int id) const {
    auto it = specialDirs_.find(id);
    return it == specialDirs_.end() ? Chaine() : it->second;
}

// An empty path removes the entry, so SpecialDir then answers as for an unknown number. Trailing
// separators are removed here as in load.
void Installation::SetSpecialDir(int id, const Chaine& windowsPath) {
    if (windowsPath.IsEmpty())
        specialDirs_.erase(id);
    else
        specialDirs_[id] = Chaine(windowsPath).RemoveTrailingSeparators();
}

// The result tells an absent setting from an empty one, as the value is empty in both cases.
bool Installation::GetSetting(const char* name, Chaine& value) const {
    auto it = settings_.find(folded(name));
    if (it == settings_.end()) {
        value.Empty();
        return false;
    }
    value = it->second;
    return true;
}

void Installation::SetSetting(const char* name, const Chaine& value) {
    settings_[folded(name)] = value;
    // The spelling used last is the one Save writes.
    settingNames_[folded(name)] = name;
}

void Installation::RemoveSetting(const char* name) {
    settings_.erase(folded(name));
    settingNames_.erase(folded(name));
}

// Follows the same contract as GetSetting: false and an empty text when the number is unknown.
bool Installation::GetString(unsigned id, Chaine& text) const {
    auto it = strings_.find(id);
    if (it == strings_.end()) {
        text.Empty();
        return false;
    }
    text = it->second;
    return true;
}

Chaine Installation::WebURL(int number) const {
    auto it = webURLs_.find(number);
    return it == webURLs_.end() ? Chaine() : it->second;
}

void Installation::SetWebURL(int number, const Chaine& url) {
    if (url.IsEmpty())
        webURLs_.erase(number);
    else
        webURLs_[number] = url;
}

void Installation::SetHosted(bool hosted, bool exempt) {
    hosted_ = hosted;
    exempt_ = exempt;
}

// Although static, it depends on the drives mapped at the time of the call. An empty result means
// an empty path or one that cannot be mapped, and callers must test for it.
std::string Installation::ToPosix(const Chaine& windowsPath) {
    std::string posix;
    if (windowsPath.IsEmpty() || !PathMap::ToPosix(windowsPath.c_str(), posix)) return {};
    return posix;
}

Chaine Installation::ToWindows(const std::string& posixPath) {
    Chaine windows;
    if (!PathMap::FromPosix(posixPath, windows)) return {};
    return windows;
}

// Works from the marker file to the data files, the event log and finally the registry, so a
// folder is registered only after these steps. A failure returns an empty path but does not remove
// what was already written.
Chaine Installation::CreateFolder(const NewFolder& spec, Chaine* error) {
    const Application* app = nullptr;
    for (const Application& a : applications_)
        if (a.software.EqualsNoCase(spec.software)) app = &a;
    if (!app) {
        setError(error, Chaine("Logiciel inconnu : ") + spec.software);
        return {};
    }
    Chaine dir =
        Chaine::IsAbsolutePath(spec.directory) ? spec.directory : Chaine::JoinPath(SpecialDir(6), spec.directory);
    // Done before the title is derived, since the file name of a path ending in a separator would
    // be empty.
    dir.RemoveTrailingSeparators();
    const Chaine title = spec.title.IsEmpty() ? dir.GetFileName() : spec.title;
    // For the directory "C:\ZAV\Dossiers\ESSAI", no title and the software COMPTA of the default
    // layout, this gives "C:\ZAV\Dossiers\ESSAI\ESSAI.cpt".
    const Chaine marker = Chaine::JoinPath(dir, title + "." + app->extension);
    const std::string dirPosix = ToPosix(dir);
    // Directory creation is the last condition, so nothing is made on disk for an empty title or
    // an unmapped path.
    if (title.IsEmpty() || dirPosix.empty() || !makeDirs(dirPosix)) {
        setError(error, Chaine::FromUtf8("Impossible de créer le dossier ") + dir);
        return {};
    }

    FolderMarker m;
    m.company = spec.company;
    m.software = app->software;
    m.demo = spec.demo;
    m.description = spec.description;
    // A key of 0 in the request means that none was chosen, and one is generated.
    m.key = spec.key ? spec.key : CZAVKey::GenerateUniqueKey(app->extension, title);
    for (int n : spec.exercises) {
        auto named = spec.exerciseNames.find(n);
        // An exercise with a missing or empty name gets a numbered one, such as "Exercice 2".
        m.exercices[n] = named != spec.exerciseNames.end() && !named->second.IsEmpty()
                             ? named->second
                             : Chaine::Format("Exercice %d", n);
    }
    // Without a password the marker's hash is left at its initial value. Otherwise the marker
    // receives the encoded form, not the text itself.
    if (!spec.password.IsEmpty()) {
        CCryptPassword password;
        password.SetPassword(spec.password);
        m.passwordHash = password.Encoded();
    }
    if (!m.Write(ToPosix(marker))) {
        setError(error, Chaine::FromUtf8("Impossible d'écrire ") + marker);
        return {};
    }

    // Files shared by the applications of the directory are created once.
    const std::string infos = dirPosix + "/Infos.btr";
    if (!fs::exists(fsPath(infos))) writeBytes(infos, databaseContent(spec.company, "Infos", 12));
    for (int i = 0; i < spec.databaseFiles; ++i) {
        // The software code in the name keeps applications that share a directory from overwriting
        // each other's files. Successive files hold 200, 250, 300 and more records.
        const std::string name = app->software.Str() + "_Donnees" + std::to_string(i + 1);
        writeBytes(dirPosix + "/" + name + ".btr", databaseContent(spec.company, name, 200 + 50 * i));
    }
    for (int n : spec.exercises) {
        // The suffix is the exercise number: exercise 2 of COMPTA goes into "COMPTA.2", where each
        // Ecritures file holds 300 + 100 * 2 = 500 records.
        const std::string year = dirPosix + "/" + app->software.Str() + "." + std::to_string(n);
        makeDirs(year);
        writeBytes(year + "/Exercice.btr", databaseContent(spec.company, "Exercice" + std::to_string(n), 30));
        for (int i = 0; i < spec.databaseFiles; ++i) {
            const std::string name = "Ecritures" + std::to_string(i + 1);
            writeBytes(year + "/" + name + ".btr", databaseContent(spec.company, name, 300 + 100 * n));
        }
    }
    EEventLog(Chaine::JoinPath(dir, "EventLog.btr"))
        .AddEvent("CRE", Chaine::FromUtf8("Création du dossier ") + spec.company, app->software);

    // An unregistered folder is complete on disk but is not entered in the registry here.
    if (spec.registered) {
        Chaine shortName;
        GetSetting("App.ShortName", shortName);
        if (!EDynFolders::Default(shortName).Register(marker, m.key, app->software)) {
            setError(error, Chaine("Impossible d'inscrire le dossier ") + marker);
            return {};
        }
    }
    return marker;
}
