// ScheduleUnits: where a schedule lives outside zav. Either a systemd user timer
// and its service ($XDG_CONFIG_HOME/systemd/user, default ~/.config/systemd/user),
// enabled with systemctl --user when a user manager answers, or one line of the
// user's crontab, tagged with the schedule's unit name. Programs are run without a
// shell; nothing of a secret is written, only the path of a password file.
#pragma once

#include "ScheduleStore.h"

#include <string>
#include <vector>

namespace ScheduleUnits {

std::string UnitDirectory();
// The service's and the timer's text for the run command (program and arguments).
std::string ServiceText(const Schedule& schedule, const std::vector<std::string>& command);
std::string TimerText(const Schedule& schedule);
// ExecStart's quoting of one argument; false for a text systemd cannot take (a line break).
bool QuoteForSystemd(const std::string& argument, std::string& quoted);

bool WriteUnits(const Schedule& schedule, const std::vector<std::string>& command, std::string& error);
// Disables (when a manager answers) and removes the units; true when there were any.
bool RemoveUnits(const Schedule& schedule);

// systemctl --user reaches a user manager.
bool UserManagerAnswers();
// daemon-reload, then enable --now of the timer; false with systemctl's reason.
bool EnableTimer(const std::string& base, std::string& error);
// The timer's next run as systemctl shows it; empty when unknown.
std::string NextRun(const std::string& base);
// The user's login name.
std::string UserName();
// The user's lingering is on: the user manager runs without a session.
bool LingerOn();

// The crontab line (with its tag) for the run command.
bool CronLine(const Schedule& schedule, const std::vector<std::string>& command, std::string& line);
// Replaces the schedule's line of the user's crontab (an empty line removes it);
// false with the reason when crontab cannot be read or written.
bool SetCronLine(const std::string& base, const std::string& line, std::string& error);
bool HasCronLine(const std::string& base);

}  // namespace ScheduleUnits
