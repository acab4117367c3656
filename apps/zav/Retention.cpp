/*
 * Thins out the backups of a directory by a retention policy and records a Decision for each one
 * listed. Prune lists them and passes PruneListed two callbacks, one testing soundness and one
 * deleting. PruneListed looks for the newest sound backup, has Decide give every backup a Reason,
 * then calls the remover on those left as kRemoved, unless it is a dry run. The list must be
 * ordered newest first, because the counts and the search for a sound backup start from its front.
 * Uncertain backups are kept and use up no place in the policy.
 */
#include "Retention.h"

#include <ctime>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace Retention {

namespace {

// The period a backup falls in, in local time, as strftime writes it.
std::string period(std::int64_t time, const char* format) {
    const std::time_t t = static_cast<std::time_t>(time);
    std::tm parts{};
    localtime_r(&t, &parts);
    char text[32];
    std::strftime(text, sizeof text, format, &parts);
    return text;
}

// Keeps the newest certain backup of each of the latest count periods.
void keepPerPeriod(const std::vector<CatalogedBackup>& backups, int count, const char* format,
                   std::vector<Reason>& reasons) {
    // A period counts even when its newest backup is already kept by another rule. With keepLast
    // 1, keepDaily 2 and backups on Tuesday 18:00, Tuesday 9:00 and Monday 20:00, Tuesday is taken
    // up by the 18:00 one, the 9:00 one stays kRemoved and Monday's becomes kPolicy.
    std::set<std::string> periods;
    for (std::size_t i = 0; i < backups.size() && static_cast<int>(periods.size()) < count; ++i) {
        if (!backups[i].certain) continue;
        if (periods.insert(period(backups[i].time, format)).second && reasons[i] == kRemoved) reasons[i] = kPolicy;
    }
}

// Removes name from the directory open as dirFd when it is still the regular file
// that was listed.
bool removeListed(int dirFd, const CatalogedBackup& backup, std::string& error) {
    struct stat info {};
    // Device and inode must match the listing, so another file put under the same name since then
    // is left alone; a symbolic link is not followed and fails the regular file test.
    if (fstatat(dirFd, backup.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
        info.st_dev != backup.device || info.st_ino != backup.inode) {
        error = "« " + backup.path + " » a changé depuis la lecture : il n'est pas supprimé.";
        return false;
    }
    // The second fstatat must fail: a name that still exists after unlinkat counts as not deleted.
    if (unlinkat(dirFd, backup.name.c_str(), 0) != 0 ||
        fstatat(dirFd, backup.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        error = "« " + backup.path + " » n'a pas pu être supprimé.";
        return false;
    }
    return true;
}

}  // namespace

std::vector<Reason> Decide(const std::vector<CatalogedBackup>& backups, const RetentionPolicy& policy,
                           int newestSound) {
    // All start as kRemoved and the rules below only turn that into a reason to keep.
    std::vector<Reason> reasons(backups.size(), kRemoved);
    int certain = 0;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        // With keepLast 2 and the list certain, uncertain, certain, certain, the first and third
        // are kept by policy; the fourth is left to the period rules.
        if (!backups[i].certain)
            reasons[i] = kUncertain;
        else if (certain++ < policy.keepLast)
            reasons[i] = kPolicy;
    }
    keepPerPeriod(backups, policy.keepDaily, "%Y-%m-%d", reasons);
    // %G is the year the ISO week belongs to: 30 December 2024 gives 2025-01, like 2 January 2025,
    // where %Y would split that week in two.
    keepPerPeriod(backups, policy.keepWeekly, "%G-%V", reasons);
    keepPerPeriod(backups, policy.keepMonthly, "%Y-%m", reasons);
    // Set last so that it replaces kRemoved or kPolicy; -1 means no sound backup was found.
    if (newestSound >= 0 && static_cast<std::size_t>(newestSound) < backups.size())
        reasons[static_cast<std::size_t>(newestSound)] = kNewestSound;
    return reasons;
}

bool PruneListed(const std::vector<CatalogedBackup>& backups, const RetentionPolicy& policy, bool dryRun,
                 const SoundCheck& isSound, const Remover& remove, std::vector<Decision>& decisions,
                 std::string& error) {
    decisions.clear();
    int newestSound = -1;
    // Stops at the first sound one, so older backups are not tested.
    for (std::size_t i = 0; i < backups.size() && newestSound < 0; ++i)
        if (backups[i].certain && isSound(backups[i])) newestSound = static_cast<int>(i);
    // Without a sound backup nothing is removed: the newest good one may be among them.
    const std::vector<Reason> reasons = Decide(backups, policy, newestSound);
    bool allRemoved = true;
    for (std::size_t i = 0; i < backups.size(); ++i) {
        Decision decision;
        decision.backup = backups[i];
        decision.reason = newestSound < 0 && reasons[i] == kRemoved ? kNoSoundBackup : reasons[i];
        if (decision.reason == kRemoved && !dryRun) {
            decision.removed = remove(backups[i], decision.error);
            // A failed removal does not stop the others; error ends up with the last failure,
            // while each decision keeps its own.
            if (!decision.removed) {
                error = decision.error;
                allRemoved = false;
            }
        }
        decisions.push_back(decision);
    }
    return allRemoved;
}

bool Prune(const std::string& directory, const CatalogTarget& target, const std::string& password,
           const RetentionPolicy& policy, bool dryRun, std::vector<Decision>& decisions, std::string& error) {
    decisions.clear();
    std::vector<CatalogedBackup> backups;
    if (!BackupCatalog::List(directory, target, password, backups, error)) return false;
    // Deletions go through this descriptor, so they stay in the same directory even if its path is
    // renamed meanwhile. A failed open is reported when a removal is tried, so a dry run still
    // gives its decisions.
    const int dirFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool pruned = PruneListed(
        backups, policy, dryRun, [&](const CatalogedBackup& b) { return BackupCatalog::IsSound(b.path, password); },
        [&](const CatalogedBackup& b, std::string& why) {
            if (dirFd >= 0) return removeListed(dirFd, b, why);
            why = "Le répertoire « " + directory + " » ne peut pas être ouvert.";
            return false;
        },
        decisions, error);
    if (dirFd >= 0) close(dirFd);
    return pruned;
}

std::string ReasonText(Reason reason) {
    switch (reason) {
    case kPolicy: return "conservée";
    case kNewestSound: return "conservée : la plus récente saine";
    case kUncertain: return "conservée : attribution incertaine (marqueur chiffré ou illisible)";
    case kNoSoundBackup: return "conservée : aucune sauvegarde saine n'a été trouvée";
    case kRemoved: break;
    }
    return "supprimée";
}

}  // namespace Retention
