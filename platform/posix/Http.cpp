// Http on libcurl: one easy handle per session, each request in a loop of its own over
// the multi interface that wakes every 20 ms.
#include "platform/Http.h"

#include "runtime/TextEscape.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <arpa/inet.h>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Longest sleep in Run between two looks at the deadline and at Stopped(). Socket activity ends
// the sleep sooner, so the value bounds the reaction time, not the transfer speed.
constexpr long kPollMs = 20;

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// curl_slist_append copies the text and, when it fails, returns null while leaving the old list
// alone. The head is therefore replaced only on success, since storing the null would leak the
// nodes built so far. No lines give a null list.
HeaderList Headers(const std::vector<std::string>& lines) {
    curl_slist* list = nullptr;
    for (const std::string& line : lines) {
        curl_slist* const next = curl_slist_append(list, line.c_str());
        if (next) list = next;
    }
    return HeaderList(list);
}

// Adds the extra CA file to the certificates libcurl has loaded (the system's), so a
// self-signed office server is trusted without distrusting every other authority.
CURLcode AddCaFile(CURL*, void* context, void* file) {
    // The store still belongs to the SSL_CTX and must not be freed here. The error code returned
    // on failure ends the transfer, and ErrorOf turns it into kCaFile.
    X509_STORE* const store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(context));
    return store && X509_STORE_load_file(store, static_cast<const char*>(file)) == 1 ? CURLE_OK
                                                                                     : CURLE_SSL_CACERT_BADFILE;
}

// AddCaFile casts its context to SSL_CTX, which holds only for an OpenSSL backend. The version
// text begins with the backend's name, so comparing its first seven characters is enough; a
// differently named library answers false.
bool UsesOpenSsl() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info && info->ssl_version && std::strncmp(info->ssl_version, "OpenSSL", 7) == 0;
}

// Perform asks for this only when Run has set no error itself. kTimeout therefore means one of
// libcurl's own limits (connecting, or a silent server), while the request's own bound is reported
// as kOvertime.
HttpError ErrorOf(CURLcode code) {
    switch (code) {
    case CURLE_OK: return HttpError::kNone;
    case CURLE_FAILED_INIT: return HttpError::kInit;
    case CURLE_COULDNT_RESOLVE_HOST: return HttpError::kResolve;
    case CURLE_COULDNT_CONNECT: return HttpError::kConnect;
    case CURLE_OPERATION_TIMEDOUT: return HttpError::kTimeout;
    case CURLE_SEND_ERROR: return HttpError::kSend;
    case CURLE_RECV_ERROR: return HttpError::kReceive;
    case CURLE_GOT_NOTHING: return HttpError::kNoAnswer;
    case CURLE_PARTIAL_FILE: return HttpError::kPartial;
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM: return HttpError::kProtocol;
    case CURLE_SSL_CONNECT_ERROR: return HttpError::kTlsHandshake;
    case CURLE_PEER_FAILED_VERIFICATION: return HttpError::kCertificate;
    case CURLE_SSL_CACERT_BADFILE: return HttpError::kCaFile;
    case CURLE_WRITE_ERROR: return HttpError::kSinkRefused;
    default: return HttpError::kOther;
    }
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// libcurl allocates the text, so it is copied and then released with curl_free. An absent part
// comes back as an empty string.
std::string Part(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return {};
    std::string value(text);
    curl_free(text);
    return value;
}

// Tells whether a part is there without handing out its text. curl_free accepts null, so a failed
// lookup needs no branch of its own.
bool Has(CURLU* url, CURLUPart part) {
    char* text = nullptr;
    const bool present = curl_url_get(url, part, &text, 0) == CURLUE_OK && text;
    curl_free(text);
    return present;
}

}  // namespace

