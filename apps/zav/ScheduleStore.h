// ScheduleStore: the schedules of an installation and the outcome of their last
// run, kept in ROOT/Planifications/: "<id>.ini" for what a schedule does and
// "<id>.outcome" for how its last run ended (id: the folder's key, or "complete").
// The units and crontab lines carry what a run needs; these files are what
// zav schedule list and zav folders show.
#pragma once

#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct Schedule {
    std::string id;      // the folder's key, or "complete"
    std::string folder;  // the folder's directory (POSIX); empty for the complete backup
    std::string label;   // the company name, or "sauvegarde complète"
    int hour = 0, minute = 0;
    std::vector<int> days;  // 1 (Monday) to 7 (Sunday), ascending; empty: every day
    int keep = 0;           // backups kept after a good run; 0: no pruning
    bool online = false;
    std::string passwordFile;  // absolute path; empty: not encrypted
    std::string outDir;        // absolute path; empty: the installation's backup directory
    bool cron = false;         // in the crontab, else systemd user units
};

struct ScheduleOutcome {
    std::int64_t time = 0;  // when the run ended, seconds since 1970
    std::string result;     // "succès", "avertissements", "échec"
    int status = 0;         // the run's exit status
    std::string message;
    std::string archive;
    std::string notification;  // what became of the notification, when one was due
};

namespace ScheduleStore {

// ROOT/Planifications (created 0700 by Save).
std::string Directory();
// "zav-<16 hex digits of the installation's path>-<id>": unique to the installation.
std::string UnitBase(const std::string& id);

// Writes text into a file made for it (an existing file or link of that name is
// removed first, never written through).
bool WriteNewFile(const std::string& path, const std::string& text, mode_t mode);

bool Save(const Schedule& schedule, std::string& error);
bool Load(const std::string& id, Schedule& schedule);
void Remove(const std::string& id);
std::vector<Schedule> All();

bool SaveOutcome(const std::string& id, const ScheduleOutcome& outcome);
bool LoadOutcome(const std::string& id, ScheduleOutcome& outcome);

// "HH:MM" and "lun,mar" as the command line takes them; false when malformed.
bool ParseTime(const std::string& text, int& hour, int& minute);
bool ParseDays(const std::string& text, std::vector<int>& days);
// "tous les jours à 02:30", "lun, mer à 02:30".
std::string Describe(const Schedule& schedule);
// The longest time, in days, the schedule leaves between two runs (1 when daily).
int LongestGapDays(const Schedule& schedule);

}  // namespace ScheduleStore
