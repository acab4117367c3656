// EFoldersArray: the folder list of a folder set, on the installation's registry of
// folders (SQLite: marker path, unique key, software code, set, recent-folder rank).
// Snapshots are copies: later changes of the registry do not alter them.
#pragma once

#include "host/folders/CApplications.h"
#include "host/folders/EFolder.h"
#include "platform/Win32.h"
#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

#include <cstdint>

class EFoldersArray {
public:
    using CApplications = ::CApplications;

    // Flags of Items.
    enum _ItemsFlags {
        eItemsExisting = 1,  // only folders whose marker file exists
        eItemsDemo = 2,      // include demonstration folders
    };

    class CEntry {
    public:
        CEntry() = default;
        CEntry(const Chaine& path, std::uint64_t key, const Chaine& software)
            : path_(path), key_(key), software_(software), folder_(path) {}
        const Chaine& Path() const { return path_; }  // marker file
        std::uint64_t Key() const { return key_; }
        const Chaine& Software() const { return software_; }
        EFolder& Folder() { return folder_; }
        const EFolder& Folder() const { return folder_; }

    private:
        Chaine path_;
        std::uint64_t key_ = 0;
        Chaine software_;
        EFolder folder_;
    };

    class CSnapshot {
    public:
        int Size() const { return entries_.GetSize(); }
        const CEntry& operator[](int i) const { return entries_[static_cast<std::size_t>(i)]; }
        CEntry& operator[](int i) { return entries_.ElementAt(static_cast<std::size_t>(i)); }
        void Add(const CEntry& entry) { entries_.Add(entry); }

    private:
        PTableau<CEntry> entries_;
    };

    explicit EFoldersArray(const Chaine& shortName);
    ~EFoldersArray();
    EFoldersArray(const EFoldersArray&) = delete;
    EFoldersArray& operator=(const EFoldersArray&) = delete;

    // The set's folders, in registration order. filter: a software code to keep
    // (case-insensitive), empty for all.
    CSnapshot Items(int flags, const Chaine& filter) const;
    // Every registered folder with that key, in registration order.
    CSnapshot Get(std::uint64_t key) const;
    bool Exist(std::uint64_t key) const;

    // Puts path at the head of the recent-folder list (position -1 or 0) or at the
    // given 0-based position; false when the registry cannot be written.
    bool SetMRU(const Chaine& path, int position);
    PTableau<Chaine> GetMRU() const;  // most recent first

    // Registry upkeep (the installation and EFolder::SetZAVKey use them).
    bool Register(const Chaine& markerPath, std::uint64_t key, const Chaine& software);
    bool Unregister(const Chaine& markerPath);
    bool UpdateKey(const Chaine& markerPath, std::uint64_t key);

    // The applications of the installation.
    CApplications GetApplications() const;
    // Manual-reset Win32 event that a program sets after changing a folder of the set.
    HANDLE GetChangeEvent();

    const Chaine& ShortName() const { return shortName_; }

private:
    Chaine shortName_;
    HANDLE changeEvent_ = nullptr;
};
