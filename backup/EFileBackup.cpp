/*
 * Holds the three paths of one backup entry and compares entries by absolute path alone.
 */
#include "backup/EFileBackup.h"

EFileBackup::EFileBackup(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root)
    : PathAbs_(pathAbs), PathRel_(pathRel), Root_(root) {}

void EFileBackup::SetValues(Chaine const& pathAbs, Chaine const& pathRel, Chaine const& root) {
    PathAbs_ = pathAbs;
    PathRel_ = pathRel;
    Root_ = root;
}

bool EFileBackup::operator==(EFileBackup const& other) const { return PathAbs_.CompareNoCase(other.PathAbs_) == 0; }

// Paths differing only in case are equal under == yet still ordered here.
bool EFileBackup::operator<(EFileBackup const& other) const { return PathAbs_.Compare(other.PathAbs_) < 0; }
