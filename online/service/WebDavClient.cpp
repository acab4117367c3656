#include "online/service/WebDavClient.h"

#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <pugixml.hpp>

#include "runtime/FaultPoints.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr long kPollMs = 20;
constexpr long kAnswerTimeMs = 60000;

const char kPropfindBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/></D:prop></D:propfind>\n";

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

HeaderList Headers(std::initializer_list<std::string> lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* const next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    }
    return HeaderList(list);
}

size_t ReadCallback(char* buffer, size_t size, size_t count, void* client) {
    return static_cast<WebDavClient*>(client)->ReadBody(buffer, size * count);
}

int SeekCallback(void* client, curl_off_t offset, int origin) {
    return static_cast<WebDavClient*>(client)->SeekBody(offset, origin);
}

// An answer past the bound ends the request (a short count is an error to libcurl).
size_t WriteCallback(char* data, size_t size, size_t count, void* answer) {
    WebDavClient::Reply& reply = *static_cast<WebDavClient::Reply*>(answer);
    const std::size_t bytes = size * count;
    if (bytes > WebDavClient::kMaxAnswer - reply.body.size()) {
        reply.tooLarge = true;
        return 0;
    }
    reply.body.append(data, bytes);
    return bytes;
}

// A download goes to its file, as far as the disk takes it.
size_t DownloadCallback(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<std::FILE*>(file)) * size;
}

// The upload figures are the last two (the first two are the download's).
int ProgressCallback(void* client, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done) {
    static_cast<WebDavClient*>(client)->OnProgress(total, done);
    return 0;
}

// Adds the extra CA file to the certificates libcurl has loaded (the system's), so a
// self-signed office server is trusted without distrusting every other authority.
CURLcode AddCaFile(CURL*, void* context, void* file) {
    X509_STORE* const store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    return store && X509_STORE_load_file(store, static_cast<const char*>(file)) == 1 ? CURLE_OK
                                                                                     : CURLE_SSL_CACERT_BADFILE;
}

bool UsesOpenSsl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

// Elements of a multistatus by local name, whatever prefix the server gave DAV:.
bool LocalNameIs(const pugi::xml_node& node, const char* name) {
    const char* full = node.name();
    const char* colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

pugi::xml_node FindByLocalName(const pugi::xml_node& root, const char* name) {
    return root.find_node([name](const pugi::xml_node& node) { return LocalNameIs(node, name); });
}

}  // namespace

struct WebDavClient::Request {
    Request(const char* m, std::string u, HeaderList h) : method(m), url(std::move(u)), headers(std::move(h)) {}
    const char* method;
    std::string url;
    HeaderList headers;
    std::FILE* download = nullptr;  // the answer into this file rather than the reply's body
    std::FILE* file = nullptr;      // the body from a file, or
    std::string text;               // from this text
    std::uint64_t size = 0;         // body size; 0 with no file and no text: no body
    bool reportsProgress = false;
    long timeoutMs = WebDavClient::AnswerTimeMs();  // 0: none beyond the connection's own limits
    bool HasBody() const { return file || !text.empty(); }
};

WebDavClient::WebDavClient(Settings settings, Watcher& watcher)
    : settings_(std::move(settings)), watcher_(watcher), easy_(curl_easy_init()), multi_(curl_multi_init()) {
    if (Ready()) ApplyConnectionSettings();
}

WebDavClient::~WebDavClient() {
    if (easy_) curl_easy_cleanup(easy_);
    if (multi_) curl_multi_cleanup(multi_);
    std::fill(settings_.password.begin(), settings_.password.end(), '\0');
    std::fill(settings_.proxyPassword.begin(), settings_.proxyPassword.end(), '\0');
}

