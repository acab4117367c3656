// Exit statuses of the zav command.
#pragma once

enum ExitCode : int {
    kExitOk = 0,         // the operation succeeded
    kExitFailed = 1,     // the operation failed; its message is on standard error
    kExitUsage = 2,      // the command line is wrong
    kExitCancelled = 3,  // the user cancelled the operation
};
