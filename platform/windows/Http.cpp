// Http on WinHTTP, in its asynchronous mode: every call returns at once and its
// completion arrives on one of WinHTTP's threads, which only records it and wakes the
// request's loop. The loop, on the caller's thread, waits in 20 ms slices, asks the
// observer whether to stop, reads the body and hands the answer to the sink, so nothing
// of the caller ever runs on WinHTTP's threads.
//
// TLS is the system's (Schannel) with its certificate store. The settings' CA file is
// trusted beside that store: WinHTTP is told to let an unknown authority pass, and the
// server's certificate is checked here before the request goes out, first against the
// system's authorities, then against a chain engine whose only root is the CA file. The
// check is made without a CA file too, since Wine's own lets a chain cut short pass.
//
// No layer name is used here, so the system's headers are included alone.
#include "platform/Http.h"

#include "runtime/TextEscape.h"

#include "platform/windows/HttpDigest.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <winhttp.h>
#include <wincrypt.h>
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <cwchar>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr DWORD kPollMs = 20;
constexpr DWORD kBufferSize = 256 * 1024;
// How long a closed request's completion is waited for. Wine lets go of a request stalled
// in its handshake only when the handshake ends: the completion is then left to the last
// of the two to let go of it, and the cancel is not held.
constexpr DWORD kCloseWaitMs = 100;
constexpr int kAuthRounds = 2;
// The total length WinHTTP takes to mean "as the Content-Length header says" (past 4 GB).
constexpr DWORD kLengthInHeader = 0xFFFFFFFF;

std::wstring Wide(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const wchar_t* text, int length = -1) {
    if (!text || length == 0) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    if (n <= 0) return {};
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), n, nullptr, nullptr);
    if (length < 0 && !out.empty() && out.back() == '\0') out.pop_back();
    return out;
}

// WinHTTP's own text for its error (English under Wine, the system's language on Windows).
std::string ErrorText(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD flags = FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_FROM_SYSTEM |
                        FORMAT_MESSAGE_IGNORE_INSERTS;
    const DWORD n = FormatMessageW(flags, GetModuleHandleW(L"winhttp.dll"), error, 0, reinterpret_cast<wchar_t*>(&text),
                                   0, nullptr);
    std::string out = n ? Narrow(text, static_cast<int>(n)) : std::string();
    if (text) LocalFree(text);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) out.pop_back();
    return out.empty() ? "WinHTTP error " + std::to_string(error) : out;
}

HttpError ErrorOf(DWORD error, DWORD secureFlags) {
    switch (error) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED: return HttpError::kResolve;
    case ERROR_WINHTTP_CANNOT_CONNECT: return HttpError::kConnect;
    case ERROR_WINHTTP_TIMEOUT: return HttpError::kTimeout;
    case ERROR_WINHTTP_CONNECTION_ERROR: return HttpError::kReceive;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE: return HttpError::kProtocol;
    case ERROR_WINHTTP_SECURE_FAILURE: return HttpError::kCertificate;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
        // Wine says this of an untrusted certificate too; the flags tell which it was.
        return secureFlags ? HttpError::kCertificate : HttpError::kTlsHandshake;
    default: return HttpError::kOther;
    }
}

// The CA file's certificates (PEM), in a store of their own.
HCERTSTORE LoadCaFile(const std::string& path) {
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    std::string text;
    char buffer[16384];
    DWORD got = 0;
    while (text.size() < (4u << 20) && ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    HCERTSTORE store = CertOpenStore(CERT_STORE_PROV_MEMORY, 0, 0, 0, nullptr);
    if (!store) return nullptr;
    int added = 0;
    static const char kBegin[] = "-----BEGIN CERTIFICATE-----";
    static const char kEnd[] = "-----END CERTIFICATE-----";
    for (std::size_t at = text.find(kBegin); at != std::string::npos; at = text.find(kBegin, at + 1)) {
        const std::size_t end = text.find(kEnd, at);
        if (end == std::string::npos) break;
        const std::string block = text.substr(at, end + sizeof kEnd - 1 - at);
        DWORD size = 0;
        if (!CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER, nullptr,
                                  &size, nullptr, nullptr))
            continue;
        std::string der(size, '\0');
        if (CryptStringToBinaryA(block.c_str(), static_cast<DWORD>(block.size()), CRYPT_STRING_BASE64HEADER,
                                 reinterpret_cast<BYTE*>(der.data()), &size, nullptr, nullptr) &&
            CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), size,
                                             CERT_STORE_ADD_ALWAYS, nullptr))
            ++added;
    }
    if (added == 0) {
        CertCloseStore(store, 0);
        return nullptr;
    }
    return store;
}

