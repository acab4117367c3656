// What zav folders shows of a folder's schedule.
#pragma once

#include <string>

class JsonWriter;

// How many days a folder's last backup may be old (its schedule's longest gap, else 7).
int ScheduleAllowedAgeDays(const std::string& id);
// The members "schedule" (its description, or null) and "lastScheduledRun" (the
// outcome of its last run, or null) of the schedule id.
void WriteScheduleMembers(JsonWriter& json, const std::string& id);
