/*
 * Empties the texts together, which returns a configuration to the not-configured state.
 */
#include "host/inet/ESaveInetConfig.h"

void ESaveInetConfig::Clear() {
    AccountId.Empty();
    AccountData.Empty();
    CaFile.Empty();
}
