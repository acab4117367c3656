// FolderMarker: the text of a folder's marker file (see docs/installation.md).
//   [Dossier]  RaisonSociale, Logiciel, Cle, Demo, DerniereSauvegarde, MotDePasse
//              (salted hash only), Description
//   [Exercices] <number>=<display name>
// Keys the library does not know are kept when the marker is written back.
#pragma once

#include "host/installation/IniFile.h"
#include "runtime/Chaine.h"

#include <cstdint>
#include <map>
#include <string>

class FolderMarker {
public:
    enum _ReadResult { eReadOK, eReadMissing, eReadError, eReadNotAMarker };

    _ReadResult Read(const std::string& posixPath);
    bool Write(const std::string& posixPath) const;

    Chaine company;
    Chaine software;
    std::uint64_t key = 0;
    bool demo = false;
    Chaine lastBackup;    // YYYYMMDD, empty when never saved
    Chaine passwordHash;  // CCryptPassword::Encoded(), empty when not protected
    Chaine description;
    std::map<int, Chaine> exercices;

private:
    IniFile file_;
};