// The chain of cert built by engine passes the SSL policy for host.
bool ChainPasses(HCERTCHAINENGINE engine, PCCERT_CONTEXT cert, const std::wstring& host, HCERTSTORE trusted) {
    CERT_CHAIN_PARA para{};
    para.cbSize = sizeof para;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(engine, cert, nullptr, cert->hCertStore, &para, 0, nullptr, &chain)) return false;
    SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
    ssl.cbSize = sizeof ssl;
    ssl.dwAuthType = AUTHTYPE_SERVER;
    ssl.pwszServerName = const_cast<wchar_t*>(host.c_str());
    CERT_CHAIN_POLICY_PARA policy{};
    policy.cbSize = sizeof policy;
    policy.pvExtraPolicyPara = &ssl;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof status;
    bool passes = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &status) &&
                  status.dwError == 0 && chain->TrustStatus.dwErrorStatus == CERT_TRUST_NO_ERROR;
    // Wine's policy passes a chain cut short (an authority it does not know): the chain
    // must reach past the server's own certificate, or be that very certificate of the
    // CA file.
    if (passes && chain->cChain > 0 && chain->rgpChain[0]->cElement < 2)
        passes = trusted && CertFindCertificateInStore(trusted, X509_ASN_ENCODING, 0, CERT_FIND_EXISTING, cert,
                                                       nullptr) != nullptr;
    CertFreeCertificateChain(chain);
    return passes;
}

}  // namespace

// The CA file's certificates and the chain engine whose only root they are, shared by the
// session and its requests' completions (a completion may outlive its session).
struct CaTrust {
    ~CaTrust() {
        if (engine) CertFreeCertificateChainEngine(engine);
        if (store) CertCloseStore(store, 0);
    }
    HCERTSTORE store = nullptr;
    HCERTCHAINENGINE engine = nullptr;
};

