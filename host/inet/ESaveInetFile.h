// Reads and writes the online-backup configuration (ESaveInetConfig) as XML.
//
// File: DefaultFileName in the installation's configuration directory (special
// directory 10) unless a path is given. Format (UTF-8):
//   <SauvegardeInternet>
//     <Compte>account identifier</Compte>
//     <Donnees>account data: the account's secret, sealed (OnlineSecret)</Donnees>
//     <FichierCA>Windows path of an extra CA file (optional)</FichierCA>
//   </SauvegardeInternet>
// The account data holds a secret: the file is replaced atomically, readable by its
// owner only, and its texts are never logged.
#pragma once

#include "host/inet/ESaveInetConfig.h"
#include "runtime/Chaine.h"

class ESaveInetFile {
public:
    static constexpr const char* DefaultFileName = "SauvegardeInternet.xml";

    // An empty or null path stands for the default file of the installation.
    explicit ESaveInetFile(char const* path = "");

    // False when the file is missing or unreadable; the configuration is then
    // empty ("not configured").
    bool Read(ESaveInetConfig& config) const;
    bool Write(ESaveInetConfig const& config) const;

    Chaine const& Path() const { return path_; }

private:
    Chaine path_;
};
