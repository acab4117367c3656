// CApplications: the applications of a folder set; CAppInfos: one of them.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/PTableau.h"

class CAppInfos {
public:
    CAppInfos() = default;
    CAppInfos(const Chaine& software, const Chaine& extension, const Chaine& name)
        : software_(software), extension_(extension), name_(name) {}

    const Chaine& GetSoftware() const { return software_; }    // software code ("COMPTA")
    const Chaine& GetExtension() const { return extension_; }  // folder-file extension, no dot
    const Chaine& GetAppName() const { return name_; }         // application name

private:
    Chaine software_;
    Chaine extension_;
    Chaine name_;
};

class CApplications : public PTableau<CAppInfos> {
public:
    // The application owning the extension (case-insensitive; the last one listed
    // wins, as a lookup table built in list order would), or nullptr.
    const CAppInfos* FindByExtension(const char* extension) const;
    const CAppInfos* FindBySoftware(const char* software) const;
};
