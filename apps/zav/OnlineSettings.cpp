/*
 * Reads and changes the online backup settings, which live in two stores: the site is web address
 * 11 of the installation, while the login, sealed password and certificate file are in
 * ESaveInetConfig. Apply loads the stored values, lays over them the fields flagged in Change,
 * checks the result and only then writes, so a rejected value changes neither store.
 */
#include "OnlineSettings.h"

#include "ExitCode.h"
#include "HostPaths.h"

#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/inet/SiteAddress.h"
#include "host/installation/Installation.h"
#include "host/tools/WebURL.h"

#include <algorithm>
#include <sys/stat.h>

namespace OnlineSettings {

// Tells whether a password is stored, without opening it.
Stored Current() {
    ESaveInetConfig config;
    ESaveInetFile("").Read(config);
    Stored stored;
    stored.site = GetZAVWebURL(11);
    stored.login = config.AccountId;
    stored.secretStored = !config.AccountData.IsEmpty();
    stored.caFile = config.CaFile;
    return stored;
}

// Giving the stored login again is not a change, so a caller can keep the stored password in that
// case.
bool ChangesLogin(const Change& change) { return change.setLogin && Chaine::FromUtf8(change.login) != Current().login; }

int Apply(Change& change, Stored& stored, Chaine& error) {
    Installation* const inst = Installation::Current();
    if (!inst) {
        error = Chaine::FromUtf8("Aucune installation ouverte.");
        return kExitFailed;
    }
    ESaveInetConfig config;
    ESaveInetFile settings("");
    settings.Read(config);

    // Starts from the stored address, which stays when no new one is given.
    Chaine site = GetZAVWebURL(11);
    if (change.setSite) {
        SiteAddress checked;
        std::string problem;
        if (!SiteAddress::Parse(change.site, checked, problem)) {
            error = Chaine::FromUtf8(problem);
            return kExitFailed;
        }
        site = Chaine::FromUtf8(checked.DirectoryUrl());  // with its scheme and a final "/"
    }
    // Nothing given and nothing stored is a usage error; a value given but unacceptable returns
    // kExitFailed.
    if (site.IsEmpty()) {
        error = "--site URL manquant";
        return kExitUsage;
    }
    if (change.setLogin) {
        // HTTP Basic credentials join login and password with a colon, so a login containing one
        // would be split in the wrong place.
        if (change.login.empty() || change.login.find(':') != std::string::npos) {
            error = Chaine::FromUtf8("L'identifiant du compte doit être non vide et sans « : ».");
            return kExitFailed;
        }
        config.AccountId = Chaine::FromUtf8(change.login);
    }
    if (config.AccountId.IsEmpty()) {
        error = "--login NOM manquant";
        return kExitUsage;
    }
    if (change.setSecret) {
        // Sealing takes the account's login, so it must come after AccountId has received its new
        // value.
        const bool sealed = OnlineSecret::Seal(change.secret, config.AccountId, config.AccountData);
        // Overwritten before the result is tested, so the clear text is wiped on failure too. The
        // same Change cannot be applied twice with its secret.
        std::fill(change.secret.begin(), change.secret.end(), '\0');
        if (!sealed) {
            error = Chaine::FromUtf8("Le mot de passe n'a pas pu être enregistré (au plus " +
                                     std::to_string(OnlineSecret::kMaxSecretLength) + " octets).");
            return kExitFailed;
        }
    }
    if (change.setCaFile) {
        struct stat info {};
        Chaine windows;
        // An empty path is a request to forget the stored certificate file, not an error.
        if (change.caFile.empty()) {
            config.CaFile.Empty();
        } else if (stat(change.caFile.c_str(), &info) != 0 || !HostPaths::ToWindows(change.caFile, windows)) {
            error = Chaine::FromUtf8("Fichier de certificats introuvable : " + change.caFile);
            return kExitFailed;
        } else if (!S_ISREG(info.st_mode)) {
            error = Chaine::FromUtf8(
                "Le fichier de certificats n'est pas un fichier ordinaire (tube nommé, "
                "périphérique ou répertoire) : " +
                change.caFile);
            return kExitFailed;
        } else {
            config.CaFile = windows;
        }
    }

    // The first write: everything above worked on local copies.
    inst->SetWebURL(11, site);
    if (!inst->Save(&error)) return kExitFailed;
    if (!settings.Write(config)) {
        error = Chaine::FromUtf8("Impossible d'écrire ") + settings.Path();
        return kExitFailed;
    }
    // Filled only on success, from the values just written.
    stored.site = site;
    stored.login = config.AccountId;
    stored.secretStored = !config.AccountData.IsEmpty();
    stored.caFile = config.CaFile;
    return kExitOk;
}

}  // namespace OnlineSettings
