// Helpers of the online tests: a small HTTP server on 127.0.0.1 that records what it
// receives, a recording progress sink, and the module's texts.
#pragma once

#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace onlinetest {

// Makes the module's string table reachable (the module joins the resource chain).
bool ModuleTextsReady();
std::string Utf8(Chaine const& text);

struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool complete = false;  // the whole announced body arrived
};

// Serves one thread of requests on an ephemeral port of 127.0.0.1; every request is
// answered once its body has arrived: with the configured status, or with status 0
// as a small WebDAV server (every directory exists, files are kept in memory, also
// for requests that come as a proxy's). Each read waits at most a few seconds, so a
// test never hangs on a silent client.
class LocalHttpServer {
public:
    explicit LocalHttpServer(int status = 0);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    bool Ok() const { return listener_ >= 0; }
    int Port() const { return port_; }
    std::string Url(const std::string& path = "") const;
    // Pause after each received block, to keep a large upload going for a while.
    void SetReadDelayMs(int ms) { readDelayMs_ = ms; }

    // Ways a server lies or never ends, in the WebDAV mode.
    enum class Fault {
        kNone,
        kMoveDoesNothing,    // MOVE answers 201 and leaves everything as it was
        kTricklingPropfind,  // PROPFIND answers 207, then its body a few bytes at a time, without end
        kEndlessPropfind,    // PROPFIND answers 207, then its body as fast as it goes, without end
    };
    void SetFault(Fault fault) { fault_ = fault; }
    std::vector<Request> Requests() const;
    // The files of the WebDAV mode, by path.
    std::map<std::string, std::string> Stored() const;

private:
    void Serve();
    void Handle(int client);
    // A 207 answer whose body never ends (until the client goes or the server stops).
    void AnswerWithoutEnd(int client, bool trickle);
    int AnswerAsDav(const Request& request, std::string& body);  // with mutex_ held

    int listener_ = -1;
    int port_ = 0;
    int status_;
    std::atomic<int> readDelayMs_{0};
    std::atomic<Fault> fault_{Fault::kNone};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Request> requests_;
    std::map<std::string, std::string> stored_;
    std::thread thread_;
};

// A port of 127.0.0.1 where nothing listens.
int ClosedPort();

// Records every call; asks to stop once cancelAtPercent is reached (-1: never).
class RecordingSink : public IProgress {
public:
    void Reset() override {}
    bool WantCancel() override { return cancel_; }
    void Cancel() override { cancel_ = true; }
    void SetMaxValue(int const&) override {}
    void SetMinValue(int const&) override {}
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override {}
    void End() override {}

    std::vector<int> Percentages() const;
    std::vector<std::string> Messages() const;  // UTF-8

    int cancelAtPercent = -1;

private:
    mutable std::mutex mutex_;
    std::vector<int> percentages_;
    std::vector<std::string> messages_;
    std::atomic<bool> cancel_{false};
};

// Writes the installation's online account: login, its secret sealed as the settings
// keep it, and an extra CA file (POSIX path; empty: none).
bool WriteAccount(const std::string& login, const std::string& secret, const std::string& caFile = "");

// A file of size pseudo-random bytes (incompressible), parents created.
std::string WriteRandomFile(const std::string& posixPath, std::size_t size);
std::string ReadAll(const std::string& posixPath);

}  // namespace onlinetest