struct HttpSession::Impl {
    // ApplyConnectionSettings registers this object's address with libcurl, so an Impl must not
    // move afterwards; HttpSession holds it through a unique_ptr. Members are initialized in
    // declaration order, so settings is filled before its strings are passed on.
    explicit Impl(HttpSettings s) : settings(std::move(s)), easy(curl_easy_init()), multi(curl_multi_init()) {
        if (easy && multi) ApplyConnectionSettings();
    }
    ~Impl() {
        if (easy) curl_easy_cleanup(easy);
        if (multi) curl_multi_cleanup(multi);
        std::fill(settings.password.begin(), settings.password.end(), '\0');
        std::fill(settings.proxyPassword.begin(), settings.proxyPassword.end(), '\0');
    }

    void ApplyConnectionSettings();
    HttpResult Perform(const HttpRequest& request, HttpObserver& observer);
    CURLcode Run(const HttpRequest& request, HttpObserver& observer, HttpResult& result);

    std::size_t ReadBody(char* buffer, std::size_t size);
    int SeekBody(curl_off_t offset, int origin);

    static size_t ReadCallback(char* buffer, size_t size, size_t count, void* impl) {
        return static_cast<Impl*>(impl)->ReadBody(buffer, size * count);
    }
    static int SeekCallback(void* impl, curl_off_t offset, int origin) {
        return static_cast<Impl*>(impl)->SeekBody(offset, origin);
    }
    static size_t WriteCallback(char* data, size_t size, size_t count, void* impl) {
        const Impl& self = *static_cast<Impl*>(impl);
        const std::size_t bytes = size * count;
        // Without a sink the answer's body is discarded, but it is reported as consumed so that
        // the transfer goes on.
        if (!self.request || !self.request->sink) return bytes;
        return self.request->sink(data, bytes) ? bytes : 0;  // a short count is an error to libcurl
    }
    // The upload figures are the last two (the first two are the download's).
    // It is also where the request's time bound is kept while one call of the multi loop
    // moves many buffers: a nonzero answer ends the transfer.
    static int ProgressCallback(void* impl, curl_off_t, curl_off_t, curl_off_t total, curl_off_t done) {
        Impl& self = *static_cast<Impl*>(impl);
        // libcurl reports this abort with the same code as an abort by ReadBody. The overtime flag
        // is what lets Perform tell the two apart.
        if (self.PastDeadline()) {
            self.overtime = true;
            return 1;
        }
        // The total is 0 while there is no upload or its size is unknown, so the observer hears
        // only of uploads with a known size.
        if (self.request && self.request->reportsProgress && self.observer && total > 0)
            self.observer->Progress(static_cast<std::uint64_t>(total), static_cast<std::uint64_t>(done));
        return 0;
    }
    bool PastDeadline() const {
        // A timeoutMs of 0 or less means no bound; the deadline Run computes is then ignored.
        return request && request->timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline;
    }

    HttpSettings settings;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    // Borrowed from Perform's caller, like observer. Both are set just before Run and cleared
    // after it, and the callbacks check them before use.
    const HttpRequest* request = nullptr;  // the request being performed
    HttpObserver* observer = nullptr;
    // The read cursor for bodyText. For bodyFile it only mirrors the position, as the FILE keeps
    // its own.
    std::uint64_t bodyOffset = 0;
    std::chrono::steady_clock::time_point deadline;  // of the request being performed, when it has a bound
    bool overtime = false;                           // its bound expired inside a call of the multi loop
};

