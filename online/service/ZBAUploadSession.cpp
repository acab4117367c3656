#include "online/service/ZBAUploadSession.h"

#include "classlib/core/WinMessages.h"
#include "host/tools/WebURL.h"
#include "platform/PathMap.h"
#include "runtime/Chaine.h"

#include <curl/curl.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sys/stat.h>

namespace {

// Notifications to the client's window (the user message base plus 1012 onwards).
constexpr UINT kStep = WM_USER + 1012;
constexpr UINT kProgress = WM_USER + 1014;
constexpr UINT kCancelCheck = WM_USER + 1017;

constexpr int kSiteAddress = 11;   // the installation's online-backup site

// The library's texts are written in UTF-8 here and kept in the records' code page.
std::string Text(const char* utf8) { return Chaine::FromUtf8(utf8).Str(); }

template <std::size_t N>
std::string Field(const char (&field)[N]) {
    return std::string(field, ZBAFieldLength(field));
}

std::string Utf8(const std::string& ansi) { return Chaine(ansi).ToUtf8(); }

std::string FileName(const std::string& windowsPath) {
    const std::size_t sep = windowsPath.find_last_of("\\/:");
    return sep == std::string::npos ? windowsPath : windowsPath.substr(sep + 1);
}

struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// A header whose value is percent-encoded UTF-8, so that any text of the record is safe
// inside a header line.
curl_slist* AddHeader(CURL* curl, curl_slist* list, const char* name, const std::string& ansi) {
    char* escaped = curl_easy_escape(curl, Utf8(ansi).c_str(), 0);
    const std::string line = std::string(name) + ": " + (escaped ? escaped : "");
    curl_free(escaped);
    curl_slist* const next = curl_slist_append(list, line.c_str());
    return next ? next : list;
}

// Upload figures are the last two (the first two are the download's).
int TransferCallback(void* self, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done) {
    return static_cast<ZBAUploadSession*>(self)->OnTransfer(static_cast<std::uint64_t>(total),
                                                             static_cast<std::uint64_t>(done))
               ? 1
               : 0;
}

// Drops the server's answer body.
size_t IgnoreBody(char*, size_t size, size_t count, void*) { return size * count; }

}  // namespace

ZBAUploadSession::ZBAUploadSession(ZBAInitRecord const& init) : init_(init) {}

ZBAUploadSession::~ZBAUploadSession() {
    std::memset(&init_, 0, sizeof(init_));   // it holds the proxy passwords
}

void ZBAUploadSession::SetStatus(const std::string& status) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = status;
}

bool ZBAUploadSession::Fail(const std::string& error) {
    std::lock_guard<std::mutex> lock(mutex_);
    error_ = error;
    return false;
}

void ZBAUploadSession::FillStatus(ZBAStatusRecord* status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    ZBASetField(status->statusText, status_.c_str());
    ZBASetField(status->errorText, error_.c_str());
}

bool ZBAUploadSession::Step(int step, const std::string& status) {
    SetStatus(status);
    const bool stop = SendMessage(init_.window, kStep, static_cast<WPARAM>(step), 0) != 0;
    stopped_ = stopped_ || stop;
    return stop;
}

bool ZBAUploadSession::OnTransfer(std::uint64_t total, std::uint64_t done) {
    if (total != 0 && done != lastDone_) {
        lastDone_ = done;
        if (SendMessage(init_.window, kProgress, static_cast<WPARAM>(total), static_cast<LPARAM>(done)) != 0)
            stopped_ = true;
    }
    if (SendMessage(init_.window, kCancelCheck, 0, 0) != 0) stopped_ = true;
    return stopped_;
}

