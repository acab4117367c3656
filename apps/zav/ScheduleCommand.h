// What zav folders shows of a folder's schedule.
#pragma once

#include "runtime/Chaine.h"

#include <string>

class JsonWriter;
struct FolderEntry;

// Whole days from a "YYYYMMDD" date to today (local dates); -1 when there is none.
int BackupAgeDays(const Chaine& yyyymmdd);
// The folder's last backup is older than its schedule allows (7 days without one),
// or there is none.
bool IsBackupOverdue(const FolderEntry& folder);

// How many days a folder's last backup may be old (its schedule's longest gap, else 7).
int ScheduleAllowedAgeDays(const std::string& id);
// The members "schedule" (its description, or null) and "lastScheduledRun" (the
// outcome of its last run, or null) of the schedule id.
void WriteScheduleMembers(JsonWriter& json, const std::string& id);