// What WinHTTP's threads tell the request's loop: one operation is outstanding at a time.
struct Completion {
    Completion()
        : event(CreateEventW(nullptr, FALSE, FALSE, nullptr)), closed(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Completion() {
        if (event) CloseHandle(event);
        if (closed) CloseHandle(closed);
    }
    HANDLE event;
    HANDLE closed;
    volatile LONG holders = 2;       // the request's loop and WinHTTP (until its handle closes)
    volatile LONG handleClosed = 0;  // by the loop or by the certificate's check, once
    volatile LONG status = 0;        // the last completion's WINHTTP_CALLBACK_STATUS_*
    volatile LONG bytes = 0;
    volatile LONG error = 0;
    volatile LONG secureFlags = 0;
    volatile LONG rejected = 0;  // the server's certificate failed the CA file's check
    // Read by the callback when a request goes out (set before, never changed meanwhile).
    bool verify = false;  // an https request: the server's certificate is checked here too
    std::shared_ptr<const CaTrust> ca;
    std::wstring host;
    char buffer[kBufferSize];
};

namespace {

// The request's handle is closed once, by whichever of the loop and the check comes first.
void CloseOnce(Completion& done, HINTERNET handle) {
    if (InterlockedExchange(&done.handleClosed, 1) == 0) WinHttpCloseHandle(handle);
}

void CALLBACK OnStatus(HINTERNET handle, DWORD_PTR context, DWORD status, LPVOID info, DWORD length) {
    Completion* const done = reinterpret_cast<Completion*>(context);
    if (!done) return;
    switch (status) {
    case WINHTTP_CALLBACK_STATUS_SENDING_REQUEST: {
        if (!done->verify) return;
        PCCERT_CONTEXT cert = nullptr;
        DWORD size = sizeof cert;
        bool trusted = false;
        if (WinHttpQueryOption(handle, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &cert, &size) && cert) {
            trusted = ChainPasses(nullptr, cert, done->host, nullptr) ||
                      (done->ca && ChainPasses(done->ca->engine, cert, done->host, done->ca->store));
            CertFreeCertificateContext(cert);
        }
        if (!trusted) {
            // Nothing goes to a server not trusted: the request ends before it is sent.
            InterlockedExchange(&done->rejected, 1);
            CloseOnce(*done, handle);
        }
        return;
    }
    case WINHTTP_CALLBACK_STATUS_SECURE_FAILURE:
        if (info && length >= sizeof(DWORD)) InterlockedExchange(&done->secureFlags, *static_cast<LONG*>(info));
        return;
    case WINHTTP_CALLBACK_STATUS_HANDLE_CLOSING:
        SetEvent(done->closed);
        if (InterlockedDecrement(&done->holders) == 0) delete done;
        return;
    case WINHTTP_CALLBACK_STATUS_REQUEST_ERROR: {
        const WINHTTP_ASYNC_RESULT* const result = static_cast<const WINHTTP_ASYNC_RESULT*>(info);
        InterlockedExchange(&done->error, result ? static_cast<LONG>(result->dwError) : 1);
        break;
    }
    case WINHTTP_CALLBACK_STATUS_DATA_AVAILABLE:
    case WINHTTP_CALLBACK_STATUS_WRITE_COMPLETE:
        InterlockedExchange(&done->bytes, info ? *static_cast<LONG*>(info) : 0);
        break;
    case WINHTTP_CALLBACK_STATUS_READ_COMPLETE: InterlockedExchange(&done->bytes, static_cast<LONG>(length)); break;
    case WINHTTP_CALLBACK_STATUS_SENDREQUEST_COMPLETE:
    case WINHTTP_CALLBACK_STATUS_HEADERS_AVAILABLE: break;
    default: return;
    }
    InterlockedExchange(&done->status, static_cast<LONG>(status));
    SetEvent(done->event);
}

struct Target {
    std::wstring host;
    INTERNET_PORT port = 0;
    bool secure = false;
    std::wstring path;  // with its query
};

bool SplitUrl(const std::string& url, Target& target) {
    HttpAddress parts;
    if (!ParseHttpAddress(url, parts) || (parts.scheme != "https" && parts.scheme != "http")) return false;
    std::string host = parts.host;
    if (host.size() > 2 && host.front() == '[') host = host.substr(1, host.size() - 2);
    target.host = Wide(host);
    target.secure = parts.scheme == "https";
    target.port = static_cast<INTERNET_PORT>(parts.port.empty() ? (target.secure ? 443 : 80) : std::stoi(parts.port));
    // The path and query as given: they were escaped by the caller.
    const std::size_t scheme = url.find("://");
    const std::size_t pathAt = url.find_first_of("/?#", scheme == std::string::npos ? 0 : scheme + 3);
    target.path = pathAt == std::string::npos ? std::wstring(L"/") : Wide(url.substr(pathAt));
    const std::size_t fragment = target.path.find(L'#');
    if (fragment != std::wstring::npos) target.path.resize(fragment);
    if (target.path.empty() || target.path[0] != L'/') target.path.insert(0, L"/");
    return true;
}

}  // namespace

struct HttpSession::Impl {
    explicit Impl(HttpSettings s);
    ~Impl();

    HttpResult Perform(const HttpRequest& request, HttpObserver& observer);

    // One request handle's life: sent, its body written, its answer read.
    enum class Outcome { kDone, kFailed, kStopped, kOvertime };
    struct Run;

    HINTERNET Connection(const Target& target);
    HINTERNET OpenRequest(const HttpRequest& request, const Target& target, Completion& done);
    void SetCredentials(HINTERNET request) const;

