// Http: the HTTP and HTTPS requests of the online send, on the platform's own client:
// libcurl on POSIX, WinHTTP on Windows (so the Windows build carries no TLS library of
// its own and trusts the system's certificate store). One HttpSession keeps its
// connection, TLS session and chosen authentication from one request to the next.
//
// A request runs on the calling thread: it wakes at least every 20 ms to ask its
// observer whether to stop, and reads its body and hands its answer to the sink there
// too, so a stalled server never holds a cancel and nothing of the caller runs on
// another thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Why a request ended without an answer; kNone when the server answered (any status).
enum class HttpError {
    kNone,
    kInit,          // the client could not be set up
    kBodyRead,      // the body's file could not be read
    kResolve,       // the host's name was not resolved
    kConnect,       // refused or not made
    kTimeout,       // the connection's own limits (connect, a silent server)
    kSend,          // the connection failed while sending
    kReceive,       // ... while receiving
    kNoAnswer,      // closed without a byte of answer
    kPartial,       // the answer was cut short
    kProtocol,      // the server broke the protocol
    kTlsHandshake,  // the handshake was cut short
    kCertificate,   // the server's certificate or name was not trusted
    kCaFile,        // the extra CA file could not be used
    kStopped,       // the observer asked to stop
    kOvertime,      // past the request's own time bound
    kSinkRefused,   // the sink refused the answer's bytes
    kOther,
};

struct HttpSettings {
    std::string userAgent;
    std::string login;      // UTF-8; empty: no authentication (else Basic or Digest, as asked)
    std::string password;   // UTF-8, never logged
    std::string caFile;     // the system's path of extra trusted CA certificates (PEM); empty: none
    std::string proxyHost;  // empty: no proxy (never one from the environment)
    long proxyPort = 0;
    std::string proxyUser;
    std::string proxyPassword;
    long connectTimeoutSeconds = 30;
    long silentSeconds = 60;  // a server sending or taking nothing this long ends the request
};

class HttpObserver {
public:
    virtual ~HttpObserver() = default;
    // Asked at least every 20 ms while a request runs; true stops it.
    virtual bool Stopped() = 0;
    // Bytes of the body sent, for a request that reports progress.
    virtual void Progress(std::uint64_t total, std::uint64_t done) = 0;
};

struct HttpRequest {
    std::string method;
    std::string url;
    // "Name: value" lines; "Name:" keeps the client from sending a header of its own.
    std::vector<std::string> headers;
    std::FILE* bodyFile = nullptr;  // the body from this file's start, or
    std::string bodyText;           // from this text
    std::uint64_t bodySize = 0;     // 0 with neither: no body
    bool reportsProgress = false;
    long timeoutMs = 0;  // the whole request, connection included; 0: no bound of its own
    // Takes the answer's bytes; false ends the request (kSinkRefused). None: dropped.
    std::function<bool(const char* data, std::size_t size)> sink;
    bool HasBody() const { return bodyFile || !bodyText.empty(); }
};

struct HttpResult {
    HttpError error = HttpError::kNone;
    long status = 0;   // the HTTP status when the server answered
    long code = 0;     // the client's own error number (libcurl's, WinHTTP's)
    std::string text;  // the client's own text of the failure (English)
};

class HttpSession {
public:
    explicit HttpSession(HttpSettings settings);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    bool Ready() const;
    HttpResult Perform(const HttpRequest& request, HttpObserver& observer);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Once per process, before the first session; false when the client cannot start.
bool HttpGlobalInit();

// An address as the client reads it; one without a scheme is an https one.
struct HttpAddress {
    std::string scheme;  // lower case
    std::string host;    // as given ("[::1]" keeps its brackets)
    std::string port;    // empty: the scheme's own
    std::string path;    // percent-encoded as given; may be empty
    bool hasUser = false;
    bool hasPassword = false;
    bool hasQuery = false;
};
bool ParseHttpAddress(const std::string& address, HttpAddress& parts);

// utf8 with every byte but the unreserved ones percent-encoded, for one path segment.
std::string EscapeUrlSegment(const std::string& utf8);

// A literal address of this machine: 127.0.0.0/8 or ::1 (in brackets or not).
bool IsLoopbackLiteral(const std::string& host);

// The file at systemPath, opened for reading without waiting (a FIFO in its place never
// holds the caller) and only when it is a regular file; null otherwise, notRegular saying
// whether something else stands there. size is its length.
std::FILE* OpenRegularFileToSend(const std::string& systemPath, std::uint64_t& size, bool& notRegular);
// True when systemPath names a regular file (links followed).
bool IsRegularFile(const std::string& systemPath);
