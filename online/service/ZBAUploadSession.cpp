#include "online/service/ZBAUploadSession.h"

#include "classlib/core/WinMessages.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/tools/WebURL.h"
#include "platform/Crypto.h"
#include "platform/Http.h"
#include "platform/PathMap.h"
#include "runtime/Chaine.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <sstream>
#include <thread>

namespace {

// Notifications to the client's window (the user message base plus 1012 onwards).
constexpr UINT kStep = WM_USER + 1012;
// Carries the size of the upload in WPARAM and the bytes sent in LPARAM; a non-zero answer stops
// the send.
constexpr UINT kProgress = WM_USER + 1014;
constexpr UINT kCancelCheck = WM_USER + 1017;

constexpr int kSiteAddress = 11;  // the installation's online-backup site
constexpr auto kCheckInterval = std::chrono::milliseconds(20);
constexpr auto kProgressInterval = std::chrono::milliseconds(50);
constexpr long kCleanupTimeoutMs = 2000;  // a temporary file's removal after a failure, connection included
// After a cancel the person waits: a server that answers removes the file well within
// this, even loaded; a stalled one would not answer in any time, and the file stays hidden.
constexpr long kCleanupAfterCancelTimeoutMs = 1000;

const char kCancelled[] = "L'envoi a été interrompu à la demande de l'utilisateur.";

// The library's texts are written in UTF-8 here and kept in the records' code page.
std::string Ansi(const std::string& utf8) { return Chaine::FromUtf8(utf8.c_str()).Str(); }

// Measures the field before copying it, so a field filled to its last byte without a terminator is
// not read past its end.
template <std::size_t N>
std::string Utf8Field(const char (&field)[N]) {
    return Chaine(std::string(field, ZBAFieldLength(field)).c_str()).ToUtf8();
}

std::string FileName(const std::string& windowsPath) {
    // The colon counts as a separator too: "C:\Data\a.zip" and "C:a.zip" both give "a.zip".
    const std::size_t sep = windowsPath.find_last_of("\\/:");
    return sep == std::string::npos ? windowsPath : windowsPath.substr(sep + 1);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::string RandomHex() {
    unsigned char bytes[6] = {};
    hostcrypto::Random(bytes, sizeof bytes);
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : bytes) {
        hex += digits[b >> 4];
        hex += digits[b & 15];
    }
    return hex;
}

// Why a request will be tried again, in the person's words (the HTTP client's own text goes to
// the detail of a failure, never into a message).
std::string Reason(const WebDavClient::Reply& reply) {
    switch (reply.failure) {
    case HttpError::kNone: return "code HTTP " + std::to_string(reply.status);
    case HttpError::kConnect: return "connexion refusée";
    case HttpError::kTimeout: return "délai dépassé";
    case HttpError::kTlsHandshake: return "négociation sécurisée interrompue";
    default: return "connexion interrompue";
    }
}

// The sidecar file: what the backup record says of the archive, for a person who
// browses the server (never the account data nor the partner password).
std::string SidecarText(ZBABackupRecord const& record, const std::string& name, std::uint64_t size) {
    pugi::xml_document document;
    pugi::xml_node root = document.append_child("Sauvegarde");
    const auto add = [&root](const char* element, const std::string& text) {
        root.append_child(element).text().set(text.c_str());
    };
    add("Archive", name);
    add("Taille", std::to_string(size));
    // Any value other than 1 is written as a folder backup.
    add("Type", record.saveType == 1 ? "Complete" : "Dossier");
    add("Description", Utf8Field(record.description));
    add("Commentaire", Utf8Field(record.comment));
    add("Application", Utf8Field(record.applicationShortName));
    add("Version", Utf8Field(record.applicationVersion));
    add("Pays", Utf8Field(record.countryCode));
    add("Compte", Utf8Field(record.accountId));
    std::ostringstream out;
    // The encoding must agree with the charset that UploadSidecar announces in its Content-Type.
    document.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
}

}  // namespace

ZBAUploadSession::ZBAUploadSession(ZBAInitRecord const& init) : init_(init) {}