    HttpSettings settings;
    HINTERNET session = nullptr;
    HINTERNET connect = nullptr;
    Target connected;
    std::shared_ptr<CaTrust> ca;
    bool caBad = false;
    DWORD authScheme = 0;  // the scheme the server asked for, once it has (Basic: WinHTTP's)
    HttpDigest digest;     // Digest: answered here, from the server's last challenge
    DWORD proxyScheme = 0;
};

HttpSession::Impl::Impl(HttpSettings s) : settings(std::move(s)) {
    const std::wstring agent = Wide(settings.userAgent);
    // The settings' proxy applies, never the system's nor the environment's.
    const std::wstring proxy = settings.proxyHost.empty()
                                   ? std::wstring()
                                   : Wide(settings.proxyHost + ":" + std::to_string(settings.proxyPort));
    session =
        WinHttpOpen(agent.c_str(), proxy.empty() ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_NAMED_PROXY,
                    proxy.empty() ? WINHTTP_NO_PROXY_NAME : proxy.c_str(), WINHTTP_NO_PROXY_BYPASS, WINHTTP_FLAG_ASYNC);
    if (!session) return;
    const int connectMs = static_cast<int>(settings.connectTimeoutSeconds * 1000);
    const int silentMs = static_cast<int>(settings.silentSeconds * 1000);
    WinHttpSetTimeouts(session, connectMs, connectMs, silentMs, silentMs);
    // The proxy's credentials go with the first request, Basic, as libcurl sends them.
    if (!settings.proxyUser.empty()) proxyScheme = WINHTTP_AUTH_SCHEME_BASIC;
    DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
    WinHttpSetOption(session, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    if (!settings.caFile.empty()) {
        ca = std::make_shared<CaTrust>();
        ca->store = LoadCaFile(settings.caFile);
        CERT_CHAIN_ENGINE_CONFIG config{};
        // The size of Windows 7's structure, which Wine takes (it refuses a larger one).
        config.cbSize = offsetof(CERT_CHAIN_ENGINE_CONFIG, hExclusiveTrustedPeople) + sizeof(HCERTSTORE);
        config.hExclusiveRoot = ca->store;
        if (!ca->store || !CertCreateCertificateChainEngine(&config, &ca->engine)) caBad = true;
    }
}

HttpSession::Impl::~Impl() {
    if (connect) WinHttpCloseHandle(connect);
    if (session) WinHttpCloseHandle(session);
    SecureZeroMemory(settings.password.data(), settings.password.size());
    SecureZeroMemory(settings.proxyPassword.data(), settings.proxyPassword.size());
}

HINTERNET HttpSession::Impl::Connection(const Target& target) {
    if (connect && connected.host == target.host && connected.port == target.port) return connect;
    if (connect) WinHttpCloseHandle(connect);
    connect = WinHttpConnect(session, target.host.c_str(), target.port, 0);
    connected = target;
    return connect;
}

void HttpSession::Impl::SetCredentials(HINTERNET request) const {
    if (!settings.login.empty() && authScheme == WINHTTP_AUTH_SCHEME_BASIC)
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_SERVER, authScheme, Wide(settings.login).c_str(),
                              Wide(settings.password).c_str(), nullptr);
    if (!settings.proxyUser.empty() && proxyScheme)
        WinHttpSetCredentials(request, WINHTTP_AUTH_TARGET_PROXY, proxyScheme, Wide(settings.proxyUser).c_str(),
                              Wide(settings.proxyPassword).c_str(), nullptr);
}

HINTERNET HttpSession::Impl::OpenRequest(const HttpRequest& r, const Target& target, Completion& done) {
    HINTERNET const c = Connection(target);
    if (!c) return nullptr;
    HINTERNET request = WinHttpOpenRequest(c, Wide(r.method).c_str(), target.path.c_str(), nullptr, WINHTTP_NO_REFERER,
                                           WINHTTP_DEFAULT_ACCEPT_TYPES,
                                           WINHTTP_FLAG_ESCAPE_DISABLE | (target.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) return nullptr;
    DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&done);
    WinHttpSetOption(request, WINHTTP_OPTION_CONTEXT_VALUE, &context, sizeof context);
    WinHttpSetStatusCallback(request, &OnStatus,
                             WINHTTP_CALLBACK_FLAG_ALL_COMPLETIONS | WINHTTP_CALLBACK_FLAG_HANDLES |
                                 WINHTTP_CALLBACK_FLAG_SECURE_FAILURE | WINHTTP_CALLBACK_FLAG_SEND_REQUEST,
                             0);
    if (ca && target.secure) {
        DWORD flags = SECURITY_FLAG_IGNORE_UNKNOWN_CA;
        WinHttpSetOption(request, WINHTTP_OPTION_SECURITY_FLAGS, &flags, sizeof flags);
    }
    for (const std::string& line : r.headers) {
        const std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.find_first_not_of(' ', colon + 1) == std::string::npos) continue;
        WinHttpAddRequestHeaders(request, Wide(line).c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }
    return request;
}

// One request handle, driven step by step from the caller's thread.
struct HttpSession::Impl::Run {
    Run(Impl& s, const HttpRequest& r, HttpObserver& o)
        : impl(s),
          request(r),
          observer(o),
          deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(r.timeoutMs)) {}

