// zav: the host program. It plays the host application of the component on the
// command line: it opens (or creates) the installation and drives the backup and
// restore engines.
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "JsonWriter.h"
#include "ZavApplication.h"

#include <cstdio>
#include <string>

namespace {

// Printed on standard output with a success status when help is asked for; a wrong command line
// goes through UsageError instead. A command added to RunCommandLine needs its line here too.
const char kUsage[] =
    "Usage : zav [--root DIR] COMMANDE [OPTIONS]\n"
    "  --root DIR    l'installation ; par défaut $ZAV_ROOT, sinon le répertoire de données de\n"
    "                l'utilisateur ; créée avec des dossiers de démonstration au premier usage\n"
    "\n"
    "  zav init [--demo]\n"
    "  zav folder create DIR --company NOM [--software CODE] [--exercises N]\n"
    "          [--password-file F | --password]\n"
    "  zav folders [--json]\n"
    "  zav backup (--all | --folder NOM|DIR) [--out ZIP] [--password-file F | --password]\n"
    "          [--comment TEXTE] [--last-year-only] [--online] [--yes] [--json]\n"
    "  zav send ZIP [--comment TEXTE] [--json]\n"
    "  zav online config --site URL --login NOM [--password-file F] [--ca-file F] [--json]\n"
    "  zav inspect ZIP [--password-file F] [--json]\n"
    "  zav verify ZIP [--password-file F] [--json]\n"
    "  zav restore ZIP (--folder CLÉ | --config) [--exercise NOM|all] [--dest DIR]\n"
    "          [--password-file F] [--reason TEXTE] [--yes] [--json]\n"
    "  zav log (--folder NOM|DIR | FICHIER) [--json]\n"
    "  zav gui [--dialog backup|wizard-backup|wizard-restore] [--folder NOM|DIR] [--install-entry]\n"
    "\n"
    "Mots de passe : --password-file F, la variable ZAV_PASSWORD, ou une saisie sans écho.\n"
    "Codes de sortie : 0 succès, 1 échec, 2 usage incorrect, 3 annulé.\n";

// Runs the command the parsed line names; answers its exit status.
int RunCommandLine(CommandLine& args) {
    const std::vector<std::string>& words = args.Words();
    // Version and help are answered before a command is required and before the installation is
    // opened, so both work with no command word and leave the disk alone. When both options are
    // given, version wins.
    if (args.Has("version")) {
        std::printf("zav %s\n", ZAV_VERSION);
        return kExitOk;
    }
    if (args.Has("help") || (!words.empty() && words[0] == "help")) {
        std::fputs(kUsage, stdout);
        return kExitOk;
    }
    if (words.empty()) return UsageError("commande manquante");

    const std::string& command = words[0];
    using Runner = int (*)(CommandLine&, ZavApplication&);
    // Runners share one signature, so the chain below only selects one and the installation is
    // opened in a single place afterwards.
    Runner run = nullptr;
    if (command == "init") run = RunInit;
    else if (command == "folders") run = RunFolders;
    else if (command == "backup") run = RunBackup;
    else if (command == "inspect") run = RunInspect;
    else if (command == "verify") run = RunVerify;
    else if (command == "restore") run = RunRestore;
    else if (command == "log") run = RunLog;
    else if (command == "send") run = RunSend;
    else if (command == "online") {
        // "online" and "folder" are command groups with one subcommand each; a missing or
        // different second word is answered with the expected syntax.
        if (words.size() < 2 || words[1] != "config") return UsageError("zav online config --site URL --login NOM");
        run = RunOnlineConfig;
    }
    else if (command == "gui") run = RunGui;
    else if (command == "folder") {
        if (words.size() < 2 || words[1] != "create") return UsageError("zav folder create DIR --company NOM");
        run = RunFolderCreate;
    } else {
        // Refused before OpenInstallation, so a mistyped command cannot create an installation as
        // a side effect.
        return UsageError("commande inconnue « " + command + " »");
    }

    ZavApplication app;
    Chaine error;
    // The test for init comes first and short-circuits: RunInit receives the application unopened,
    // with the root not yet resolved, while the other runners can count on an open installation.
    if (run == RunInit || app.OpenInstallation(ZavApplication::ResolveRoot(args.Value("root")), &error))
        return run(args, app);
    // Reached only when opening failed; the selected command has not run.
    Console::Err(error);
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine args;
    // args is declared outside this expression because it is consulted again below, even after a
    // failed Parse: its error text feeds UsageError, and its "json" option decides whether a
    // failure object is due. That object is printed only if nothing has reached standard output
    // yet, so a command that already wrote its own result is not followed by a second one.
    const int status = args.Parse(argc, argv) ? RunCommandLine(args) : UsageError(args.Error());
    // --json promises one object on standard output, a usage error or a failure before
    // the command's own included.
    if (status != kExitOk && args.Has("json") && !Console::WroteOut())
        Console::OutUtf8(JsonWriter().Key("succeeded").Bool(false).Key("message").String(Console::LastError()).Text());
    // The status is returned unchanged: printing the JSON object does not turn a failure into a
    // success.
    return status;
}
