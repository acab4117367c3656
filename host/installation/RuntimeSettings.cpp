/*
 * Answers questions about names and titles from the current installation, looked up anew on each
 * call, so a newly opened one takes effect at once. Without one, results are empty.
 */
#include "host/installation/RuntimeSettings.h"

#include "host/installation/Installation.h"

bool RuntimeSettings::Get(const char* name, Chaine& value) {
    const Installation* inst = Installation::Current();
    if (!inst) {
        value.Empty();
        return false;
    }
    return inst->GetSetting(name, value);
}

Chaine RuntimeSettings::Get(const char* name) {
    Chaine value;
    Get(name, value);
    return value;
}

bool RuntimeSettings::Exists(const char* name) {
    Chaine value;
    return Get(name, value);
}

Chaine RuntimeSettings::ApplicationTitle() {
    Chaine title;
    if (const Installation* inst = Installation::Current()) inst->GetString(57344u, title);
    return title;
}

Chaine RuntimeSettings::ApplicationName() {
    Chaine name;
    // Only an absent setting leads to the title; an empty one is returned as it is.
    return Get("App.Name", name) ? name : ApplicationTitle();
}

Chaine RuntimeSettings::PublisherName() { return Get("App.SocietyName"); }

Chaine RuntimeSettings::PublisherShortName() {
    Chaine name;
    // Here an empty setting also falls back.
    return Get("App.SocietyNameAbrev", name) && !name.IsEmpty() ? name : PublisherName();
}