ZBAUploadSession::~ZBAUploadSession() {
    std::memset(&init_, 0, sizeof(init_));  // it holds the proxy passwords
}

void ZBAUploadSession::SetStatus(const std::string& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = Ansi(status);
}

bool ZBAUploadSession::Fail(const std::string& error, const std::string& detail) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = Ansi(error);
    detail_ = detail;
    return false;
}

void ZBAUploadSession::FillDetail(char* text, std::size_t size) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (size == 0) return;
    const std::string detail = Ansi(detail_);
    const std::size_t n = std::min(size - 1, detail.size());
    std::memcpy(text, detail.data(), n);
    std::memset(text + n, 0, size - n);
}

void ZBAUploadSession::FillStatus(ZBAStatusRecord* status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    ZBASetField(status->statusText, status_.c_str());
    ZBASetField(status->errorText, error_.c_str());
}

// Returns true when the send must stop, the reverse of the methods here that return true on
// success. The text is stored first so that the window finds it when it handles the message.
// SetStatus has released the mutex by then: SendMessage waits for the window, and a handler asking
// for the status would otherwise block for good.
bool ZBAUploadSession::Step(int step, const std::string& status) {
    SetStatus(status);
    if (SendMessage(init_.window, kStep, static_cast<WPARAM>(step), 0) != 0) {
        // A stop answered to a step is confirmed by a cancel check, which the client records.
        SendMessage(init_.window, kCancelCheck, 0, 0);
        stopped_ = true;
    }
    return stopped_;
}

bool ZBAUploadSession::Stopped() {
    // Once set, a stop holds for the rest of the send and the window is not asked again.
    if (stopped_) return true;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCheck_ < kCheckInterval) return false;
    lastCheck_ = now;
    // While ignoreStops_ is set the question is still sent, but its answer is disregarded;
    // RemoveTemporary relies on this.
    if (SendMessage(init_.window, kCancelCheck, 0, 0) != 0 && !ignoreStops_) stopped_ = true;
    return stopped_;
}

void ZBAUploadSession::Progress(std::uint64_t total, std::uint64_t done) {
    const auto now = std::chrono::steady_clock::now();
    // Drops repeated figures and those that come within 50 ms of the last one. The final figure,
    // done equal to total, passes regardless of the delay, so the display can reach the end.
    if (done == lastDone_ || (done != total && now - lastProgress_ < kProgressInterval)) return;
    lastDone_ = done;
    lastProgress_ = now;
    if (SendMessage(init_.window, kProgress, static_cast<WPARAM>(total), static_cast<LPARAM>(done)) != 0)
        stopped_ = true;
}

// Sleeps in slices of 20 ms so that a cancel cuts the delay short. True means that the whole time
// passed without a stop.
bool ZBAUploadSession::Wait(int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (Stopped()) return false;
        std::this_thread::sleep_for(kCheckInterval);
    }
    return !Stopped();
}

// Repeats a request while its failure looks temporary, waiting kRetryDelays[attempt] seconds
// before the next try; n delays allow n + 1 requests. The last reply is returned whatever it is,
// so callers still have to judge it. The request runs several times and must be repeatable. step_
// and stepText_ must describe the current stage beforehand, since the retry message is built from
// them.
ZBAUploadSession::Reply ZBAUploadSession::WithRetries(const std::function<Reply()>& request) {
    constexpr std::size_t kRetries = sizeof kRetryDelays / sizeof kRetryDelays[0];
    for (std::size_t attempt = 0;; ++attempt) {
        Reply reply = request();
        if (reply.stopped || !WebDavClient::IsTransient(reply) || attempt == kRetries) return reply;
        const int delay = kRetryDelays[attempt];
        const int step = step_;
        const std::string text = stepText_;
        // The result can be ignored: a stop answered here is held in stopped_, and Wait sees it at
        // once.
        Step(step, text + " : nouvelle tentative dans " + std::to_string(delay) + " s (" + Reason(reply) + ")");
        if (!Wait(delay)) {
            // Marks the failed reply as stopped, so FailWith reports a cancel and not the network
            // error that led to the wait.
            reply.stopped = true;
            return reply;
        }
        // Puts the plain stage text back in place of the retry notice.
        Step(step, text);
    }
}

