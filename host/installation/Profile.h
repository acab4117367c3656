// Profile: the application profile of the current user (section/key strings),
// kept in the installation's per-user directory ("profile.ini", UTF-8).
// Section and key names are compared case-insensitively.
#pragma once

#include "runtime/Chaine.h"

class Profile {
public:
    // The stored text, or defaultValue when the key is absent.
    static Chaine GetString(const char* section, const char* key, const char* defaultValue = "");
    static int GetInt(const char* section, const char* key, int defaultValue = 0);
    // Stores the text (written at once); false when the file cannot be written.
    static bool WriteString(const char* section, const char* key, const char* value);
    static bool WriteInt(const char* section, const char* key, int value);
};
