// HostProfileStore: the application object's profile in the host installation's
// per-user profile (host/installation/Profile). Without a current installation the
// profile falls back to a per-user INI file of its own (IniProfileStore).
#pragma once

#include "host/installation/ProfileStore.h"

#include <memory>

class HostProfileStore : public ProfileStore {
public:
    explicit HostProfileStore(const std::string& applicationName);
    bool Read(const std::string& section, const std::string& key, std::string& value) override;
    bool Write(const std::string& section, const std::string& key, const std::string& value) override;

private:
    IniProfileStore fallback_;
};