// Runs once per session: these options stay on the easy handle for all its requests, and Perform
// sets only what differs between them. libcurl copies the string options, but CURLOPT_SSL_CTX_DATA
// keeps the bare pointer, so settings.caFile must stay unchanged as long as the handle lives.
void HttpSession::Impl::ApplyConnectionSettings() {
    CURL* const c = easy;
    curl_easy_setopt(c, CURLOPT_USERAGENT, settings.userAgent.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect is not followed; its 3xx status reaches the caller as the result.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps libcurl from using signals for its time-outs, which would affect the whole process and
    // its other threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, settings.connectTimeoutSeconds);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);  // a silent server ends the request
    // Less than one byte per second over this many seconds ends the transfer with
    // CURLE_OPERATION_TIMEDOUT, which becomes kTimeout.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, settings.silentSeconds);
    curl_easy_setopt(c, CURLOPT_UPLOAD_BUFFERSIZE, 512L * 1024);  // fewer reads and TLS records per MB
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &ReadCallback);
    curl_easy_setopt(c, CURLOPT_READDATA, this);
    curl_easy_setopt(c, CURLOPT_SEEKFUNCTION, &SeekCallback);
    curl_easy_setopt(c, CURLOPT_SEEKDATA, this);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteCallback);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, this);
    // libcurl calls ProgressCallback only when this is 0. Without it the deadline would go
    // unchecked inside curl_multi_perform.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &ProgressCallback);
    curl_easy_setopt(c, CURLOPT_XFERINFODATA, this);
    // Certificate and host name are verified (libcurl's defaults, stated here).
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!settings.caFile.empty()) {
        if (UsesOpenSsl()) {
            curl_easy_setopt(c, CURLOPT_SSL_CTX_FUNCTION, &AddCaFile);
            curl_easy_setopt(c, CURLOPT_SSL_CTX_DATA, settings.caFile.c_str());
        } else {
            // CURLOPT_CAINFO names the bundle itself, so here the file takes the default bundle's
            // place instead of being added to it.
            curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile.c_str());
        }
    }
    if (!settings.login.empty()) {
        // With two schemes allowed, libcurl first learns what the server offers and then picks,
        // preferring Digest to Basic. A request may thus be sent twice, which is when SeekBody is
        // needed.
        curl_easy_setopt(c, CURLOPT_HTTPAUTH, static_cast<long>(CURLAUTH_BASIC | CURLAUTH_DIGEST));
        curl_easy_setopt(c, CURLOPT_USERNAME, settings.login.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, settings.password.c_str());
    }
    // The settings' proxy applies, never one from the environment.
    curl_easy_setopt(c, CURLOPT_PROXY, settings.proxyHost.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, "");
    if (!settings.proxyHost.empty()) {
        curl_easy_setopt(c, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
        curl_easy_setopt(c, CURLOPT_PROXYPORT, settings.proxyPort);
        if (!settings.proxyUser.empty()) {
            curl_easy_setopt(c, CURLOPT_PROXYUSERNAME, settings.proxyUser.c_str());
            curl_easy_setopt(c, CURLOPT_PROXYPASSWORD, settings.proxyPassword.c_str());
        }
    }
}

// Hands libcurl the next piece of the body; 0 means its end. A bodyFile takes precedence over
// bodyText. With 10 bytes of text and a buffer of 4, successive calls return 4, 4, 2 and 0.
std::size_t HttpSession::Impl::ReadBody(char* buffer, std::size_t size) {
    if (!request) return 0;
    std::size_t n = 0;
    if (request->bodyFile) {
        n = std::fread(buffer, 1, size, request->bodyFile);
        // Zero bytes alone is the end of the file; only together with ferror is it a failure. The
        // abort surfaces as CURLE_ABORTED_BY_CALLBACK, which Perform reports as kBodyRead.
        if (n == 0 && std::ferror(request->bodyFile)) return CURL_READFUNC_ABORT;
    } else if (bodyOffset < request->bodyText.size()) {
        n = std::min<std::size_t>(size, request->bodyText.size() - bodyOffset);
        std::memcpy(buffer, request->bodyText.data() + bodyOffset, n);
    }
    bodyOffset += n;
    return n;
}