// The message is French only; the HTTP client's text (English) is the failure's detail.
bool ZBAUploadSession::FailWith(const Reply& reply) {
    if (reply.stopped) return Fail(kCancelled);
    if (reply.overtime)
        return Fail("Le serveur de sauvegarde n'a pas fini de répondre dans le temps admis (" +
                        std::to_string((WebDavClient::AnswerTimeMs() + 999) / 1000) + " s) : l'envoi est abandonné.",
                    reply.error);
    if (reply.tooLarge)
        return Fail("Le serveur de sauvegarde a envoyé une réponse plus grande que la taille admise (" +
                        std::to_string(WebDavClient::kMaxAnswer / (1 << 20)) + " Mo) : l'envoi est abandonné.",
                    reply.error);
    if (reply.failure != HttpError::kNone) {
        switch (reply.failure) {
        case HttpError::kCertificate:
        case HttpError::kCaFile:
            return Fail(
                "Le certificat du serveur de sauvegarde n'est pas reconnu : l'envoi est refusé. Pour un "
                "serveur à certificat propre, indiquez le fichier de son autorité de certification dans "
                "les réglages de la sauvegarde en ligne.",
                reply.error);
        case HttpError::kResolve:
            return Fail("Le serveur de sauvegarde est introuvable : son nom n'a pas pu être résolu.", reply.error);
        case HttpError::kConnect:
            return Fail(
                "Le serveur de sauvegarde ne répond pas : la connexion a été refusée ou n'a pas pu être "
                "établie.",
                reply.error);
        case HttpError::kTimeout: return Fail("Le serveur de sauvegarde n'a pas répondu à temps.", reply.error);
        default:
            return Fail(
                "Échec de l'envoi vers le serveur de sauvegarde : la connexion a été interrompue ou le "
                "transfert a échoué (erreur " +
                    std::to_string(static_cast<int>(reply.code)) + ").",
                reply.error);
        }
    }
    const std::string code = " (code HTTP " + std::to_string(reply.status) + ").";
    switch (reply.status) {
    case 401: return Fail("Le serveur de sauvegarde a refusé l'identifiant ou le mot de passe du compte" + code);
    case 403: return Fail("Le compte n'a pas le droit d'écrire à l'adresse de sauvegarde" + code);
    case 404:
    case 405:
    case 409: return Fail("L'adresse de sauvegarde est introuvable sur le serveur : vérifiez l'adresse du site" + code);
    case 413: return Fail("L'archive dépasse la taille que le serveur de sauvegarde accepte" + code);
    case 507: return Fail("Le serveur de sauvegarde est plein : l'archive n'a pas pu y être enregistrée" + code);
    default: return Fail("Le serveur de sauvegarde a refusé l'envoi" + code);
    }
}

bool ZBAUploadSession::ConnectionSettings(WebDavClient::Settings& settings) {
    ESaveInetConfig config;
    ESaveInetFile("").Read(config);
    settings.login = config.AccountId.ToUtf8();
    if (!settings.login.empty() &&
        OnlineSecret::Open(config.AccountData, config.AccountId, settings.password) == OnlineSecret::kFailed)
        return Fail(
            "Le mot de passe enregistré du compte de sauvegarde en ligne ne peut pas être lu par cet "
            "utilisateur : enregistrez-le de nouveau (zav online config).");
    if (!config.CaFile.IsEmpty()) {
        if (!PathMap::ToPosix(config.CaFile, settings.caFile) || !IsRegularFile(settings.caFile))
            return Fail("Le fichier de certificats du serveur de sauvegarde est introuvable : " +
                        config.CaFile.ToUtf8());
    }
    settings.userAgent = Utf8Field(init_.userAgent);
    settings.proxyHost = Utf8Field(init_.httpHost);
    settings.proxyPort = init_.httpPort;
    settings.proxyUser = Utf8Field(init_.httpUser);
    settings.proxyPassword = Utf8Field(init_.httpPassword);
    return true;
}

