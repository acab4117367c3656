#include "host/inet/EProxyFileHTTP.h"

#include "host/inet/XmlSettings.h"

namespace {
constexpr const char* kRoot = "ProxyHTTP";
}

EProxyFileHTTP::EProxyFileHTTP(char const* path) : path_(XmlSettings::ResolvePath(path, DefaultFileName)) {}

bool EProxyFileHTTP::Read(EHTTPProxy& proxy) const {
    proxy.Clear();
    pugi::xml_document document;
    pugi::xml_node root;
    if (!XmlSettings::Load(path_, kRoot, document, root)) return false;
    XmlSettings::ReadProxyServer(root, proxy);
    return true;
}

bool EProxyFileHTTP::Write(EHTTPProxy const& proxy) const {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRoot);
    XmlSettings::WriteProxyServer(root, proxy);
    return XmlSettings::Save(path_, document);
}
