// RuntimeSettings: the host runtime's settings read by name ("App.Name",
// "App.ShortName", "cdLangID", "App.SocietyNameAbrev", ...) from the current
// installation, and the branding texts derived from them.
#pragma once

#include "runtime/Chaine.h"

class RuntimeSettings {
public:
    // False (value emptied) when the setting does not exist or no installation is open.
    static bool Get(const char* name, Chaine& value);
    static Chaine Get(const char* name);  // empty when absent
    static bool Exists(const char* name);

    // The host's application title (its string 57344).
    static Chaine ApplicationTitle();
    // "App.Name", or the application title when that setting does not exist.
    static Chaine ApplicationName();
    // The publisher's full name ("App.SocietyName").
    static Chaine PublisherName();
    // The publisher's short name: "App.SocietyNameAbrev", else the full name.
    static Chaine PublisherShortName();
};
