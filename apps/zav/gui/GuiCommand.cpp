// zav gui: the desktop host. It opens the main window, or with --dialog one of the
// component's windows directly (backup, wizard-backup, wizard-restore) for the folder
// named by --folder (default: the first registered folder). --install-entry puts it in
// the desktop's application menu instead.
#include "DesktopEntry.h"
#include "FolderActions.h"
#include "GuiReport.h"
#include "MainWindow.h"
#include "RecoveryQuestion.h"
#include "ShownReport.h"
#include "../CommandLine.h"
#include "../Commands.h"
#include "../Console.h"
#include "../ExitCode.h"
#include "../FolderLookup.h"
#include "../ZavApplication.h"

#include "classlib/qt/PathText.h"
#include "classlib/ui/MessageBox.h"
#include "classlib/ui/UiThread.h"
#include "platform/Win32.h"
#include "resources/resource.h"
#include "restore/ERestoreEngine.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

bool hasScreen() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value) return true;
    return false;
}

// The folder for --dialog: the one named, else the first registered one.
bool dialogFolder(CommandLine& args, FolderEntry& folder) {
    Chaine error;
    if (args.Has("folder")) {
        if (FolderLookup::Find(args.Value("folder"), folder, error)) return true;
        Console::Err(error);
        return false;
    }
    const std::vector<FolderEntry> folders = FolderLookup::Registered();
    for (const FolderEntry& f : folders)
        if (f.exists) {
            folder = f;
            return true;
        }
    Console::ErrUtf8("zav gui : aucun dossier inscrit (zav folder create)");
    return false;
}

int runDialog(CommandLine& args, const std::string& kind) {
    FolderEntry folder;
    if (kind == "wizard-restore") {
        const bool named = args.Has("folder");
        if (named && !dialogFolder(args, folder)) return kExitFailed;
        FolderActions::Restore(named ? &folder : nullptr, nullptr);
        return kExitOk;
    }
    if (!dialogFolder(args, folder)) return kExitFailed;
    if (kind == "backup")
        FolderActions::QuickBackup(folder, nullptr);
    else
        FolderActions::WizardBackup(&folder, nullptr);
    return kExitOk;
}

std::string namedRoot(CommandLine& args) {
    const char* env = std::getenv("ZAV_ROOT");
    const bool named = args.Has("root") || (env && *env);
    return named ? ZavApplication::ResolveRoot(args.Value("root")) : std::string();
}

// The menu entry runs this very program, on the installation named by --root or
// ZAV_ROOT if any (the menu's environment has neither).
int installEntry(CommandLine& args) {
    UiThread::Init();  // the icon is read with Qt's image formats
    std::error_code ignored;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", ignored).string();
    std::string error;
    if (program.empty() || !DesktopEntry::Install(program, namedRoot(args), error)) {
        Console::ErrUtf8("zav gui : " + (error.empty() ? std::string("programme introuvable") : error));
        return kExitFailed;
    }
    Console::OutUtf8("Entrée « Sauvegarde et restauration » ajoutée au menu des applications.");
    return kExitOk;
}

// Restores interrupted earlier (a kill, a power loss) are completed or rolled back
// before any window opens, and the person is told what became of each; for one that
// cannot be, the person chooses the way out, as zav restore asks it.
void tellRecoveredRestores() {
    for (const Chaine& message : ERestoreEngine::RecoverInterruptedRestores(RecoveryQuestion::Ask))
        AfxMessageBox(message, MB_OK | MB_ICONINFORMATION);
}

}  // namespace

int RunGui(CommandLine& args, ZavApplication& app) {
    if (!args.Check({"dialog", "folder", "install-entry"}, 1, 0)) return UsageError(args.Error());
    if (args.Has("install-entry")) return installEntry(args);
    const std::string kind = args.Value("dialog");
    if (args.Has("dialog") && kind != "backup" && kind != "wizard-backup" && kind != "wizard-restore")
        return UsageError("--dialog attend backup, wizard-backup ou wizard-restore");
    if (!hasScreen()) {
        Console::ErrUtf8("zav gui : aucun écran (définissez DISPLAY ou WAYLAND_DISPLAY)");
        return kExitFailed;
    }
    UiThread::Init();
    // A person on this desktop sees POSIX paths: the backup dialog's archive box is one.
    PathText::Enable(true);
    PathText::MarkPathBox(IDD_SAVE, IDC_DEST_PATH);
    SetShellOpenHook(ShownReport::OnOpen);  // the backup report, before the browser shows it
    GuiReport::StartIfAsked();
    tellRecoveredRestores();
    if (args.Has("dialog")) return runDialog(args, kind);

    MainWindow window(app);
    app.SetReleaseOpenData([&window] { window.ReleaseOpenData(); });
    window.DoModal();
    app.SetReleaseOpenData(nullptr);
    return kExitOk;
}
