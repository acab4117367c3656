// Reads and writes the FTP proxy settings (EFTPProxy) as XML.
//
// File: DefaultFileName in the installation's configuration directory (special
// directory 10) unless a path is given. Format (UTF-8):
//   <ProxyFTP>
//     <Hote>host</Hote> <Port>21</Port> <Utilisateur>name</Utilisateur>
//     <MotDePasse>password</MotDePasse> <Mode>0</Mode> <Type>0</Type>
//   </ProxyFTP>
// Missing elements read as empty or 0. The file holds the user's proxy password
// as given, so it is written readable by its owner only.
#pragma once

#include "host/inet/EFTPProxy.h"
#include "runtime/Chaine.h"

class EProxyFileFTP {
public:
    static constexpr const char* DefaultFileName = "ProxyFTP.xml";

    // An empty or null path stands for the default file of the installation.
    explicit EProxyFileFTP(char const* path = "");

    // False when the file is missing or unreadable; the settings are then empty.
    bool Read(EFTPProxy& proxy) const;
    bool Write(EFTPProxy const& proxy) const;

    Chaine const& Path() const { return path_; }

private:
    Chaine path_;
};
