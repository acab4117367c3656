// CFileDialog: the open and save-as dialogs. Paths are Windows paths (mapped to the
// file system at the edge); the filter is the system's "Text|pattern|...||" form.
#pragma once

#include "classlib/core/CWnd.h"

#include <cstdint>
#include <utility>
#include <vector>

constexpr DWORD OFN_READONLY = 0x1;
constexpr DWORD OFN_OVERWRITEPROMPT = 0x2;
constexpr DWORD OFN_HIDEREADONLY = 0x4;
constexpr DWORD OFN_NOCHANGEDIR = 0x8;
constexpr DWORD OFN_PATHMUSTEXIST = 0x800;
constexpr DWORD OFN_FILEMUSTEXIST = 0x1000;
constexpr DWORD OFN_EXPLORER = 0x80000;

struct OPENFILENAME {
    DWORD Flags = 0;
    LPCTSTR lpstrInitialDir = nullptr;
    LPCTSTR lpstrTitle = nullptr;
};

class CFileDialog {
public:
    CFileDialog(BOOL openFileDialog, LPCTSTR defaultExtension = nullptr, LPCTSTR fileName = nullptr,
                DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR filter = nullptr, CWnd* parent = nullptr,
                DWORD size = 0, BOOL vistaStyle = TRUE);
    virtual ~CFileDialog() = default;

    virtual std::intptr_t DoModal();
    Chaine GetPathName() const { return path_; }
    Chaine GetFileName() const { return path_.GetFileName(); }
    Chaine GetFileExt() const { return path_.GetExtension(); }
    Chaine GetFileTitle() const { return path_.GetFileTitle(); }

    OPENFILENAME m_ofn;

    // "Fichiers (*.zip)|*.zip|Tous (*.*)|*.*||" as (label, patterns) pairs.
    static std::vector<std::pair<Chaine, Chaine>> ParseFilter(const Chaine& filter);
    // The same as the file dialog's name filters: "label (patterns)", each pattern once,
    // "*.*" as "*" (on POSIX a name needs no dot).
    static std::vector<Chaine> NameFilters(const Chaine& filter);

private:
    bool open_;
    Chaine defaultExtension_;
    Chaine fileName_;
    Chaine filter_;
    Chaine path_;
};

// Folder picker: true with path set when the user chose a folder.
bool AfxSelectFolder(Chaine& path, const Chaine& title, CWnd* parent = nullptr);
