// Exit statuses of the zav command, and the two exits that say why on standard error.
#pragma once

#include "runtime/Chaine.h"

#include <string>

enum ExitCode : int {
    kExitOk = 0,         // the operation succeeded
    kExitFailed = 1,     // the operation failed; its message is on standard error
    kExitUsage = 2,      // the command line is wrong
    kExitCancelled = 3,  // the user cancelled the operation
    kExitWarnings = 4,   // a backup stands but left files out or missed an event log
};

// "zav : <message> (zav --help)" on standard error; kExitUsage.
int UsageError(const std::string& message);
// The message on standard error; kExitFailed.
int Failed(const Chaine& message);
// As Failed, for a UTF-8 text (a POSIX path Windows-1252 cannot write shows whole).
int FailedUtf8(const std::string& message);
