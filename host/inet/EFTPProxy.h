// FTP proxy settings of the installation.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"

class EFTPProxy {
public:
    // load true reads the installation's default settings file at once
    // (EProxyFileFTP); false leaves the settings empty.
    explicit EFTPProxy(bool load = false);

    Chaine Host;  // empty: no proxy
    WORD Port = 0;
    Chaine UserName;
    Chaine Password;  // a setting of the user, kept as given; never logged
    BYTE Mode = 0;
    int Type = 0;  // proxy type, 0 to 4

    void Clear();
};
