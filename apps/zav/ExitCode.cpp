/*
 * Prints why a command stops and returns the matching status, so a command can return the call
 * directly.
 */
#include "ExitCode.h"

#include "Console.h"

int UsageError(const std::string& message) {
    Console::ErrUtf8("zav : " + message + " (zav --help)");
    return kExitUsage;
}

int Failed(const Chaine& message) {
    Console::Err(message);
    return kExitFailed;
}

int FailedUtf8(const std::string& message) {
    Console::ErrUtf8(message);
    return kExitFailed;
}
