// Reads and writes the HTTP proxy settings (EHTTPProxy) as XML.
//
// File: DefaultFileName in the installation's configuration directory (special
// directory 10) unless a path is given. Format (UTF-8):
//   <ProxyHTTP>
//     <Hote>host</Hote> <Port>8080</Port> <Utilisateur>name</Utilisateur>
//     <MotDePasse>password</MotDePasse>
//   </ProxyHTTP>
// Missing elements read as empty or 0. The file holds the user's proxy password
// as given, so it is written readable by its owner only.
#pragma once

#include "host/inet/EHTTPProxy.h"
#include "runtime/Chaine.h"

class EProxyFileHTTP {
public:
    static constexpr const char* DefaultFileName = "ProxyHTTP.xml";

    // An empty or null path stands for the default file of the installation.
    explicit EProxyFileHTTP(char const* path = "");

    // False when the file is missing or unreadable; the settings are then empty.
    bool Read(EHTTPProxy& proxy) const;
    bool Write(EHTTPProxy const& proxy) const;

    Chaine const& Path() const { return path_; }

private:
    Chaine path_;
};
