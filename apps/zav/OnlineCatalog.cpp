/*
 * Lists, checks and deletes backup archives on a WebDAV server. Archives are downloaded to a
 * scratch directory and judged there by BackupCatalog, since it works on local files. Each public
 * function opens its own connection from the settings stored at that moment. The path that List
 * puts in an entry is the URL that IsSound and Remove later send requests to.
 */
#include "OnlineCatalog.h"

#include "OnlineSettings.h"
#include "WorkDirectory.h"

#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/inet/SiteAddress.h"
#include "online/service/WebDavClient.h"
#include "platform/PathMap.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unistd.h>

namespace OnlineCatalog {

namespace {

// Never asks for a stop, so a transfer made here ends only by completing or failing.
class NoWatcher : public WebDavClient::Watcher {
public:
    bool Stopped() override { return false; }
    void Progress(std::uint64_t, std::uint64_t) override {}
};

// The account's connection settings, as the send reads them; false with error.
bool connectionSettings(WebDavClient::Settings& settings, std::string& error) {
    ESaveInetConfig config;
    ESaveInetFile("").Read(config);
    settings.login = config.AccountId.ToUtf8();
    // Without a login the secret is not opened at all. With one, only kFailed stops the
    // connection.
    if (!settings.login.empty() &&
        OnlineSecret::Open(config.AccountData, config.AccountId, settings.password) == OnlineSecret::kFailed) {
        error =
            "Le mot de passe enregistré du compte de sauvegarde en ligne ne peut pas être lu : enregistrez-le de "
            "nouveau (zav online config).";
        return false;
    }
    if (!config.CaFile.IsEmpty() && !PathMap::ToPosix(config.CaFile, settings.caFile)) {
        error = "Le fichier de certificats du serveur de sauvegarde est introuvable : " + config.CaFile.ToUtf8();
        return false;
    }
    settings.userAgent = "zav";
    return true;
}

// The client is built on the watcher and declared after it, so it is destroyed first.
struct Connection {
    SiteAddress site;
    NoWatcher watcher;
    std::unique_ptr<WebDavClient> client;
};

// The address is parsed before the account is read, so a malformed one is reported without opening
// the secret.
bool connect(Connection& connection, std::string& error) {
    if (!SiteAddress::Parse(OnlineSettings::Current().site.ToUtf8(), connection.site, error)) return false;
    WebDavClient::Settings settings;
    if (!connectionSettings(settings, error)) return false;
    connection.client = std::make_unique<WebDavClient>(settings, connection.watcher);
    if (connection.client->Ready()) return true;
    error = "La connexion au serveur de sauvegarde ne peut pas être préparée.";
    return false;
}

// "%41" as "A": the member's name as the archive was named.
std::string decoded(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist, so "%4" at the end or "%zz" is copied as it stands. In "a%20b"
        // the escape at index 1 becomes a space, i moves to 3, and the loop's own step reaches
        // "b". Output is not decoded again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The transport error when no HTTP answer came, else the status code.
std::string reason(const WebDavClient::Reply& reply) {
    return !reply.Answered() ? reply.error : "statut HTTP " + std::to_string(reply.status);
}

// The archive at url into a private temporary file; its path, empty on failure.
std::string fetch(WebDavClient& client, const std::string& url, const std::string& directory) {
    const std::string path = directory + "/archive.zip";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return "";
    const WebDavClient::Reply reply = client.Get(url, file);
    // Closing flushes the last buffered bytes, so a full disk may show only here; the copy counts
    // only if this succeeds too.
    const bool written = std::fclose(file) == 0;
    return reply.Ok() && written ? path : "";
}

}  // namespace

bool List(const CatalogTarget& target, const std::string& password, std::vector<CatalogedBackup>& found,
          std::string& error) {
    // Emptied first, so a failed listing does not leave earlier results behind.
    found.clear();
    Connection connection;
    if (!connect(connection, error)) return false;
    const std::string directoryUrl = connection.site.DirectoryUrl();
    const WebDavClient::Reply listing = connection.client->PropfindMembers(directoryUrl);
    // 207 (Multi-Status) is WebDAV's answer to PROPFIND; another success code does not carry a
    // member list.
    if (!listing.Ok() || listing.status != 207) {
        error =
            "Le répertoire de sauvegarde du serveur ne peut pas être listé (" + directoryUrl + ") : " + reason(listing);
        return false;
    }
    for (const WebDavClient::Member& member : WebDavClient::Members(listing.body)) {
        // For "/dav/My%20save.zip" the name is "My save.zip". Without a slash, npos + 1 wraps to 0
        // and the whole href is taken; with a final slash the name is empty and the member is
        // skipped.
        const std::string name = decoded(member.href.substr(member.href.find_last_of('/') + 1));
        // These tests need only the listing, so they come before the costly download.
        if (member.collection || name.empty() || name[0] == '.' || !BackupCatalog::MayBeBackup(name)) continue;
        const std::string url = connection.site.FileUrl(name);
        WorkDirectory scratch("ZavOnline");
        const std::string copy = scratch.Posix().empty() ? "" : fetch(*connection.client, url, scratch.Posix());
        CatalogedBackup backup;
        // A member that cannot be fetched, or is not recognised for this target and password, is
        // left out without failing the whole list.
        if (copy.empty() || !BackupCatalog::Recognise(copy, target, password, backup)) continue;
        // Recognise worked on the temporary copy; name, path and size are set to those of the
        // server's file.
        backup.name = name;
        backup.path = url;
        backup.size = member.length;
        found.push_back(backup);
    }
    std::sort(found.begin(), found.end(), [](const CatalogedBackup& a, const CatalogedBackup& b) {
        // Equal times fall back to the name, descending, so the order does not depend on the
        // server's.
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    return true;
}

// False also covers a failed connection or download, whose reason is dropped, so it does not prove
// the archive damaged.
bool IsSound(const CatalogedBackup& backup, const std::string& password) {
    Connection connection;
    std::string error;
    WorkDirectory scratch("ZavOnline");
    if (scratch.Posix().empty() || !connect(connection, error)) return false;
    const std::string copy = fetch(*connection.client, backup.path, scratch.Posix());
    return !copy.empty() && BackupCatalog::IsSound(copy, password);
}

bool Remove(const CatalogedBackup& backup, std::string& error) {
    Connection connection;
    if (!connect(connection, error)) return false;
    const WebDavClient::Reply removed = connection.client->Delete(backup.path);
    const WebDavClient::Reply checked = connection.client->Propfind(backup.path);
    // Only a 404 from the check proves the removal. An archive already gone therefore counts as
    // removed, while a DELETE that reports success but leaves the file does not.
    if (!checked.Answered() || checked.status != 404) {
        error =
            "« " + backup.path + " » n'a pas pu être supprimé du serveur : " + reason(removed.Ok() ? checked : removed);
        return false;
    }
    // Its record goes with it; a server without one answers 404.
    connection.client->Delete(backup.path + ".xml");
    // The answer to the record's deletion is not examined: the archive itself is already confirmed
    // gone.
    return true;
}

}  // namespace OnlineCatalog
