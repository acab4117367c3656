/*
 * Searches the list linearly: by extension to the end, by software code stopping at the first
 * match; results point at elements, not copies.
 */
#include "host/folders/CApplications.h"

const CAppInfos* CApplications::FindByExtension(const char* extension) const {
    const CAppInfos* found = nullptr;
    for (const CAppInfos& app : *this)
        if (app.GetExtension().EqualsNoCase(extension)) found = &app;
    return found;
}

const CAppInfos* CApplications::FindBySoftware(const char* software) const {
    for (const CAppInfos& app : *this)
        if (app.GetSoftware().EqualsNoCase(software)) return &app;
    return nullptr;
}
