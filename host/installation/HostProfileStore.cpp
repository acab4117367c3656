/*
 * Passes each profile access to the current installation's profile, or to the INI store when no
 * installation is open. The choice is made again on every call, so one store follows installations
 * being opened and closed.
 */
#include "host/installation/HostProfileStore.h"

#include "host/installation/Installation.h"
#include "host/installation/Profile.h"

namespace {
// Absent keys are told apart from empty ones by two different defaults.
constexpr const char* absentA = "\x01";
constexpr const char* absentB = "\x02";
}  // namespace

HostProfileStore::HostProfileStore(const std::string& applicationName)
    : fallback_(IniProfileStore::DefaultPath(applicationName)) {}

bool HostProfileStore::Read(const std::string& section, const std::string& key, std::string& value) {
    if (!Installation::Current()) return fallback_.Read(section, key, value);
    const Chaine first = Profile::GetString(section.c_str(), key.c_str(), absentA);
    // An absent key returns both defaults in turn. A stored value equal to the first default
    // returns it twice, so it still counts as present. The caller's value is left untouched when
    // the key is absent.
    if (first == absentA && Profile::GetString(section.c_str(), key.c_str(), absentB) == absentB) return false;
    value = first.Str();
    return true;
}

bool HostProfileStore::Write(const std::string& section, const std::string& key, const std::string& value) {
    if (!Installation::Current()) return fallback_.Write(section, key, value);
    return Profile::WriteString(section.c_str(), key.c_str(), value.c_str());
}
