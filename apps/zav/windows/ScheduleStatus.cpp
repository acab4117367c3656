// Schedules are systemd or cron units, not made on Windows: every folder has none, and
// is overdue after the default week.
#include "JsonWriter.h"
#include "ScheduleCommand.h"

int ScheduleAllowedAgeDays(const std::string&) { return 7; }

void WriteScheduleMembers(JsonWriter& json, const std::string&) {
    json.Key("schedule").Null();
    json.Key("lastScheduledRun").Null();
}