    // Waits for the completion of the call just made.
    Outcome Await() {
        // Asked after every completion too: a fast server never lets the wait run out.
        for (;;) {
            const bool completed = WaitForSingleObject(done->event, kPollMs) == WAIT_OBJECT_0;
            if (completed && done->status == WINHTTP_CALLBACK_STATUS_REQUEST_ERROR) return Outcome::kFailed;
            if (done->rejected) return Outcome::kFailed;  // its handle closed when the certificate was refused
            if (request.timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) return Outcome::kOvertime;
            if (observer.Stopped()) return Outcome::kStopped;
            if (completed) return Outcome::kDone;
        }
    }
    Outcome Failed(DWORD error) {
        InterlockedExchange(&done->error, static_cast<LONG>(error));
        return Outcome::kFailed;
    }
    Outcome Called(BOOL ok) { return ok ? Await() : Failed(GetLastError()); }

    Outcome Send() {
        const DWORD size = request.HasBody() ? static_cast<DWORD>(request.bodySize) : 0;
        if (request.HasBody() && request.bodySize > 0xFFFFFFFFull) {
            // Past 4 GB the length goes as a header (WinHTTP's count is 32 bits).
            const std::wstring line = L"Content-Length: " + std::to_wstring(request.bodySize);
            WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(-1),
                                     WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
        }
        return Called(WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                                         request.bodySize > 0xFFFFFFFFull ? kLengthInHeader : size,
                                         reinterpret_cast<DWORD_PTR>(done)));
    }

    Outcome WriteBody() {
        if (!request.HasBody()) return Outcome::kDone;
        if (request.bodyFile && _fseeki64(request.bodyFile, 0, SEEK_SET) != 0) return BodyFailed();
        std::uint64_t sent = 0;
        while (sent < request.bodySize) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(kBufferSize, request.bodySize - sent));
            std::size_t n = 0;
            if (request.bodyFile) {
                n = std::fread(done->buffer, 1, chunk, request.bodyFile);
            } else {
                n = std::min<std::size_t>(chunk, request.bodyText.size() - static_cast<std::size_t>(sent));
                std::memcpy(done->buffer, request.bodyText.data() + sent, n);
            }
            if (n == 0) return BodyFailed();
            const Outcome written = Called(WinHttpWriteData(handle, done->buffer, static_cast<DWORD>(n), nullptr));
            if (written != Outcome::kDone) return written;
            sent += n;
            if (request.reportsProgress) observer.Progress(request.bodySize, sent);
        }
        return Outcome::kDone;
    }

    Outcome BodyFailed() {
        bodyFailed = true;
        return Failed(ERROR_READ_FAULT);
    }

    // The answer's bytes to the sink, as far as the length it announced: one cut short is a
    // failure, as libcurl says (WinHTTP, Wine's at least, takes the end for the whole).
    Outcome ReadAnswer() {
        const std::uint64_t announced = AnnouncedLength();
        std::uint64_t received = 0;
        for (;;) {
            const Outcome available = Called(WinHttpQueryDataAvailable(handle, nullptr));
            if (available != Outcome::kDone) return available;
            if (done->bytes <= 0) return Ended(announced, received);
            const DWORD want = std::min<DWORD>(static_cast<DWORD>(done->bytes), kBufferSize);
            const Outcome read = Called(WinHttpReadData(handle, done->buffer, want, nullptr));
            if (read != Outcome::kDone) return read;
            const std::size_t got = static_cast<std::size_t>(done->bytes);
            if (got == 0) return Ended(announced, received);
            received += got;
            if (request.sink && !request.sink(done->buffer, got)) {
                sinkRefused = true;
                return Outcome::kFailed;
            }
        }
    }

    Outcome Ended(std::uint64_t announced, std::uint64_t received) {
        if (announced == kNoLength || received >= announced) return Outcome::kDone;
        cutShort = true;
        return Outcome::kFailed;
    }

    static constexpr std::uint64_t kNoLength = ~0ull;
    std::uint64_t AnnouncedLength() const {
        wchar_t text[32] = {};
        DWORD size = sizeof text;
        if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_CONTENT_LENGTH, WINHTTP_HEADER_NAME_BY_INDEX, text, &size,
                                 WINHTTP_NO_HEADER_INDEX))
            return kNoLength;
        std::uint64_t length = 0;
        for (const wchar_t* c = text; *c; ++c) {
            if (*c < L'0' || *c > L'9' || length > (kNoLength - 9) / 10) return kNoLength;
            length = length * 10 + static_cast<std::uint64_t>(*c - L'0');
        }
        return length;
    }

    long Status() const {
        DWORD status = 0;
        DWORD size = sizeof status;
        WinHttpQueryHeaders(handle, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER, WINHTTP_HEADER_NAME_BY_INDEX,
                            &status, &size, WINHTTP_NO_HEADER_INDEX);
        return static_cast<long>(status);
    }

    // After a 401 or 407: the scheme the server asks for (Digest before Basic), set for
    // the next try; false when there is nothing to answer with.
    bool LearnScheme(long status) {
        const bool proxy = status == 407;
        const std::string& user = proxy ? impl.settings.proxyUser : impl.settings.login;
        if (user.empty()) return false;
        if (!proxy && TakeDigestChallenge()) {
            impl.authScheme = WINHTTP_AUTH_SCHEME_DIGEST;
            return true;
        }
        DWORD supported = 0, first = 0, target = 0;
        if (!WinHttpQueryAuthSchemes(handle, &supported, &first, &target)) return false;
        const DWORD scheme = (supported & WINHTTP_AUTH_SCHEME_DIGEST) && proxy ? WINHTTP_AUTH_SCHEME_DIGEST
                             : (supported & WINHTTP_AUTH_SCHEME_BASIC)         ? WINHTTP_AUTH_SCHEME_BASIC
                                                                               : 0;
        if (!scheme) return false;
        (proxy ? impl.proxyScheme : impl.authScheme) = scheme;
        impl.SetCredentials(handle);
        return true;
    }

    // The answer's Digest challenge, when it has one this client answers.
    bool TakeDigestChallenge() {
        for (DWORD index = 0;;) {
            const DWORD asked = index;
            DWORD size = 0;
            WinHttpQueryHeaders(handle, WINHTTP_QUERY_WWW_AUTHENTICATE, WINHTTP_HEADER_NAME_BY_INDEX, nullptr, &size,
                                &index);
            if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || size == 0) return false;
            std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
            index = asked;
            if (!WinHttpQueryHeaders(handle, WINHTTP_QUERY_WWW_AUTHENTICATE, WINHTTP_HEADER_NAME_BY_INDEX, value.data(),
                                     &size, &index))
                return false;
            value.resize(size / sizeof(wchar_t));
            if (impl.digest.Take(Narrow(value.c_str(), static_cast<int>(value.size())))) return true;
        }
    }

    // The Digest answer for this request, from the session's last challenge.
    void AnswerDigest() {
        if (impl.authScheme != WINHTTP_AUTH_SCHEME_DIGEST || !impl.digest.Ready()) return;
        const std::wstring line =
            L"Authorization: " +
            Wide(impl.digest.Answer(impl.settings.login, impl.settings.password, request.method, uri));
        WinHttpAddRequestHeaders(handle, line.c_str(), static_cast<DWORD>(-1),
                                 WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE);
    }

    Outcome Exchange(HttpResult& result) {
        for (int round = 0;; ++round) {
            AnswerDigest();
            Outcome outcome = Send();
            if (outcome == Outcome::kDone) outcome = WriteBody();
            if (outcome == Outcome::kDone) outcome = Called(WinHttpReceiveResponse(handle, nullptr));
            if (outcome != Outcome::kDone) return outcome;
            result.status = Status();
            if ((result.status == 401 || result.status == 407) && round < kAuthRounds && LearnScheme(result.status))
                continue;
            return ReadAnswer();
        }
    }

    // Closes the handle and lets go of the completion, waiting a moment for WinHTTP to
    // let go of it too; the last of the two deletes it.
    void Close() {
        if (!handle) return;
        CloseOnce(*done, handle);
        handle = nullptr;
        WaitForSingleObject(done->closed, kCloseWaitMs);
        if (InterlockedDecrement(&done->holders) == 0) delete done;
        done = nullptr;
    }

    Impl& impl;
    const HttpRequest& request;
    HttpObserver& observer;
    std::chrono::steady_clock::time_point deadline;
    Completion* done = nullptr;
    HINTERNET handle = nullptr;
    std::string uri;  // the path and query as sent, for Digest
    bool sinkRefused = false;
    bool cutShort = false;  // the answer ended before its announced length
    bool bodyFailed = false;
};

