/*
 * Checks the address of the backup site and splits it into an origin and a directory path that
 * file names can be appended to. Parse must succeed before the other members are used, because it
 * fills the host before its last checks and can leave a refused site half filled.
 */
#include "host/inet/SiteAddress.h"

#include "platform/Http.h"

bool SiteAddress::IsLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;  // the HTTP client resolves it to the loopback itself
    return IsLoopbackLiteral(host);
}

bool SiteAddress::Parse(const std::string& address, SiteAddress& site, std::string& error) {
    HttpAddress url;
    // An address without a scheme is an https one.
    if (!ParseHttpAddress(address, url)) {
        error = "L'adresse du site de sauvegarde en ligne n'est pas une adresse web valide : " + address;
        return false;
    }
    const std::string& scheme = url.scheme;
    site.host = url.host;
    if (scheme != "https" && scheme != "http") {
        error = "L'adresse du site de sauvegarde en ligne doit commencer par https:// : " + address;
        return false;
    }
    if (url.hasUser || url.hasPassword) {
        // The text leaves out the address, which would repeat the password.
        error =
            "L'adresse du site de sauvegarde en ligne ne doit contenir ni identifiant ni mot de passe : "
            "le compte se règle à part.";
        return false;
    }
    // File names are appended to the end of the address, so after a question mark they would land
    // in the query.
    if (url.hasQuery) {
        error = "L'adresse du site de sauvegarde en ligne ne doit pas contenir de paramètres (« ? ») : " + address;
        return false;
    }
    site.secure = scheme == "https";
    if (!site.secure && !IsLoopbackHost(site.host)) {
        error = "Envoi refusé : l'adresse « " + address +
                " » n'est pas chiffrée (http://). Seul un serveur de ce poste peut être joint sans chiffrement ; "
                "utilisez une adresse https://.";
        return false;
    }
    const std::string& port = url.port;
    site.origin = scheme + "://" + site.host + (port.empty() ? "" : ":" + port);
    site.path = url.path;
    // The first step makes the path non-empty, which back() needs. "a/b" becomes "/a/b/", and an
    // empty path becomes "/".
    if (site.path.empty() || site.path.front() != '/') site.path.insert(0, "/");
    if (site.path.back() != '/') site.path += '/';
    return true;
}

// Only the name is escaped; the path keeps the encoding it was given and already ends with a slash
// after Parse.
std::string SiteAddress::FileUrl(const std::string& utf8Name) const {
    return DirectoryUrl() + EscapeUrlSegment(utf8Name);
}

bool SiteAddress::Parent(const std::string& path, std::string& parent) {
    if (path.size() <= 1) return false;
    // The search starts before the final slash: for "/a/" it starts at index 1, finds index 0 and
    // gives "/".
    const std::size_t slash = path.rfind('/', path.size() - 2);
    if (slash == std::string::npos) return false;
    parent = path.substr(0, slash + 1);
    return true;
}
