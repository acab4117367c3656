#include "host/inet/EProxyFileFTP.h"

#include "host/inet/XmlSettings.h"

namespace {
constexpr const char* kRoot = "ProxyFTP";
}

EProxyFileFTP::EProxyFileFTP(char const* path) : path_(XmlSettings::ResolvePath(path, DefaultFileName)) {}

bool EProxyFileFTP::Read(EFTPProxy& proxy) const {
    proxy.Clear();
    pugi::xml_document document;
    pugi::xml_node root;
    if (!XmlSettings::Load(path_, kRoot, document, root)) return false;
    XmlSettings::ReadProxyServer(root, proxy);
    proxy.Mode = static_cast<BYTE>(XmlSettings::Number(root, "Mode", 0xFF));
    proxy.Type = static_cast<int>(XmlSettings::Number(root, "Type", 0x7FFF));
    return true;
}

bool EProxyFileFTP::Write(EFTPProxy const& proxy) const {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRoot);
    XmlSettings::WriteProxyServer(root, proxy);
    XmlSettings::SetNumber(root, "Mode", proxy.Mode);
    XmlSettings::SetNumber(root, "Type", static_cast<unsigned long>(proxy.Type < 0 ? 0 : proxy.Type));
    return XmlSettings::Save(path_, document);
}
