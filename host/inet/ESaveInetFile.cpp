/*
 * Maps the three texts of the configuration to child elements of one XML root, leaving file access
 * to XmlSettings. The path is resolved once, in the constructor; when that gives an empty path,
 * Read and Write return false.
 */
#include "host/inet/ESaveInetFile.h"

#include "host/inet/XmlSettings.h"

namespace {
constexpr const char* kRoot = "SauvegardeInternet";
}

ESaveInetFile::ESaveInetFile(char const* path) : path_(XmlSettings::ResolvePath(path, DefaultFileName)) {}

bool ESaveInetFile::Read(ESaveInetConfig& config) const {
    // Emptied before loading, so a failed load cannot leave an earlier account in place.
    config.Clear();
    pugi::xml_document document;
    pugi::xml_node root;
    if (!XmlSettings::Load(path_, kRoot, document, root)) return false;
    config.AccountId = XmlSettings::Text(root, "Compte");
    config.AccountData = XmlSettings::Text(root, "Donnees");
    config.CaFile = XmlSettings::Text(root, "FichierCA");
    return true;
}

bool ESaveInetFile::Write(ESaveInetConfig const& config) const {
    // Starts from a new document, so elements other than these three are not carried over from the
    // old file.
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRoot);
    XmlSettings::SetText(root, "Compte", config.AccountId);
    XmlSettings::SetText(root, "Donnees", config.AccountData);
    if (!config.CaFile.IsEmpty()) XmlSettings::SetText(root, "FichierCA", config.CaFile);
    return XmlSettings::Save(path_, document);
}
