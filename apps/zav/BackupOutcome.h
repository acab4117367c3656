// BackupOutcome: what a zav backup ended with, for the runs that act on it (the
// scheduled runs: retention, notification, the outcome record).
#pragma once

#include <string>

class CommandLine;

struct BackupOutcome {
    int status = 1;       // the exit status zav backup answers
    std::string archive;  // POSIX path
    std::string message;  // the result's text, UTF-8, paths in POSIX form
    int warnings = 0;     // entries left out and event logs without the event
};

// zav backup as RunBackup runs it, its outcome kept.
int RunBackupWithOutcome(CommandLine& args, BackupOutcome& outcome);