HttpResult HttpSession::Impl::Perform(const HttpRequest& r, HttpObserver& observer) {
    HttpResult result;
    const auto fail = [&result](HttpError error, DWORD code) {
        result.error = error;
        result.code = static_cast<long>(code);
        result.text = ErrorText(code);
        return result;
    };
    if (!session) return fail(HttpError::kInit, GetLastError());
    if (caBad) {
        result.error = HttpError::kCaFile;
        result.text = "the CA file holds no certificate that can be read: " + settings.caFile;
        return result;
    }
    Target target;
    if (!SplitUrl(r.url, target)) return fail(HttpError::kOther, GetLastError());

    Run run(*this, r, observer);
    run.done = new Completion;
    run.done->ca = ca;
    run.done->host = target.host;
    run.done->verify = target.secure;
    run.handle = OpenRequest(r, target, *run.done);
    if (!run.handle) {
        const DWORD error = GetLastError();
        delete run.done;
        return fail(HttpError::kInit, error);
    }
    SetCredentials(run.handle);
    run.uri = Narrow(target.path.c_str());
    const Outcome outcome = run.Exchange(result);
    const DWORD error = static_cast<DWORD>(run.done->error);
    const DWORD secureFlags = static_cast<DWORD>(run.done->secureFlags);
    const bool rejected = run.done->rejected != 0;
    run.Close();

    switch (outcome) {
    case Outcome::kDone: return result;
    case Outcome::kStopped: return fail(HttpError::kStopped, ERROR_WINHTTP_OPERATION_CANCELLED);
    case Outcome::kOvertime: return fail(HttpError::kOvertime, ERROR_WINHTTP_TIMEOUT);
    case Outcome::kFailed: break;
    }
    result.status = 0;
    if (run.sinkRefused) return fail(HttpError::kSinkRefused, ERROR_WINHTTP_OPERATION_CANCELLED);
    if (run.cutShort) {
        fail(HttpError::kPartial, ERROR_WINHTTP_CONNECTION_ERROR);
        result.text = "the answer ended before the length it announced";
        return result;
    }
    if (run.bodyFailed) return fail(HttpError::kBodyRead, ERROR_READ_FAULT);
    if (rejected) {
        fail(HttpError::kCertificate, ERROR_WINHTTP_SECURE_FAILURE);
        result.text = "the server's certificate is trusted neither by the system nor by the CA file";
        return result;
    }
    return fail(ErrorOf(error, secureFlags), error);
}

