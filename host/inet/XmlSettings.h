// Shared reading and writing of the small XML settings files of the internet
// library (online-backup account, proxies). Texts are UTF-8 in the file and
// Windows-1252 in memory; paths are Windows paths.
#pragma once

#include "runtime/Chaine.h"

#include <pugixml.hpp>

#include <string>

namespace XmlSettings {

// The file to use: path when given, else defaultName in the installation's
// configuration directory (special directory 10); empty when there is none.
Chaine ResolvePath(char const* path, char const* defaultName);

// Loads the file and finds its root element rootName; false when the file is
// missing, unreadable, not XML or has another root.
bool Load(const Chaine& path, const char* rootName, pugi::xml_document& document, pugi::xml_node& root);

// The bytes of a regular file of at most 1 MB, opened without waiting (a FIFO, a
// device or a directory in its place is refused, never waited on).
bool ReadRegularFile(const std::string& posixPath, std::string& bytes);

// The settings files that can hold a secret (the online account's, the proxies')
// made owner-only again when they are not: a configuration restore, a copy or an
// editor may have left them readable by others. Only regular files of this user,
// never through a link. Load does it for the file it reads.
void KeepSecretFilesPrivate();
bool KeepPrivate(const std::string& posixPath);

// Writes the document, readable and writable by its owner only (it may hold
// passwords); the directory must exist.
bool Save(const Chaine& path, const pugi::xml_document& document);
// Replaces a file atomically with bytes: a temporary file of mode 0600 beside it,
// synced, renamed over it, the directory synced.
bool WritePrivateFile(const std::string& posixPath, const std::string& bytes);

// The text of the child element name; empty when it is missing.
Chaine Text(const pugi::xml_node& root, const char* name);
// Its decimal value; 0 when it is missing, not a number or above max.
unsigned long Number(const pugi::xml_node& root, const char* name, unsigned long max);
void SetText(pugi::xml_node& root, const char* name, const Chaine& text);
void SetNumber(pugi::xml_node& root, const char* name, unsigned long value);

// The proxy server's elements that the FTP and HTTP proxy files share: host,
// port, user name and password (Proxy is EFTPProxy or EHTTPProxy).
template <class Proxy>
void ReadProxyServer(const pugi::xml_node& root, Proxy& proxy) {
    proxy.Host = Text(root, "Hote");
    proxy.Port = static_cast<decltype(proxy.Port)>(Number(root, "Port", 0xFFFF));
    proxy.UserName = Text(root, "Utilisateur");
    proxy.Password = Text(root, "MotDePasse");
}

template <class Proxy>
void WriteProxyServer(pugi::xml_node& root, const Proxy& proxy) {
    SetText(root, "Hote", proxy.Host);
    SetNumber(root, "Port", proxy.Port);
    SetText(root, "Utilisateur", proxy.UserName);
    SetText(root, "MotDePasse", proxy.Password);
}

}  // namespace XmlSettings