// libcurl rewinds the body when it must send it again (an authentication round).
int HttpSession::Impl::SeekBody(curl_off_t offset, int origin) {
    // CANTSEEK lets libcurl look for another way to resend, whereas the FAIL below ends the
    // transfer.
    if (!request || origin != SEEK_SET || offset < 0) return CURL_SEEKFUNC_CANTSEEK;
    if (request->bodyFile && fseeko(request->bodyFile, static_cast<off_t>(offset), SEEK_SET) != 0)
        return CURL_SEEKFUNC_FAIL;
    // Set only after the file's seek has succeeded, so the two positions agree. An offset past the
    // end of bodyText makes ReadBody return 0.
    bodyOffset = static_cast<std::uint64_t>(offset);
    return CURL_SEEKFUNC_OK;
}

// The loop over the multi interface; the request's own time bound is kept here, apart
// from libcurl's time-outs.
CURLcode HttpSession::Impl::Run(const HttpRequest& r, HttpObserver& watcher, HttpResult& result) {
    CURL* const c = easy;
    if (curl_multi_add_handle(multi, c) != CURLM_OK) return CURLE_FAILED_INIT;
    // Deadline and flag must be set before the first curl_multi_perform, because ProgressCallback
    // reads the one and sets the other from inside it.
    deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(r.timeoutMs);
    overtime = false;
    CURLcode code = CURLE_OK;
    for (bool finished = false; !finished;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        // The transfer's outcome arrives only as a message in this queue. The message does not
        // outlive the handle's removal below, so its result is copied out here.
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg == CURLMSG_DONE && message->easy_handle == c) {
                code = message->data.result;
                finished = true;
            }
        }
        // Checked before the deadline and the stop request, so a transfer that completed in this
        // pass keeps its own result even if time ran out meanwhile.
        if (finished) break;
        if (PastDeadline()) {
            // Setting the error here keeps Perform from translating the code below into kTimeout.
            result.error = HttpError::kOvertime;
            code = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        if (watcher.Stopped()) {
            result.error = HttpError::kStopped;
            code = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_multi_poll(multi, nullptr, 0, kPollMs, nullptr);
    }
    // Every way out of the loop passes here. Removal ends a transfer still under way, before
    // Perform's headers and error buffer go away, and lets the next request add the handle again.
    curl_multi_remove_handle(multi, c);
    return code;
}

// Performs one request at a time: the handles, the body position and the callback pointers are
// shared by the session, so calls must not overlap.
HttpResult HttpSession::Impl::Perform(const HttpRequest& r, HttpObserver& watcher) {
    HttpResult result;
    if (!easy || !multi) {
        result.error = HttpError::kInit;
        result.code = CURLE_FAILED_INIT;
        result.text = curl_easy_strerror(CURLE_FAILED_INIT);
        return result;
    }
    // The body is sent from the file's start wherever the caller left its position, so the same
    // request can be performed again.
    if (r.bodyFile && fseeko(r.bodyFile, 0, SEEK_SET) != 0) {
        result.error = HttpError::kBodyRead;
        result.code = CURLE_READ_ERROR;
        result.text = curl_easy_strerror(CURLE_READ_ERROR);
        return result;
    }
    CURL* const c = easy;
    // libcurl keeps bare pointers to this buffer and to the header list. Both options are reset
    // after Run because these locals end with the call while the handle lives on.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    const HeaderList headers = Headers(r.headers);
    request = &r;
    observer = &watcher;
    bodyOffset = 0;
    curl_easy_setopt(c, CURLOPT_URL, r.url.c_str());
    // This decides whether a body is sent through ReadCallback; the CUSTOMREQUEST below only
    // replaces the method's name on the request line.
    curl_easy_setopt(c, CURLOPT_UPLOAD, r.HasBody() ? 1L : 0L);
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    // -1 means no known size. It must be set for requests without a body too, or the size from the
    // previous request would remain on the handle.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE,
                     r.HasBody() ? static_cast<curl_off_t>(r.bodySize) : static_cast<curl_off_t>(-1));
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorBuffer);

    const CURLcode code = Run(r, watcher, result);

    curl_easy_setopt(c, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(c, CURLOPT_ERRORBUFFER, nullptr);
    request = nullptr;
    observer = nullptr;
    result.code = code;
    if (code == CURLE_OK) {
        // CURLE_OK means an answer arrived, whatever its status: a 404 also returns here, with no
        // error set.
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &result.status);
        return result;
    }
    // The order matters. Overtime comes first, then whatever Run has set, then the translated
    // code. A failed body read reaches ErrorOf as an abort, gets kOther, and is changed to
    // kBodyRead below.
    if (overtime) result.error = HttpError::kOvertime;
    if (result.error == HttpError::kNone) result.error = ErrorOf(code);
    // A body that could not be read ends the transfer as a callback's abort.
    if (code == CURLE_ABORTED_BY_CALLBACK && !overtime && result.error != HttpError::kStopped)
        result.error = HttpError::kBodyRead;
    // The buffer holds libcurl's detailed message, if it wrote one; otherwise the general text for
    // the code is used.
    result.text = errorBuffer[0] ? errorBuffer : curl_easy_strerror(code);
    return result;
}

