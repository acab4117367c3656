// The subcommands of zav. Each returns an ExitCode and prints its own messages.
#pragma once

class CommandLine;
class ZavApplication;

int RunInit(CommandLine& args, ZavApplication& app);
int RunFolderCreate(CommandLine& args, ZavApplication& app);
int RunFolders(CommandLine& args, ZavApplication& app);
int RunLog(CommandLine& args, ZavApplication& app);
int RunBackup(CommandLine& args, ZavApplication& app);
int RunInspect(CommandLine& args, ZavApplication& app);
int RunVerify(CommandLine& args, ZavApplication& app);
int RunRestore(CommandLine& args, ZavApplication& app);
// Some files of a backup into a new or empty directory, without restoring a folder.
int RunExtract(CommandLine& args, ZavApplication& app);
int RunSend(CommandLine& args, ZavApplication& app);
int RunOnlineConfig(CommandLine& args, ZavApplication& app);
// The backups a directory holds, and their pruning by a retention policy.
int RunArchives(CommandLine& args, ZavApplication& app);
int RunPrune(CommandLine& args, ZavApplication& app);
// Scheduled backups: zav schedule set|list|remove|run.
int RunSchedule(CommandLine& args, ZavApplication& app);
// The desktop host: its main window, or one of the component's windows (gui/).
int RunGui(CommandLine& args, ZavApplication& app);
