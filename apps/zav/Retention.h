// Retention: which backups of a folder (or complete backups) a policy keeps, and
// the removal of the others. Only backups attributed for certain are ever removed;
// the newest sound one is always kept, whatever the policy.
#pragma once

#include "BackupCatalog.h"

#include <functional>
#include <string>
#include <vector>

struct RetentionPolicy {
    int keepLast = 0;     // the N newest
    int keepDaily = 0;    // the newest of each of the D latest days that have one
    int keepWeekly = 0;   // ... of each of the W latest weeks (ISO weeks)
    int keepMonthly = 0;  // ... of each of the M latest months
};

namespace Retention {

enum Reason { kRemoved, kPolicy, kNewestSound, kUncertain, kNoSoundBackup };

struct Decision {
    CatalogedBackup backup;
    Reason reason = kRemoved;
    bool removed = false;  // the file is gone (false with dryRun)
    std::string error;     // why a removal failed
};

// For backups newest first: the reason each is kept, or kRemoved. newestSound is the
// index of the newest sound backup (-1 when none).
std::vector<Reason> Decide(const std::vector<CatalogedBackup>& backups, const RetentionPolicy& policy, int newestSound);

// Lists the target's backups in directory, decides, and (unless dryRun) removes those
// the policy does not keep, through the directory itself (never a link, never a file
// that was replaced since it was listed). False with error when the directory cannot be
// listed or a removal failed.
bool Prune(const std::string& directory, const CatalogTarget& target, const std::string& password,
           const RetentionPolicy& policy, bool dryRun, std::vector<Decision>& decisions, std::string& error);

// Decides for listed backups (newest first) and, unless dryRun, removes those the
// policy does not keep with remove; isSound finds the newest sound backup.
using SoundCheck = std::function<bool(const CatalogedBackup&)>;
using Remover = std::function<bool(const CatalogedBackup&, std::string& error)>;
bool PruneListed(const std::vector<CatalogedBackup>& backups, const RetentionPolicy& policy, bool dryRun,
                 const SoundCheck& isSound, const Remover& remove, std::vector<Decision>& decisions,
                 std::string& error);

// The French text of a reason ("conservée : la plus récente saine", ...).
std::string ReasonText(Reason reason);

}  // namespace Retention
