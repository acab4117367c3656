#include "host/inet/SiteAddress.h"

#include <curl/curl.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>

namespace {

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

std::string Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

bool Has(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK && text;
    curl_free(text);
    return present;
}

}  // namespace

bool SiteAddress::IsLoopbackHost(const std::string& host) {
    if (host == "localhost") return true;  // libcurl resolves it to the loopback itself
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

bool SiteAddress::Parse(const std::string& address, SiteAddress& site, std::string& error) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    // An address without a scheme is an https one.
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK) {
        error = "L'adresse du site de sauvegarde en ligne n'est pas une adresse web valide : " + address;
        return false;
    }
    const std::string scheme = Part(url.get(), CURLUPART_SCHEME);
    site.host = Part(url.get(), CURLUPART_HOST);
    if (scheme != "https" && scheme != "http") {
        error = "L'adresse du site de sauvegarde en ligne doit commencer par https:// : " + address;
        return false;
    }
    if (Has(url.get(), CURLUPART_USER) || Has(url.get(), CURLUPART_PASSWORD)) {
        error =
            "L'adresse du site de sauvegarde en ligne ne doit contenir ni identifiant ni mot de passe : "
            "le compte se règle à part.";
        return false;
    }
    if (Has(url.get(), CURLUPART_QUERY)) {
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
    const std::string port = Part(url.get(), CURLUPART_PORT);
    site.origin = scheme + "://" + site.host + (port.empty() ? "" : ":" + port);
    site.path = Part(url.get(), CURLUPART_PATH);
    if (site.path.empty() || site.path.front() != '/') site.path.insert(0, "/");
    if (site.path.back() != '/') site.path += '/';
    return true;
}

std::string SiteAddress::FileUrl(const std::string& utf8Name) const {
    char* escaped = curl_easy_escape(nullptr, utf8Name.c_str(), static_cast<int>(utf8Name.size()));
    const std::string url = DirectoryUrl() + (escaped ? escaped : "");
    curl_free(escaped);
    return url;
}

bool SiteAddress::Parent(const std::string& path, std::string& parent) {
    if (path.size() <= 1) return false;
    const std::size_t slash = path.rfind('/', path.size() - 2);
    if (slash == std::string::npos) return false;
    parent = path.substr(0, slash + 1);
    return true;
}
