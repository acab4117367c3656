// zav send and zav online config: the online send of an archive already made, and the
// settings it uses (site address, account, extra CA file).
//
// The send runs on a worker thread of the Win32 layer, as the backup engine's does, so
// a Ctrl-C pauses it at its next safe point (the notifier's, at most a few
// milliseconds away) while the sink takes the cancel request.
#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"
#include "FolderLookup.h"
#include "HostPaths.h"
#include "Interrupt.h"
#include "JsonWriter.h"
#include "OnlineAccount.h"
#include "OnlineSettings.h"
#include "Passwords.h"
#include "TerminalProgress.h"
#include "ZavApplication.h"

#include "backup/ESaveData.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/inet/SiteAddress.h"
#include "host/installation/Installation.h"
#include "host/tools/WebURL.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/FileTests.h"
#include "online/OnlineSend.h"
#include "platform/Win32.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>

namespace {

struct SendJob {
    ESaveData data;
    IProgress* sink = nullptr;
    Chaine error;
    Chaine detail;  // the technical reason of a failure, apart from the French message
    bool sent = false;
};

DWORD SendWorker(void* parameter) {
    SendJob& job = *static_cast<SendJob*>(parameter);
    job.sent = SendOnlineArchive(job.data, job.sink, job.error, job.detail);
    return 0;
}

// The folder directories an archive holds ("Dossiers/<directory>/..."), whether it
// holds anything else (the configuration of a complete backup), and its comment.
void ArchiveContent(const Chaine& archive, std::set<std::string>& folders, bool& other, Chaine& comment) {
    const Chaine none;
    EUnzipCmd list(archive, none, none);
    int count = 0;
    other = false;
    if (list.Count(count) != 0) return;
    comment = list.Comment();
    for (int i = 0; i < count; ++i) {
        EUnzipEntryInfo info{};
        if (list.GetEntryInfo(i, info) != 0) continue;
        const std::string name = list.EntryName().Str();
        const std::size_t end = name.find('/', 9);
        if (name.rfind("Dossiers/", 0) == 0 && end != std::string::npos)
            folders.insert(name.substr(9, end - 9));
        else
            other = true;
    }
}

// The record of a resent archive: a folder backup when it holds one folder of this
// installation and nothing else, otherwise a complete backup; its comment is the
// archive's unless one is given.
ESaveData ResendData(const Chaine& archive, const Chaine& givenComment) {
    std::set<std::string> folders;
    bool other = false;
    Chaine comment;
    ArchiveContent(archive, folders, other, comment);
    ESaveData data;
    data.SetDestinationPath(archive);
    data.SetSaveType(ESaveData::eSaveTotale);
    FolderEntry folder;
    Chaine ignored;
    if (!other && folders.size() == 1 &&
        FolderLookup::Find(Chaine(folders.begin()->c_str()).ToUtf8(), folder, ignored)) {
        data.SetSaveType(ESaveData::eSaveDossier);
        data.SetPathDossier(folder.marker);
    }
    if (!givenComment.IsEmpty()) comment = givenComment;
    if (!comment.IsEmpty()) {
        data.SetCommentaire(comment);
        data.SetUseCommentaire(true);
    }
    data.SetWebSave(true);
    return data;
}

// The account's secret: the first line of --password-file, else typed twice without echo.
int ReadAccountSecret(CommandLine& args, bool required, std::string& secret, bool& given) {
    given = false;
    if (args.Has("password-file")) {
        const std::string path = args.Value("password-file");
        std::string why;
        if (!Passwords::ReadFirstLine(path, OnlineSecret::kMaxSecretLength, secret, why)) return FailedUtf8(why);
        given = true;
        return kExitOk;
    }
    if (!Console::IsInteractive()) {
        if (!required) return kExitOk;
        return Failed(
            Chaine::FromUtf8("Le mot de passe du compte est demandé sans terminal pour le saisir : "
                             "utilisez --password-file."));
    }
    std::string again;
    if (!Console::ReadSecret(Chaine::FromUtf8("Mot de passe du compte de sauvegarde en ligne : "), secret) ||
        !Console::ReadSecret(Chaine::FromUtf8("Confirmation du mot de passe : "), again))
        return kExitCancelled;
    const bool same = again == secret;
    std::fill(again.begin(), again.end(), '\0');
    if (!same) return Failed(Chaine::FromUtf8("Les deux mots de passe saisis sont différents."));
    given = true;
    return kExitOk;
}

}  // namespace

