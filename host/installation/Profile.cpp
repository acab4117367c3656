/*
 * Reads and writes the user's profile.ini without keeping it in memory: each call finds the
 * current installation, loads the file and, for a write, saves it again. One mutex serialises
 * these calls within the process.
 */
#include "host/installation/Profile.h"

#include "host/installation/IniFile.h"
#include "host/installation/Installation.h"

#include <cstdlib>
#include <mutex>
#include <string>

namespace {

std::mutex& profileMutex() {
    static std::mutex m;
    return m;
}

// Empty when no installation is open: reads then give the default and writes fail.
std::string profilePath() {
    const Installation* inst = Installation::Current();
    return inst ? inst->UserDirectory() + "/profile.ini" : std::string();
}

}  // namespace

Chaine Profile::GetString(const char* section, const char* key, const char* defaultValue) {
    std::lock_guard<std::mutex> guard(profileMutex());
    const std::string path = profilePath();
    IniFile ini;
    if (path.empty() || !ini.Load(path)) return Chaine(defaultValue);
    return ini.Get(section, key, defaultValue);
}

int Profile::GetInt(const char* section, const char* key, int defaultValue) {
    // Takes no lock here, because GetString locks the mutex, which is not recursive.
    const Chaine text = GetString(section, key, "");
    if (text.IsEmpty()) return defaultValue;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number: "12" gives 12, "12px" the default.
    return end && *end == '\0' ? static_cast<int>(value) : defaultValue;
}

bool Profile::WriteString(const char* section, const char* key, const char* value) {
    // Held from load to save, so that two threads cannot overwrite each other's keys.
    std::lock_guard<std::mutex> guard(profileMutex());
    const std::string path = profilePath();
    if (path.empty()) return false;
    IniFile ini;
    ini.Load(path);  // a missing profile starts empty
    ini.Set(section, key, Chaine(value));
    return ini.Save(path);
}

bool Profile::WriteInt(const char* section, const char* key, int value) {
    return WriteString(section, key, std::to_string(value).c_str());
}
