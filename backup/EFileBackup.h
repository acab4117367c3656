// EFileBackup: one file or directory to put in a backup archive.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

class ZAVSR_API EFileBackup {
public:
    EFileBackup() = default;
    EFileBackup(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root);
    EFileBackup(EFileBackup const& other) = default;
    EFileBackup& operator=(EFileBackup const& other) = default;

    void SetValues(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root);
    void SetPathAbs(Chaine const& pathAbs) { PathAbs_ = pathAbs; }
    void SetPathRel(Chaine const& pathRel) { PathRel_ = pathRel; }
    void SetRoot(Chaine const& root) { Root_ = root; }

    Chaine const& PathAbs() const { return PathAbs_; }
    Chaine const& PathRel() const { return PathRel_; }
    Chaine const& Root() const { return Root_; }

    // Same file: absolute paths equal ignoring case.
    bool operator==(EFileBackup const& other) const;
    // Byte order (unsigned, case-sensitive) of the absolute paths.
    bool operator<(EFileBackup const& other) const;
    bool IsValid() const { return !PathAbs_.IsEmpty(); }

private:
    Chaine PathAbs_;
    Chaine PathRel_;
    Chaine Root_;
};