bool ZBAUploadSession::Execute(ZBABackupRecord const& record) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        error_.clear();
    }
    stopped_ = false;
    lastDone_ = 0;
    const std::string cancelled = Text("L'envoi a été interrompu à la demande de l'utilisateur.");
    const std::string archive = Field(record.archivePath);
    if (Step(1, Text("Préparation de l'envoi"))) return Fail(cancelled);

    std::string posixPath;
    struct stat info{};
    if (archive.empty() || !PathMap::ToPosix(archive.c_str(), posixPath) || stat(posixPath.c_str(), &info) != 0 ||
        !S_ISREG(info.st_mode))
        return Fail(Text("L'archive à envoyer est introuvable : ") + archive);
    std::string site = GetZAVWebURL(kSiteAddress).Str();
    if (site.empty()) return Fail(Text("Aucune adresse de sauvegarde en ligne n'est configurée."));
    if (site.back() != '/') site += '/';

    if (Step(2, Text("Connexion au serveur de sauvegarde"))) return Fail(cancelled);
    if (!Upload(record, posixPath, site)) return false;
    Step(4, Text("Sauvegarde envoyée"));
    return true;
}

bool ZBAUploadSession::Upload(ZBABackupRecord const& record, const std::string& posixPath, const std::string& site) {
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(posixPath.c_str(), "rb"));
    if (!file) return Fail(Text("Impossible de lire l'archive : ") + Field(record.archivePath));
    struct stat info{};
    fstat(fileno(file.get()), &info);

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) return Fail(Text("Le composant d'envoi n'a pas pu démarrer."));
    CURL* const c = curl.get();

    const std::string name = FileName(Field(record.archivePath));
    char* escapedName = curl_easy_escape(c, Utf8(name).c_str(), 0);
    const std::string url = site + (escapedName ? escapedName : "");
    curl_free(escapedName);

    curl_slist* headers = curl_slist_append(nullptr, "Expect:");
    headers = AddHeader(c, headers, "X-ZBA-Account", Field(record.accountId));
    headers = AddHeader(c, headers, "X-ZBA-Account-Data", Field(record.accountData));
    headers = AddHeader(c, headers, "X-ZBA-Customer", std::to_string(record.customerNumber));
    headers = AddHeader(c, headers, "X-ZBA-Customer-Code", Field(record.customerCode));
    headers = AddHeader(c, headers, "X-ZBA-Customer-Key", Field(record.customerKey));
    headers = AddHeader(c, headers, "X-ZBA-Application", Field(record.applicationShortName));
    headers = AddHeader(c, headers, "X-ZBA-Version", Field(record.applicationVersion));
    headers = AddHeader(c, headers, "X-ZBA-Country", Field(record.countryCode));
    headers = AddHeader(c, headers, "X-ZBA-Type", record.saveType == 1 ? "1" : "0");
    headers = AddHeader(c, headers, "X-ZBA-Description", Field(record.description));
    headers = AddHeader(c, headers, "X-ZBA-Comment", Field(record.comment));
    headers = AddHeader(c, headers, "X-ZBA-Partner", Field(record.partnerPassword));
    std::unique_ptr<curl_slist, SlistDeleter> headerList(headers);

    char errorBuffer[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READDATA, file.get());
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(info.st_size));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headerList.get());
    curl_easy_setopt(c, CURLOPT_USERAGENT, Field(init_.userAgent).c_str());
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &TransferCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &IgnoreBody);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);     // a stalled server ends the send
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // The installation's proxy applies, never one from the environment.
    const std::string proxyHost = Field(init_.httpHost);
    const std::string proxyUser = Field(init_.httpUser);
    const std::string proxyPassword = Field(init_.httpPassword);
    curl_easy_setopt(c, CURLOPT_PROXY, proxyHost.c_str());
    if (!proxyHost.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(c, CURLOPT_PROXYPORT, static_cast<long>(init_.httpPort));
        if (!proxyUser.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, proxyUser.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, proxyPassword.c_str());
        }
    }

    Step(3, Text("Envoi de ") + name);
    const CURLcode result = curl_easy_perform(c);
    if (result == CURLE_ABORTED_BY_CALLBACK || stopped_)
        return Fail(Text("L'envoi a été interrompu à la demande de l'utilisateur."));
    if (result != CURLE_OK) {
        const std::string reason = errorBuffer[0] ? errorBuffer : curl_easy_strerror(result);
        return Fail(Text("Échec de l'envoi vers le serveur de sauvegarde : ") + reason);
    }
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299)
        return Fail(Text("Le serveur de sauvegarde a refusé l'envoi (code HTTP ") + std::to_string(status) + ").");
    return true;
}
