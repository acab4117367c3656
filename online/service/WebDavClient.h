// WebDavClient: the WebDAV requests of one send (RFC 4918: PROPFIND, MKCOL, PUT, MOVE,
// DELETE) on one HTTP session of the platform's client, so the connection, the TLS session
// and the chosen authentication (Basic or Digest) are reused from one request to the next.
//
// Each request wakes at least every 20 ms to ask the watcher whether to stop, so a
// stalled server never holds a cancel; progress goes to the watcher during uploads. Every answer is bounded in size
// (1 MB), and every request but the archive's upload in total time, so a server that
// answers without end or a byte at a time cannot hold the send.
#pragma once

#include "platform/Http.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

class WebDavClient {
public:
    // The login, secret, extra CA file (the system's path), user agent and proxy.
    using Settings = HttpSettings;

    // Asked at least every 20 ms while a request runs; told the bytes sent of an upload.
    using Watcher = HttpObserver;

    struct Reply {
        HttpError failure = HttpError::kNone;  // kNone: the server answered
        long code = 0;                         // the HTTP client's own number of the failure
        long status = 0;                       // HTTP status when an answer came
        std::string body;                      // the answer, at most kMaxAnswer bytes of it
        std::string error;                     // the HTTP client's text for a failed transfer (English)
        bool stopped = false;                  // the watcher asked to stop
        bool tooLarge = false;                 // the answer went past kMaxAnswer: the request was ended
        bool overtime = false;                 // the request went past its time bound: it was ended
        bool Answered() const { return !stopped && failure == HttpError::kNone; }
        bool Ok() const { return Answered() && status >= 200 && status < 300; }
    };

    WebDavClient(Settings settings, Watcher& watcher);
    ~WebDavClient();
    WebDavClient(const WebDavClient&) = delete;
    WebDavClient& operator=(const WebDavClient&) = delete;

    bool Ready() const { return session_.Ready(); }

    // Depth 0: the resource itself, with its type and length.
    Reply Propfind(const std::string& url);
    Reply Mkcol(const std::string& url);
    // The file from its start, size bytes, with progress.
    Reply Put(const std::string& url, std::FILE* file, std::uint64_t size);
    Reply PutText(const std::string& url, const std::string& text, const char* contentType);
    // Overwrites the destination.
    Reply Move(const std::string& from, const std::string& to);
    // timeoutMs > 0 bounds the whole request more tightly (a best-effort cleanup).
    Reply Delete(const std::string& url, long timeoutMs = 0);
    // Depth 1: the collection and its members, with their types and lengths.
    Reply PropfindMembers(const std::string& url);
    // The resource's content into file (not into the reply's body: it is not bounded).
    Reply Get(const std::string& url, std::FILE* file);

    static constexpr std::size_t kMaxAnswer = 1 << 20;
    // The time every request but the archive's upload may take, connection included
    // (60 s; a test build may shorten it with the fault point ZAV_TEST_ONLINE_ANSWER_MS).
    static long AnswerTimeMs();

    // Worth another try: a connection lost or refused, a timeout, a server error (5xx
    // except 507, "full") or 408/429. Not an answer too large or too slow to end: the
    // server would do it again.
    static bool IsTransient(const Reply& reply);

    // The members of a PROPFIND answer of depth 1 (the collection itself included).
    struct Member {
        std::string href;  // as the server wrote it (a path, percent-encoded)
        bool collection = false;
        std::uint64_t length = 0;
    };
    static std::vector<Member> Members(const std::string& multistatus);

    // Reading an answer of PROPFIND (depth 0).
    static bool IsCollection(const std::string& multistatus);
    // The getcontentlength of the answer; false when it has none.
    static bool ContentLength(const std::string& multistatus, std::uint64_t& length);

private:
    Reply Perform(HttpRequest& request, std::FILE* download = nullptr);

    Watcher& watcher_;
    HttpSession session_;
};
