#include "host/inet/EProxyFileHTTP.h"

#include "host/inet/XmlSettings.h"

namespace {
constexpr const char* kRoot = "ProxyHTTP";
}

EProxyFileHTTP::EProxyFileHTTP(char const* path) : path_(XmlSettings::ResolvePath(path, DefaultFileName)) {}

bool EProxyFileHTTP::Read(EHTTPProxy& proxy) const
{
    proxy.Clear();
    pugi::xml_document document;
    pugi::xml_node root;
    if (!XmlSettings::Load(path_, kRoot, document, root))
        return false;
    proxy.Host = XmlSettings::Text(root, "Hote");
    proxy.Port = static_cast<WORD>(XmlSettings::Number(root, "Port", 0xFFFF));
    proxy.UserName = XmlSettings::Text(root, "Utilisateur");
    proxy.Password = XmlSettings::Text(root, "MotDePasse");
    return true;
}

bool EProxyFileHTTP::Write(EHTTPProxy const& proxy) const
{
    pugi::xml_document document;
    pugi::xml_node root = document.append_child(kRoot);
    XmlSettings::SetText(root, "Hote", proxy.Host);
    XmlSettings::SetNumber(root, "Port", proxy.Port);
    XmlSettings::SetText(root, "Utilisateur", proxy.UserName);
    XmlSettings::SetText(root, "MotDePasse", proxy.Password);
    return XmlSettings::Save(path_, document);
}
