// Notify: a desktop notification of a backup's outcome, sent to the notification
// service (org.freedesktop.Notifications) on the user's session bus through sd-bus,
// with no graphical toolkit. Without a session bus, or when nobody serves the
// notifications there, nothing is shown and that is said on standard error.
#pragma once

#include <string>

namespace Notify {

// The French summary of a backup's outcome for the exit status zav backup answers.
std::string Summary(const std::string& label, int status);

// Sends the notification of a backup of label (the folder's company, or the
// complete backup) that ended with status; answers what became of it, for the
// outcome record ("envoyée", or why not).
std::string BackupOutcome(const std::string& label, int status, const std::string& message, const std::string& archive);

}  // namespace Notify