void WebDavClient::ApplyConnectionSettings() {
    CURL* const c = easy_;
    curl_easy_setopt(c, CURLOPT_USERAGENT, settings_.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a server silent for a minute ends the request
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);  // fewer reads and TLS records per MB
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &SeekCallback);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // Certificate and host name are verified (libcurl's defaults, stated here).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings_.caFile.empty()) {
        if (UsesOpenSsl()) {
            curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, settings_.caFile.c_str());
        } else {
            curl_easy_setopt(c, CURLOPT_CAINFO, settings_.caFile.c_str());
        }
    }
    if (!settings_.login.empty()) {
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, settings_.login.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings_.password.c_str());
    }
    // The installation's proxy applies, never one from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, settings_.proxyHost.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!settings_.proxyHost.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(c, CURLOPT_PROXYPORT, settings_.proxyPort);
        if (!settings_.proxyUser.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, settings_.proxyUser.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, settings_.proxyPassword.c_str());
        }
    }
}

std::size_t WebDavClient::ReadBody(char* buffer, std::size_t size) {
    const Request* const request = current_;
    if (!request) return 0;
    std::size_t n = 0;
    if (request->file) {
        n = std::fread(buffer, 1, size, request->file);
        if (n == 0 && std::ferror(request->file)) return CURL_READFUNC_ABORT;
    } else if (bodyOffset_ < request->text.size()) {
        n = std::min<std::size_t>(size, request->text.size() - bodyOffset_);
        std::memcpy(buffer, request->text.data() + bodyOffset_, n);
    }
    bodyOffset_ += n;
    return n;
}

// libcurl rewinds the body when it must send it again (an authentication round).
int WebDavClient::SeekBody(curl_off_t offset, int origin) {
    const Request* const request = current_;
    if (!request || origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    if (request->file && fseeko(request->file, static_cast<off_t>(offset), SEEK_SET) != 0) return CURL_SEEKFUNC_FAIL;
    bodyOffset_ = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

void WebDavClient::OnProgress(curl_off_t total, curl_off_t done) {
    if (current_ && current_->reportsProgress && total > 0)
        watcher_.Progress(static_cast<std::uint64_t>(total), static_cast<std::uint64_t>(done));
}

WebDavClient::Reply WebDavClient::Perform(const Request& request) {
    Reply reply;
    if (!Ready()) {
        reply.code = CURLE_FAILED_INIT;
        return reply;
    }
    CURL* const c = easy_;
    char errorBuffer[CURL_ERROR_SIZE] = {};
    current_ = &request;
    bodyOffset_ = 0;
    if (request.file && fseeko(request.file, 0, SEEK_SET) != 0) {
        current_ = nullptr;
        reply.code = CURLE_READ_ERROR;
        return reply;
    }
    curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(c, CURLOPT_UPLOAD, request.HasBody() ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, request.method);
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE,
                     request.HasBody() ? static_cast<curl_off_t>(request.size) : static_cast<curl_off_t>(-1));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, request.headers.get());
    if (request.download) {
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &DownloadCallback);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, request.download);
    } else {
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &reply);
    }
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);
    // The bound is kept by the loop below, which tells it apart from libcurl's own time-outs.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(request.timeoutMs);

    bool finished = false;
    if (curl_multi_add_handle(multi_, c) != CURLM_OK) {
        reply.code = CURLE_FAILED_INIT;
        finished = true;
    }
    while (!finished) {
        int running = 0;
        if (curl_multi_perform(multi_, &running) != CURLM_OK) {
            reply.code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == c) {
                reply.code = message->data.result;
                finished = true;
            }
        }
        if (finished) break;
        if (request.timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) {
            reply.overtime = true;
            reply.code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (watcher_.Stopped()) {
            reply.stopped = true;
            reply.code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
    }
    curl_multi_remove_handle(multi_, c);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    current_ = nullptr;
    if (reply.code == CURLE_OK)
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reply.status);
    else if (reply.overtime)
        reply.error = "request not completed within " + std::to_string(request.timeoutMs) + " ms";
    else if (reply.tooLarge)
        reply.error = "answer larger than " + std::to_string(kMaxAnswer) + " bytes";
    else
        reply.error = errorBuffer[0] ? errorBuffer : curl_easy_strerror(reply.code);
    return reply;
}

WebDavClient::Reply WebDavClient::Propfind(const std::string& url) {
    Request request("PROPFIND", url, Headers({"Depth: 0", "Content-Type: application/xml; charset=utf-8", "Expect:"}));
    request.text = kPropfindBody;
    request.size = request.text.size();
    return Perform(request);
}

