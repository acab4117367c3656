// OnlineSettings: the installation's online-backup settings as `zav online config` and the
// desktop's settings dialog change them: the site address (web address 11, kept with its
// scheme and a final "/"), the account's login and its secret (sealed, never stored in
// the clear) in SauvegardeInternet.xml, and an extra CA file.
#pragma once

#include "runtime/Chaine.h"

#include <string>

namespace OnlineSettings {

// What to change; what is not set stays as stored.
struct Change {
    bool setSite = false;
    std::string site;
    bool setLogin = false;
    std::string login;
    bool setSecret = false;
    std::string secret;  // wiped once sealed
    bool setCaFile = false;
    std::string caFile;  // POSIX path; empty: none
};

struct Stored {
    Chaine site;
    Chaine login;
    bool secretStored = false;
    Chaine caFile;  // Windows path
};

Stored Current();
// True when the change names a login other than the stored one: its secret is then needed.
bool ChangesLogin(const Change& change);
// Writes the change; an ExitCode: kExitOk with *stored the new settings, kExitUsage when
// the site or the login is missing, kExitFailed otherwise, with error set (French).
int Apply(Change& change, Stored& stored, Chaine& error);

}  // namespace OnlineSettings