bool ZBAUploadSession::EnsureDirectory(WebDavClient& client, const SiteAddress& site, const std::string& path,
                                       int depth) {
    const std::string url = site.origin + path;
    const Reply found = WithRetries([&] { return client.Propfind(url); });
    if (found.Answered() && found.status == 207) {
        if (WebDavClient::IsCollection(found.body)) return true;
        return Fail("L'adresse de sauvegarde désigne un fichier du serveur et non un répertoire : " + url);
    }
    std::string parent;
    if (!found.Answered() || found.status != 404 || depth > 32 || !SiteAddress::Parent(path, parent))
        return FailWith(found);
    if (!EnsureDirectory(client, site, parent, depth + 1)) return false;
    const Reply made = WithRetries([&] { return client.Mkcol(url); });
    // 405: the collection exists (made by an earlier try of this request).
    if (made.Ok() || (made.Answered() && made.status == 405)) return true;
    return FailWith(made);
}

bool ZBAUploadSession::Publish(WebDavClient& client, const std::string& temporary, const std::string& final,
                               Reply& moved) {
    int attempts = 0;
    moved = WithRetries([&] {
        ++attempts;
        return client.Move(temporary, final);
    });
    // A 404 after a lost answer: the earlier try moved it (the size check follows).
    if (moved.Ok() || (attempts > 1 && moved.Answered() && moved.status == 404)) return true;
    RemoveTemporary(client, temporary);
    return FailWith(moved);
}

// Runs after the request that left the file ended, so the stop that ended it (already
// recorded) does not end this one: the request runs to its answer or its short timeout,
// and cancel checks go on meanwhile, so a pause asked of the worker is answered. A stop
// asked during a cleanup after a failure ends it. The final name is never touched.
void ZBAUploadSession::RemoveTemporary(WebDavClient& client, const std::string& temporary) {
    const bool stoppedBefore = stopped_;
    ignoreStops_ = stoppedBefore;
    stopped_ = false;
    client.Delete(temporary, stoppedBefore ? kCleanupAfterCancelTimeoutMs : kCleanupTimeoutMs);
    ignoreStops_ = false;
    // Restores the earlier stop, or keeps one asked for during the cleanup, so that the session
    // still counts as stopped.
    stopped_ = stopped_ || stoppedBefore;
}

bool ZBAUploadSession::UploadArchive(WebDavClient& client, const SiteAddress& site, const std::string& name,
                                     std::FILE* file, std::uint64_t size) {
    // Under a hidden temporary name until it is whole: a half-sent archive never shows
    // under its own name.
    const std::string temporary = site.FileUrl("." + name + "." + RandomHex() + ".part");
    const std::string final = site.FileUrl(name);
    const Reply sent = WithRetries([&] {
        lastDone_ = 0;
        return client.Put(temporary, file, size);
    });
    if (!sent.Ok()) {
        RemoveTemporary(client, temporary);
        return FailWith(sent);
    }
    Reply moved;
    if (!Publish(client, temporary, final, moved)) return false;

    const Reply checked = WithRetries([&] { return client.Propfind(final); });
    if (checked.Answered() && checked.status == 404) return FailedMove(client, temporary, moved);
    if (!checked.Answered() || checked.status != 207) return FailWith(checked);
    std::uint64_t length = 0;
    if (!WebDavClient::ContentLength(checked.body, length) || length != size) {
        // The hidden copy still there: the move was answered but not done, and what lies
        // under the final name is an earlier archive, never deleted for this send.
        if (StillThere(client, temporary))
            return FailedMove(client, temporary, moved, "PROPFIND found the moved copy still at its name");
        client.Delete(final);
        return Fail("Le serveur de sauvegarde ne détient pas l'archive entière (" + std::to_string(length) +
                    " octets sur " + std::to_string(size) + ") : elle y a été effacée.");
    }
    return true;
}