WebDavClient::Reply WebDavClient::PropfindMembers(const std::string& url) {
    Request request("PROPFIND", url, Headers({"Depth: 1", "Content-Type: application/xml; charset=utf-8", "Expect:"}));
    request.text = kPropfindBody;
    request.size = request.text.size();
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Get(const std::string& url, std::FILE* file) {
    Request request("GET", url, Headers({}));
    request.download = file;
    request.timeoutMs = 0;  // an archive takes the time it takes; a silent server still ends it
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Mkcol(const std::string& url) { return Perform(Request("MKCOL", url, Headers({}))); }

WebDavClient::Reply WebDavClient::Put(const std::string& url, std::FILE* file, std::uint64_t size) {
    Request request("PUT", url, Headers({"Content-Type: application/zip"}));
    request.file = file;
    request.size = size;
    request.reportsProgress = true;
    request.timeoutMs = 0;  // an archive takes the time it takes; a silent server still ends it
    return Perform(request);
}

WebDavClient::Reply WebDavClient::PutText(const std::string& url, const std::string& text, const char* contentType) {
    Request request("PUT", url, Headers({std::string("Content-Type: ") + contentType, "Expect:"}));
    request.text = text;
    request.size = text.size();
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Move(const std::string& from, const std::string& to) {
    return Perform(Request("MOVE", from, Headers({"Destination: " + to, "Overwrite: T"})));
}

WebDavClient::Reply WebDavClient::Delete(const std::string& url, long timeoutMs) {
    Request request("DELETE", url, Headers({}));
    if (timeoutMs > 0) request.timeoutMs = std::min(timeoutMs, request.timeoutMs);
    return Perform(request);
}

long WebDavClient::AnswerTimeMs() {
    const int shortened = FaultPoints::Number("ZAV_TEST_ONLINE_ANSWER_MS", 0);
    return shortened > 0 ? shortened : kAnswerTimeMs;
}

bool WebDavClient::IsTransient(const Reply& reply) {
    if (reply.stopped || reply.overtime || reply.tooLarge) return false;
    switch (reply.code) {
    case CURLE_OK:
        return (reply.status >= 500 && reply.status != 507 && reply.status != 501 && reply.status != 505) ||
               reply.status == 408 || reply.status == 429;
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
    case CURLE_SSL_CONNECT_ERROR:  // a connection cut during the handshake
        return true;
    default: return false;
    }
}

bool WebDavClient::IsCollection(const std::string& multistatus) {
    pugi::xml_document document;
    if (!document.load_buffer(multistatus.data(), multistatus.size())) return false;
    const pugi::xml_node type = FindByLocalName(document, "resourcetype");
    return type && FindByLocalName(type, "collection");
}

std::vector<WebDavClient::Member> WebDavClient::Members(const std::string& multistatus) {
    std::vector<Member> members;
    pugi::xml_document document;
    if (!document.load_buffer(multistatus.data(), multistatus.size())) return members;
    const pugi::xml_node root = FindByLocalName(document, "multistatus");
    for (const pugi::xml_node& response : root.children()) {
        if (!LocalNameIs(response, "response")) continue;
        Member member;
        member.href = FindByLocalName(response, "href").text().get();
        const pugi::xml_node type = FindByLocalName(response, "resourcetype");
        member.collection = type && FindByLocalName(type, "collection");
        const std::string length = FindByLocalName(response, "getcontentlength").text().get();
        if (!length.empty() && length.size() <= 19 && length.find_first_not_of("0123456789") == std::string::npos)
            member.length = std::stoull(length);
        if (!member.href.empty()) members.push_back(member);
    }
    return members;
}

bool WebDavClient::ContentLength(const std::string& multistatus, std::uint64_t& length) {
    pugi::xml_document document;
    if (!document.load_buffer(multistatus.data(), multistatus.size())) return false;
    const pugi::xml_node node = FindByLocalName(document, "getcontentlength");
    const std::string text = node ? node.text().get() : "";
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    length = std::stoull(text);
    return true;
}
