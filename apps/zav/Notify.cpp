/*
 * Turns a backup's exit status into a French sentence and sends it to the desktop in one blocking
 * D-Bus call. A failure to send is never raised to the caller as an error: it comes back as text
 * and is printed on standard error.
 */
#include "Notify.h"

#include "Console.h"
#include "ExitCode.h"

#include <cstring>
#include <systemd/sd-bus.h>

namespace Notify {

namespace {

// Five seconds, the longest the call waits for a reply from a service that does not answer.
constexpr std::uint64_t kCallTimeoutMicroseconds = 5'000'000;

// Sends one notification; empty when sent, else the reason.
std::string send(const std::string& summary, const std::string& body, bool failure) {
    sd_bus* bus = nullptr;
    int rc = sd_bus_open_user(&bus);
    if (rc < 0) return "aucun bus de session (" + std::string(std::strerror(-rc)) + ")";
    sd_bus_set_method_call_timeout(bus, kCallTimeoutMicroseconds);
    sd_bus_error error = SD_BUS_ERROR_NULL;
    // In the call below, sd-bus takes each array's length before its elements: the 0 after the
    // body means no actions, the 1 means one hint, the urgency byte. The final -1 leaves the
    // display time to the service.
    sd_bus_message* reply = nullptr;
    // Urgency 2 (critical) for a failure, 1 (normal) otherwise.
    rc = sd_bus_call_method(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                            "org.freedesktop.Notifications", "Notify", &error, &reply, "susssasa{sv}i", "zav", 0u,
                            failure ? "dialog-error" : "dialog-information", summary.c_str(), body.c_str(), 0, 1,
                            "urgency", "y", static_cast<unsigned char>(failure ? 2 : 1), -1);
    std::string reason;
    // error.message is null when the failure did not come as a D-Bus error; rc then holds a
    // negative errno. The text is copied here, before the error is freed.
    if (rc < 0)
        reason = "le service de notification ne répond pas (" +
                 std::string(error.message ? error.message : std::strerror(-rc)) + ")";
    sd_bus_error_free(&error);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return reason;
}

}  // namespace

// A status other than the three tested reads as a failure.
std::string Summary(const std::string& label, int status) {
    const char* outcome = status == kExitOk          ? "réussie"
                          : status == kExitWarnings  ? "réussie avec des avertissements"
                          : status == kExitCancelled ? "annulée"
                                                     : "échouée";
    return "Sauvegarde de " + label + " " + outcome;
}

std::string BackupOutcome(const std::string& label, int status, const std::string& message,
                          const std::string& archive) {
    std::string body = message;
    if (!archive.empty()) body += "\n" + archive;
    // A cancelled backup is worded "annulée" but still gets the error icon and critical urgency.
    const std::string reason = send(Summary(label, status), body, status != kExitOk && status != kExitWarnings);
    if (reason.empty()) return "notification envoyée";
    Console::ErrUtf8("Notification non envoyée : " + reason + ".");
    return "notification non envoyée : " + reason;
}

}  // namespace Notify
