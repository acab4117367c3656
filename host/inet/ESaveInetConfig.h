// The online-backup configuration of the installation: the account of the
// online backup service. An empty account identifier means "not configured".
#pragma once

#include "runtime/Chaine.h"

class ESaveInetConfig {
public:
    ESaveInetConfig() = default;

    // The first two texts, in this order, are what the online send uses.
    Chaine AccountId;    // account identifier at the service; empty: not configured
    Chaine AccountData;  // the account's data for the service (sent with each backup):
                         // its secret, sealed (OnlineSecret)
    Chaine CaFile;       // Windows path of an extra CA certificate file; empty: the system's

    bool IsConfigured() const { return !AccountId.IsEmpty(); }
    void Clear();
};