bool ZBAUploadSession::UploadSidecar(WebDavClient& client, const SiteAddress& site, const std::string& name,
                                     ZBABackupRecord const& record, std::uint64_t size) {
    const std::string text = SidecarText(record, name, size);
    const std::string temporary = site.FileUrl("." + name + ".xml." + RandomHex() + ".part");
    const Reply sent = WithRetries([&] { return client.PutText(temporary, text, "application/xml; charset=utf-8"); });
    if (!sent.Ok()) {
        RemoveTemporary(client, temporary);
        return FailWith(sent);
    }
    const std::string final = site.FileUrl(name + ".xml");
    Reply moved;
    if (!Publish(client, temporary, final, moved)) return false;
    const Reply checked = WithRetries([&] { return client.Propfind(final); });
    if (checked.Answered() && checked.status == 404) return FailedMove(client, temporary, moved);
    return true;
}

bool ZBAUploadSession::StillThere(WebDavClient& client, const std::string& url) {
    const Reply found = WithRetries([&] { return client.Propfind(url); });
    return found.Answered() && found.status == 207;
}

// A server that answered the move with success but holds nothing under the final name
// (a broken proxy, a full disk it did not report) failed the move: the hidden copy is
// removed and the send fails as a move, not as a wrong address.
bool ZBAUploadSession::FailedMove(WebDavClient& client, const std::string& temporary, const Reply& moved,
                                  const char* seen) {
    RemoveTemporary(client, temporary);
    if (stopped_) return Fail(kCancelled);
    return Fail("Le serveur de sauvegarde a répondu au déplacement de l'archive envoyée vers son nom (code HTTP " +
                    std::to_string(moved.status) + ") sans l'avoir fait : l'envoi a échoué.",
                "MOVE answered " + std::to_string(moved.status) + ", then " + seen);
}

bool ZBAUploadSession::Execute(ZBABackupRecord const& record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_.clear();
        detail_.clear();
    }
    stopped_ = false;
    lastDone_ = 0;
    lastCheck_ = {};
    if (Step(1, "Préparation de l'envoi")) return Fail(kCancelled);

    const std::string archive(record.archivePath, ZBAFieldLength(record.archivePath));
    std::string posixPath;
    if (archive.empty() || !PathMap::ToPosix(archive.c_str(), posixPath))
        return Fail("L'archive à envoyer est introuvable : " + Utf8Field(record.archivePath));
    std::uint64_t size = 0;
    bool notRegular = false;
    std::unique_ptr<std::FILE, FileCloser> file(OpenRegularFileToSend(posixPath, size, notRegular));
    if (!file && notRegular)
        return Fail("L'archive à envoyer n'est pas un fichier ordinaire : " + Utf8Field(record.archivePath));
    if (!file) return Fail("L'archive à envoyer est introuvable : " + Utf8Field(record.archivePath));

    const std::string address = GetZAVWebURL(kSiteAddress).ToUtf8();
    if (address.empty()) return Fail("Aucune adresse de sauvegarde en ligne n'est configurée.");
    SiteAddress site;
    std::string error;
    if (!SiteAddress::Parse(address, site, error)) return Fail(error);  // before any connection
    WebDavClient::Settings settings;
    if (!ConnectionSettings(settings)) return false;

    step_ = 2;
    stepText_ = "Connexion au serveur de sauvegarde";
    if (Step(step_, stepText_)) return Fail(kCancelled);
    WebDavClient client(std::move(settings), *this);
    if (!client.Ready()) return Fail("Le composant d'envoi n'a pas pu démarrer.");
    if (!EnsureDirectory(client, site, site.path, 0)) return false;

    const std::string name = Chaine(FileName(archive).c_str()).ToUtf8();
    step_ = 3;
    stepText_ = "Envoi de " + name;
    if (Step(step_, stepText_)) return Fail(kCancelled);
    if (!UploadArchive(client, site, name, file.get(), size)) return false;
    if (!UploadSidecar(client, site, name, record, size)) return false;
    Step(4, "Sauvegarde envoyée");
    return true;
}