HttpSession::HttpSession(HttpSettings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {}

HttpSession::~HttpSession() = default;

bool HttpSession::Ready() const { return impl_->session != nullptr; }

HttpResult HttpSession::Perform(const HttpRequest& request, HttpObserver& observer) {
    return impl_->Perform(request, observer);
}

bool HttpGlobalInit() { return true; }

// Read by hand: WinHttpCrackUrl (Wine's at least) takes an IPv6 literal's bracket for the
// host and knows no scheme but its own.
bool ParseHttpAddress(const std::string& address, HttpAddress& parts) {
    parts = HttpAddress();
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return false;
    std::size_t at = address.find("://");
    std::string rest;
    if (at == std::string::npos) {
        parts.scheme = "https";  // an address without a scheme is an https one
        rest = address;
    } else {
        parts.scheme = address.substr(0, at);
        rest = address.substr(at + 3);
        if (parts.scheme.empty() || !std::isalpha(static_cast<unsigned char>(parts.scheme[0]))) return false;
        for (char& c : parts.scheme) {
            if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string::npos) rest.resize(fragment);
    const std::size_t query = rest.find('?');
    if (query != std::string::npos) {
        parts.hasQuery = query + 1 < rest.size();
        rest.resize(query);
    }
    const std::size_t slash = rest.find('/');
    std::string authority = rest.substr(0, slash);
    parts.path = slash == std::string::npos ? std::string() : rest.substr(slash);
    const std::size_t userEnd = authority.rfind('@');
    if (userEnd != std::string::npos) {
        const std::string user = authority.substr(0, userEnd);
        const std::size_t colon = user.find(':');
        parts.hasUser = colon != 0 && !user.empty();
        parts.hasPassword = colon != std::string::npos && colon + 1 < user.size();
        authority = authority.substr(userEnd + 1);
    }
    std::size_t portAt = std::string::npos;
    if (!authority.empty() && authority[0] == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string::npos) return false;
        parts.host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') return false;
            portAt = close + 1;
        }
    } else {
        portAt = authority.find(':');
        parts.host = authority.substr(0, portAt);
    }
    if (parts.host.empty() || parts.host == "[]") return false;
    if (portAt != std::string::npos) {
        parts.port = authority.substr(portAt + 1);
        if (parts.port.empty() || parts.port.size() > 5 ||
            parts.port.find_first_not_of("0123456789") != std::string::npos || std::stoi(parts.port) > 65535)
            return false;
    }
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
    static const unsigned char kLoopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    return inet_pton(AF_INET6, bare.c_str(), &v6) == 1 && std::memcmp(&v6, kLoopback, sizeof kLoopback) == 0;
}

std::FILE* OpenRegularFileToSend(const std::string& systemPath, std::uint64_t& size, bool& notRegular) {
    notRegular = false;
    const std::wstring path = Wide(systemPath);
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return nullptr;
    // A directory, a device or a reparse point is not the archive.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE)) {
        notRegular = true;
        return nullptr;
    }
    std::FILE* const file = _wfopen(path.c_str(), L"rb");
    if (!file) return nullptr;
    struct _stat64 info {};
    if (_fstat64(_fileno(file), &info) != 0 || !(info.st_mode & _S_IFREG)) {
        notRegular = true;
        std::fclose(file);
        return nullptr;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return file;
}

bool IsRegularFile(const std::string& systemPath) {
    const DWORD attributes = GetFileAttributesW(Wide(systemPath).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}
