// Desktop notifications go over the session's D-Bus, which Windows has not: the backup's
// outcome is told on the console only.
#include "Notify.h"

#include "Console.h"

namespace Notify {

std::string BackupOutcome(const std::string&, int, const std::string&, const std::string&) {
    const std::string reason = "les notifications du bureau ne sont pas disponibles sous Windows";
    Console::ErrUtf8("Notification non envoyée : " + reason + ".");
    return "notification non envoyée : " + reason;
}

}  // namespace Notify
