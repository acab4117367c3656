// How old a folder's last backup is, and whether it is overdue against its schedule.
#include "FolderLookup.h"
#include "ScheduleCommand.h"

#include <ctime>

int BackupAgeDays(const Chaine& yyyymmdd) {
    const std::string d = yyyymmdd.Str();
    if (d.size() != 8 || d.find_first_not_of("0123456789") != std::string::npos) return -1;
    std::tm then{};
    then.tm_year = std::stoi(d.substr(0, 4)) - 1900;
    then.tm_mon = std::stoi(d.substr(4, 2)) - 1;
    then.tm_mday = std::stoi(d.substr(6, 2));
    then.tm_hour = 12;  // noon: a change of daylight saving time moves no day
    const std::time_t now = std::time(nullptr);
    std::tm today{};
    localtime_r(&now, &today);
    today.tm_hour = 12;
    today.tm_min = today.tm_sec = 0;
    then.tm_isdst = today.tm_isdst = -1;
    const double seconds = std::difftime(std::mktime(&today), std::mktime(&then));
    return seconds < 0 ? 0 : static_cast<int>((seconds + 43200) / 86400);
}

bool IsBackupOverdue(const FolderEntry& folder) {
    const int age = BackupAgeDays(folder.lastBackup);
    return age < 0 || age > ScheduleAllowedAgeDays(std::to_string(folder.key));
}
