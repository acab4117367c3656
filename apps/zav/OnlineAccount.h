// OnlineAccount: whether the installation can send a backup online (a site address
// and an account), checked by zav before a backup or a send begins.
#pragma once

#include "runtime/Chaine.h"

namespace OnlineAccount {

// False with a French message naming what to set when the site or the login is missing.
bool Ready(Chaine& error);

}  // namespace OnlineAccount