int RunSend(CommandLine& args, ZavApplication&) {
    if (!args.Check({"json", "comment"}, 1, 1)) return UsageError(args.Error());
    Interrupt::Install();
    const std::string posix = args.Words()[1];
    Chaine archive;
    if (!HostPaths::ToWindows(posix, archive) || !IsFileExist(archive))
        return FailedUtf8("Archive introuvable : " + posix);  // the name as given, whatever its bytes
    struct stat info {};
    if (stat(posix.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return FailedUtf8("L'archive n'est pas un fichier ordinaire (tube nommé, périphérique ou répertoire) : " +
                          posix);
    Chaine error;
    if (!OnlineAccount::Ready(error)) return Failed(error);

    SendJob job;
    job.data = ResendData(archive, Chaine::FromUtf8(args.Value("comment")));
    TerminalProgress sink(0);
    job.sink = &sink;
    sink.Start();
    sink.SetMinValue(0);
    sink.SetMaxValue(100);
    const HANDLE worker = CreateThread(nullptr, 0, &SendWorker, &job, 0, nullptr);
    if (!worker) {
        sink.Finish();
        return Failed(Chaine::FromUtf8("Impossible de démarrer l'envoi."));
    }
    while (WaitForSingleObject(worker, 0) == WAIT_TIMEOUT) {
        Interrupt::Wait(200);
        if (Interrupt::Take()) {
            SuspendThread(worker);
            sink.Cancel();
            ResumeThread(worker);
        }
    }
    CloseHandle(worker);
    sink.Finish();

    const bool cancelled = !job.sent && sink.WantCancel();
    const Chaine message =
        job.sent ? Chaine::FromUtf8("Sauvegarde envoyée au serveur de sauvegarde en ligne.") : job.error;
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("archive")
            .String(HostPaths::ToPosix(archive))
            .Key("site")
            .String(GetZAVWebURL(11))
            .Key("sent")
            .Bool(job.sent)
            .Key("cancelled")
            .Bool(cancelled)
            .Key("message")
            .String(Console::Shown(message))
            .Key("detail")
            .String(Console::Shown(job.detail));
        Console::OutUtf8(json.Text());
    } else if (job.sent) {
        Console::Out(message);
    } else {
        if (!job.detail.IsEmpty()) Console::ErrUtf8("Détail technique : " + Console::Shown(job.detail));
        Console::Err(message);
    }
    if (job.sent) return kExitOk;
    return cancelled ? kExitCancelled : kExitFailed;
}

int RunOnlineConfig(CommandLine& args, ZavApplication&) {
    if (!args.Check({"site", "login", "password-file", "ca-file", "json"}, 2, 0)) return UsageError(args.Error());
    OnlineSettings::Change change;
    change.setSite = args.Has("site");
    change.site = args.Value("site");
    change.setLogin = args.Has("login");
    change.login = args.Value("login");
    change.setCaFile = args.Has("ca-file");
    change.caFile = args.Value("ca-file");
    if (!Installation::Current()) return Failed(Chaine::FromUtf8("Aucune installation ouverte."));
    if (!change.setSite && GetZAVWebURL(11).IsEmpty()) return UsageError("--site URL manquant");
    if (!change.setLogin && OnlineSettings::Current().login.IsEmpty()) return UsageError("--login NOM manquant");

    // A new login needs its secret; otherwise the stored one is kept unless a new one is given.
    const bool loginChanged = OnlineSettings::ChangesLogin(change);
    if (const int code = ReadAccountSecret(args, loginChanged, change.secret, change.setSecret); code != kExitOk)
        return code;
    OnlineSettings::Stored config;
    Chaine error;
    const int applied = OnlineSettings::Apply(change, config, error);
    if (applied == kExitUsage) return UsageError(error.ToUtf8());
    if (applied != kExitOk) return Failed(error);
    const Chaine& site = config.site;

    const bool secretStored = config.secretStored;
    if (args.Has("json")) {
        JsonWriter json;
        json.Key("site")
            .String(site)
            .Key("login")
            .String(config.login)
            .Key("passwordStored")
            .Bool(secretStored)
            .Key("caFile")
            .String(config.caFile.IsEmpty() ? std::string() : HostPaths::ToPosix(config.caFile));
        Console::OutUtf8(json.Text());
        return kExitOk;
    }
    Console::OutUtf8("Sauvegarde en ligne : " + site.ToUtf8() + " ; compte " + config.login.ToUtf8() +
                     (secretStored ? " (mot de passe enregistré)" : " (sans mot de passe)"));
    return kExitOk;
}
