#include "host/folders/EFoldersArray.h"

#include "host/folders/FolderRegistry.h"
#include "host/installation/Installation.h"
#include "platform/HostFiles.h"

namespace {

constexpr std::size_t kMaxRecent = 16;

// The set clause: an empty set name stands for every set.
const char* const kInSet = "(?1 = '' OR setname = ?1)";

bool markerExists(const Chaine& path) {
    const std::string posix = Installation::ToPosix(path);
    return !posix.empty() && KindOfFile(posix) == FileKind::regular;
}

}  // namespace

EFoldersArray::EFoldersArray(const Chaine& shortName) : shortName_(shortName) {}

EFoldersArray::~EFoldersArray() {
    // The event exists only if GetChangeEvent was called.
    if (changeEvent_) CloseHandle(changeEvent_);
}

EFoldersArray::CSnapshot EFoldersArray::Items(int flags, const Chaine& filter) const {
    CSnapshot snapshot;
    FolderRegistry registry;
    FolderRegistry::Statement q(
        registry, (std::string("SELECT path, zavkey, software, MIN(id) AS first FROM folders WHERE ") + kInSet +
                   " GROUP BY pathkey ORDER BY first")
                      .c_str());
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    while (q.Step()) {
        CEntry entry(Chaine::FromUtf8(q.Text(0)), q.Key(1), Chaine::FromUtf8(q.Text(2)));
        if (!filter.IsEmpty() && !entry.Software().EqualsNoCase(filter)) continue;
        if ((flags & eItemsExisting) && !markerExists(entry.Path())) continue;
        if (!(flags & eItemsDemo) && entry.Folder().IsDemo()) continue;
        snapshot.Add(entry);
    }
    return snapshot;
}

EFoldersArray::CSnapshot EFoldersArray::Get(std::uint64_t key) const {
    CSnapshot snapshot;
    FolderRegistry registry;
    FolderRegistry::Statement q(
        registry, (std::string("SELECT path, zavkey, software, MIN(id) AS first FROM folders WHERE ") + kInSet +
                   " AND zavkey = ?2 GROUP BY pathkey ORDER BY first")
                      .c_str());
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    q.Bind(2, key);
    while (q.Step()) snapshot.Add(CEntry(Chaine::FromUtf8(q.Text(0)), q.Key(1), Chaine::FromUtf8(q.Text(2))));
    return snapshot;
}

bool EFoldersArray::Exist(std::uint64_t key) const {
    FolderRegistry registry;
    FolderRegistry::Statement q(
        registry, (std::string("SELECT 1 FROM folders WHERE ") + kInSet + " AND zavkey = ?2 LIMIT 1").c_str());
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    q.Bind(2, key);
    return q.Step();
}

bool EFoldersArray::Register(const Chaine& markerPath, std::uint64_t key, const Chaine& software) {
    FolderRegistry registry;
    FolderRegistry::Statement q(
        registry,
        "INSERT INTO folders(path, pathkey, zavkey, software, setname) VALUES(?1, ?2, ?3, ?4, ?5)"
        " ON CONFLICT(setname, pathkey) DO UPDATE SET path = excluded.path,"
        " zavkey = excluded.zavkey, software = excluded.software");
    q.Bind(1, markerPath.ToUtf8());
    q.Bind(2, FolderRegistry::PathKey(markerPath));
    q.Bind(3, key);
    q.Bind(4, software.ToUtf8());
    q.Bind(5, FolderRegistry::SetKey(shortName_));
    return q.Run();
}

bool EFoldersArray::Unregister(const Chaine& markerPath) {
    FolderRegistry registry;
    // With an empty short name this removes the folder from every set, not just one.
    FolderRegistry::Statement q(registry,
                                (std::string("DELETE FROM folders WHERE ") + kInSet + " AND pathkey = ?2").c_str());
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    q.Bind(2, FolderRegistry::PathKey(markerPath));
    return q.Run();
}

bool EFoldersArray::UpdateKey(const Chaine& markerPath, std::uint64_t key) {
    FolderRegistry registry;
    FolderRegistry::Statement q(
        registry, (std::string("UPDATE folders SET zavkey = ?3 WHERE ") + kInSet + " AND pathkey = ?2").c_str());
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    q.Bind(2, FolderRegistry::PathKey(markerPath));
    q.Bind(3, key);
    return q.Run();
}

PTableau<Chaine> EFoldersArray::GetMRU() const {
    PTableau<Chaine> recent;
    FolderRegistry registry;
    // Compares the set name exactly: here an empty name is a list of its own, not the union of all
    // sets.
    FolderRegistry::Statement q(registry, "SELECT path FROM mru WHERE setname = ?1 ORDER BY stamp DESC");
    q.Bind(1, FolderRegistry::SetKey(shortName_));
    while (q.Step()) recent.Add(Chaine::FromUtf8(q.Text(0)));
    return recent;
}

bool EFoldersArray::SetMRU(const Chaine& path, int position) {
    if (path.IsEmpty()) return false;
    std::vector<Chaine> recent;
    for (const Chaine& p : GetMRU())
        if (!p.EqualsNoCase(path)) recent.push_back(p);
    const std::size_t at = position < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(position), recent.size());
    recent.insert(recent.begin() + static_cast<std::ptrdiff_t>(at), path);
    if (recent.size() > kMaxRecent) recent.resize(kMaxRecent);

    FolderRegistry registry;
    if (!registry.Exec("BEGIN IMMEDIATE")) return false;
    const std::string set = FolderRegistry::SetKey(shortName_);
    FolderRegistry::Statement clear(registry, "DELETE FROM mru WHERE setname = ?1");
    clear.Bind(1, set);
    bool ok = clear.Run();
    for (std::size_t i = 0; ok && i < recent.size(); ++i) {
        FolderRegistry::Statement add(registry,
                                      "INSERT INTO mru(setname, pathkey, path, stamp) VALUES(?1, ?2, ?3, ?4)");
        add.Bind(1, set);
        add.Bind(2, FolderRegistry::PathKey(recent[i]));
        add.Bind(3, recent[i].ToUtf8());
        add.Bind(4, static_cast<std::uint64_t>(recent.size() - i));
        ok = add.Run();
    }
    registry.Exec(ok ? "COMMIT" : "ROLLBACK");
    return ok;
}

CApplications EFoldersArray::GetApplications() const {
    CApplications apps;
    if (const Installation* inst = Installation::Current())
        for (const Installation::Application& a : inst->Applications())
            apps.Add(CAppInfos(a.software, a.extension, a.name));
    return apps;
}

HANDLE EFoldersArray::GetChangeEvent() {
    // Created on first use, unnamed and not signalled. This object owns the handle and closes it,
    // so callers must not.
    if (!changeEvent_) changeEvent_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    return changeEvent_;
}
