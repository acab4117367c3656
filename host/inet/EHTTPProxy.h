// HTTP proxy settings of the installation.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"

class EHTTPProxy {
public:
    // load true reads the installation's default settings file at once
    // (EProxyFileHTTP); false leaves the settings empty.
    explicit EHTTPProxy(bool load = false);

    Chaine Host;  // empty: no proxy
    WORD Port = 0;
    Chaine UserName;
    Chaine Password;  // a setting of the user, kept as given; never logged

    void Clear();
};
