// Exit statuses of the zav command, and the two exits that say why on standard error.
#pragma once

#include "runtime/Chaine.h"

#include <string>

enum ExitCode : int {
    kExitOk = 0,         // the operation succeeded
    kExitFailed = 1,     // the operation failed; its message is on standard error
    kExitUsage = 2,      // the command line is wrong
    kExitCancelled = 3,  // the user cancelled the operation
};

// "zav : <message> (zav --help)" on standard error; kExitUsage.
int UsageError(const std::string& message);
// The message on standard error; kExitFailed.
int Failed(const Chaine& message);
// The message of the last Failed (empty when none), for the commands' JSON output.
const Chaine& LastFailure();
