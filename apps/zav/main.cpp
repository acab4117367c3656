// zav: the host program. It plays the host application of the component on the
// command line: it opens (or creates) the installation and drives the backup and
// restore engines.
#include "CommandHelp.h"
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "JsonWriter.h"
#include "ZavApplication.h"
#include "platform/Terminal.h"

#include <cstdio>
#include <string>

namespace {

// zav --help, zav COMMAND --help (or -h), zav help [COMMAND]: on standard output.
int PrintHelp(std::vector<std::string> words, bool helpOption) {
    // "zav help X" asks about X; "zav help --help" about help itself.
    if (!words.empty() && words[0] == "help" && (words.size() > 1 || !helpOption)) words.erase(words.begin());
    if (words.empty()) {
        std::fputs(CommandHelp::Usage().c_str(), stdout);
        return kExitOk;
    }
    const CommandHelp::Command* command = CommandHelp::Find(words);
    if (!command) return UsageError("commande inconnue « " + words[0] + " »");
    std::fputs(CommandHelp::Usage(*command).c_str(), stdout);
    return kExitOk;
}

// Runs the command the parsed line names; answers its exit status.
int RunCommandLine(CommandLine& args) {
    const std::vector<std::string>& words = args.Words();
    if (args.Has("version")) {
        std::printf("zav %s\n", ZAV_VERSION);
        return kExitOk;
    }
    if (args.Has("help") || (!words.empty() && words[0] == "help")) return PrintHelp(words, args.Has("help"));
    if (words.empty()) return UsageError("commande manquante");

    const std::string& command = words[0];
    using Runner = int (*)(CommandLine&, ZavApplication&);
    Runner run = nullptr;
    if (command == "init")
        run = RunInit;
    else if (command == "folders")
        run = RunFolders;
    else if (command == "backup")
        run = RunBackup;
    else if (command == "inspect")
        run = RunInspect;
    else if (command == "verify")
        run = RunVerify;
    else if (command == "restore")
        run = RunRestore;
    else if (command == "log")
        run = RunLog;
    else if (command == "send")
        run = RunSend;
    else if (command == "archives")
        run = RunArchives;
    else if (command == "prune")
        run = RunPrune;
    else if (command == "schedule")
        run = RunSchedule;
    else if (command == "extract")
        run = RunExtract;
    else if (command == "online") {
        if (words.size() < 2 || words[1] != "config") return UsageError("zav online config --site URL --login NOM");
        run = RunOnlineConfig;
    } else if (command == "gui")
        run = RunGui;
    else if (command == "folder") {
        if (words.size() < 2 || words[1] != "create") return UsageError("zav folder create DIR --company NOM");
        run = RunFolderCreate;
    } else {
        return UsageError("commande inconnue « " + command + " »");
    }

    ZavApplication app;
    Chaine error;
    if (run == RunInit || app.OpenInstallation(ZavApplication::ResolveRoot(args.Value("root")), &error))
        return run(args, app);
    Console::Err(error);
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Terminal::UseUtf8Output();
    CommandLine args;
    const int status = args.Parse(argc, argv) ? RunCommandLine(args) : UsageError(args.Error());
    // --json promises one object on standard output, a usage error or a failure before
    // the command's own included.
    if (status != kExitOk && args.Has("json") && !Console::WroteOut())
        Console::OutUtf8(JsonWriter().Key("succeeded").Bool(false).Key("message").String(Console::LastError()).Text());
    return status;
}