HttpSession::HttpSession(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpSession::~HttpSession() = default;

bool HttpSession::Ready() const { return impl_->easy && impl_->multi; }

HttpResult HttpSession::Perform(const HttpRequest& request, HttpObserver& observer) {
    return impl_->Perform(request, observer);
}

// Belongs before the first session and before other threads use libcurl: otherwise curl_easy_init
// does this work implicitly, at a moment nobody controls.
bool HttpGlobalInit() { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }

// An address without a scheme is read as https: "example.org/a" gives scheme "https", host
// "example.org", an empty port and path "/a". The port is filled only when the address states one.
// On failure parts is left untouched.
bool ParseHttpAddress(const std::string& address, HttpAddress& parts) {
    std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
    if (!url || curl_url_set(url.get(), CURLUPART_URL, address.c_str(), CURLU_DEFAULT_SCHEME) != CURLUE_OK)
        return false;
    parts.scheme = Part(url.get(), CURLUPART_SCHEME);
    parts.host = Part(url.get(), CURLUPART_HOST);
    parts.port = Part(url.get(), CURLUPART_PORT);
    parts.path = Part(url.get(), CURLUPART_PATH);
    parts.hasUser = Has(url.get(), CURLUPART_USER);
    parts.hasPassword = Has(url.get(), CURLUPART_PASSWORD);
    parts.hasQuery = Has(url.get(), CURLUPART_QUERY);
    return true;
}

// The toolkit's percent-encoding, with the URL's unreserved characters kept plain.
std::string EscapeUrlSegment(const std::string& utf8) { return PercentEncoded(utf8, IsUrlUnreserved); }

bool IsLoopbackLiteral(const std::string& host) {
    std::string bare = host;
    if (bare.size() > 2 && bare.front() == '[' && bare.back() == ']') bare = bare.substr(1, bare.size() - 2);
    in_addr v4{};
    if (inet_pton(AF_INET, bare.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::FILE* OpenRegularFileToSend(const std::string& systemPath, std::uint64_t& size, bool& notRegular) {
    notRegular = false;
    // O_NONBLOCK keeps a FIFO without a writer from holding the open. The type is then checked on
    // the descriptor, so the file examined is the one that will be read, and the flag is cleared
    // before use.
    const int fd = open(systemPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat info {};
    if (fd < 0) {
        // Some non-regular files, such as sockets, cannot be opened at all, so the path is
        // examined to tell them from a missing or unreadable file.
        notRegular = stat(systemPath.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
        return nullptr;
    }
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        notRegular = !S_ISREG(info.st_mode);
        close(fd);
        return nullptr;
    }
    std::FILE* const file = fdopen(fd, "rb");
    // On success the FILE owns the descriptor and the caller closes both with fclose; after a
    // failed fdopen it is still ours to close.
    if (!file) close(fd);
    size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

// stat follows symbolic links, so a link to a regular file counts; a path that cannot be examined
// answers false.
bool IsRegularFile(const std::string& systemPath) {
    struct stat info {};
    return stat(systemPath.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}
