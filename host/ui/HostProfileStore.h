// HostProfileStore: the application object's profile kept in the installation's
// per-user profile (host/installation/Profile). A host program installs it with
// AfxGetApp()->SetProfileStore(std::make_unique<HostProfileStore>()).
#pragma once

#include "classlib/core/ProfileStore.h"

class HostProfileStore : public ProfileStore {
public:
    bool Read(const std::string& section, const std::string& key, std::string& value) override;
    bool Write(const std::string& section, const std::string& key, const std::string& value) override;
};
