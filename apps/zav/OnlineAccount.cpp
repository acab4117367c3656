/*
 * Rereads the stored settings at each call and refuses when web address 11 is empty or the account
 * is not configured; error is written only on refusal.
 */
#include "OnlineAccount.h"

#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/tools/WebURL.h"

namespace OnlineAccount {

bool Ready(Chaine& error) {
    ESaveInetConfig config;
    ESaveInetFile("").Read(config);
    if (GetZAVWebURL(11).IsEmpty() || !config.IsConfigured()) {
        error = Chaine::FromUtf8(
            "La sauvegarde en ligne n'est pas réglée : zav online config --site URL --login NOM "
            "[--password-file F] [--ca-file F]");
        return false;
    }
    return true;
}

}  // namespace OnlineAccount
