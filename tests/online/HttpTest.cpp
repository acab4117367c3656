// The platform's HTTP client against a real Apache over HTTPS on loopback, the same
// tests on Linux (libcurl) and on Windows (WinHTTP, under Wine): requests of every kind
// WebDAV uses, the trust given to the CA file beside the system's store, a cancel.
// The server is started by ctest (dav-server.sh) in the directory ZAV_TEST_DAV_DIR.
#include "platform/Http.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <winsock2.h>
using Socket = SOCKET;
using socklen_t = int;
void CloseSocket(Socket s) { closesocket(s); }
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>
using Socket = int;
void CloseSocket(Socket s) { close(s); }
#endif

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A path of the server's directory as this build's file functions take it: under Wine
// the Linux directory is on drive Z:.
std::string Local(const std::string& unixPath) {
#ifdef _WIN32
    std::string path = "Z:" + unixPath;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
#else
    return unixPath;
#endif
}

struct Server {
    std::string url;  // "https://localhost:PORT/dav/"
    std::string dir;
    std::string File(const char* name) const { return Local(dir + "/" + name); }
};

bool FindServer(Server& server) {
    server.dir = ZAV_TEST_DAV_DIR;
    std::ifstream in(server.File("url"));
    return static_cast<bool>(std::getline(in, server.url)) && !server.url.empty();
}

class Watch : public HttpObserver {
public:
    bool Stopped() override { return stopAfterProgress && lastDone > 0; }
    void Progress(std::uint64_t total, std::uint64_t done) override {
        lastTotal = total;
        lastDone = done;
        ++reports;
    }
    bool stopAfterProgress = false;
    std::uint64_t lastTotal = 0, lastDone = 0;
    int reports = 0;
};

HttpSettings Account(const Server& server) {
    HttpSettings settings;
    settings.userAgent = "zav-test";
    settings.login = "sauvegarde";
    settings.password = "Tr3s-secret du cabinet";
    settings.caFile = server.File("ca.pem");
    return settings;
}

HttpRequest Request(const char* method, const std::string& url, std::string* answer = nullptr) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.timeoutMs = 30000;
    if (answer)
        request.sink = [answer](const char* data, std::size_t size) {
            answer->append(data, size);
            return true;
        };
    return request;
}

HttpRequest Propfind(const std::string& url, std::string* answer) {
    HttpRequest request = Request("PROPFIND", url, answer);
    request.headers = {"Depth: 0", "Content-Type: application/xml; charset=utf-8", "Expect:"};
    request.bodyText =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:propfind xmlns:D=\"DAV:\"><D:prop><D:getcontentlength/>"
        "</D:prop></D:propfind>\n";
    request.bodySize = request.bodyText.size();
    return request;
}

// Every byte value, in a pattern that does not repeat at the buffers' sizes.
std::string Bytes(std::size_t size) {
    std::string bytes(size, '\0');
    std::uint32_t x = 2463534242u;
    for (char& c : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x & 0xFF);
    }
    return bytes;
}

struct TempFile {
    explicit TempFile(const std::string& bytes) : file(std::tmpfile()) {
        if (file) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fflush(file);
        }
    }
    ~TempFile() {
        if (file) std::fclose(file);
    }
    std::FILE* file;
};

class HttpTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!FindServer(server)) GTEST_SKIP() << "no test WebDAV server (apache2 missing?)";
    }
    // What the server said of a failed test.
    void TearDown() override {
        if (!HasFailure()) return;
        std::ifstream log(server.File("logs/error.log"));
        std::ostringstream text;
        text << log.rdbuf();
        std::printf("server's error log:\n%s\n", text.str().c_str());
    }
    Server server;
};

TEST_F(HttpTest, AFileGoesUpComesBackWholeAndIsDeleted) {
    // A name outside ASCII, escaped as one path segment; the body spans many buffers.
    const std::string url = server.url + EscapeUrlSegment("Dossier é #1.zip");
    const std::string bytes = Bytes(3 * 1024 * 1024 + 17);
    TempFile body(bytes);
    ASSERT_NE(body.file, nullptr);
    HttpSession session(Account(server));
    ASSERT_TRUE(session.Ready());
    Watch watch;

    HttpRequest put = Request("PUT", url);
    put.headers = {"Content-Type: application/zip"};
    put.bodyFile = body.file;
    put.bodySize = bytes.size();
    put.reportsProgress = true;
    const HttpResult sent = session.Perform(put, watch);
    ASSERT_EQ(sent.error, HttpError::kNone) << sent.text;
    EXPECT_EQ(sent.status, 201);
    EXPECT_EQ(watch.lastTotal, bytes.size());
    EXPECT_EQ(watch.lastDone, bytes.size());
    EXPECT_GT(watch.reports, 1);

    std::string listing;
    const HttpResult found = session.Perform(Propfind(url, &listing), watch);
    EXPECT_EQ(found.status, 207) << found.text;
    EXPECT_NE(listing.find(">" + std::to_string(bytes.size()) + "<"), std::string::npos) << listing;

    std::string back;
    const HttpResult got = session.Perform(Request("GET", url, &back), watch);
    EXPECT_EQ(got.status, 200) << got.text;
    EXPECT_TRUE(back == bytes) << "came back " << back.size() << " bytes of " << bytes.size();

    EXPECT_EQ(session.Perform(Request("DELETE", url), watch).status, 204);
    EXPECT_EQ(session.Perform(Request("GET", url), watch).status, 404);
}

// Basic or Digest, as the server asks; Digest's round is taken again with the body.
TEST_F(HttpTest, TheAccountIsAskedForInEitherSchemeAndAWrongOneRefused) {
    const std::string digest = server.url.substr(0, server.url.size() - 5) + "/dav-digest/";
    struct Case {
        std::string directory;
        const char* login;
        const char* password;
        long status;
    } const cases[] = {
        {server.url, "sauvegarde", "Tr3s-secret du cabinet", 207},
        {server.url, "sauvegarde", "faux", 401},
        {server.url, "", "", 401},
        {digest, "sauvegarde", "Tr3s-secret du cabinet", 207},
        {digest, "sauvegarde", "faux", 401},
    };
    for (const Case& c : cases) {
        HttpSettings settings = Account(server);
        settings.login = c.login;
        settings.password = c.password;
        HttpSession session(settings);
        Watch watch;
        std::string answer;
        const HttpResult result = session.Perform(Propfind(c.directory, &answer), watch);
        EXPECT_EQ(result.error, HttpError::kNone) << c.directory << " " << c.password << ": " << result.text;
        EXPECT_EQ(result.status, c.status) << c.directory << " " << c.password;
    }

    const std::string bytes = Bytes(700000);
    TempFile body(bytes);
    HttpSession session(Account(server));
    Watch watch;
    for (int round = 0; round < 2; ++round) {  // the second on the scheme the first learnt
        HttpRequest put = Request("PUT", digest + "digest.bin");
        put.bodyFile = body.file;
        put.bodySize = bytes.size();
        const HttpResult sent = session.Perform(put, watch);
        EXPECT_EQ(sent.error, HttpError::kNone) << sent.text;
        EXPECT_EQ(sent.status, round == 0 ? 201 : 204);
    }
    std::string back;
    EXPECT_EQ(session.Perform(Request("GET", digest + "digest.bin", &back), watch).status, 200);
    EXPECT_TRUE(back == bytes) << back.size() << " bytes of " << bytes.size();
}

// The CA file is trusted beside the system's authorities, and only it: a server whose
// authority is neither is refused before any answer.
TEST_F(HttpTest, OnlyTheSystemsOrTheCaFilesAuthoritiesAreTrusted) {
    const std::string garbage = Local(server.dir + "/logs/setup.log");
    struct Case {
        std::string caFile;
        bool trusted;
    } const cases[] = {
        {server.File("ca.pem"), true}, {"", false}, {server.File("other-ca.pem"), false}, {garbage, false}};
    for (const Case& c : cases) {
        HttpSettings settings = Account(server);
        settings.caFile = c.caFile;
        HttpSession session(settings);
        Watch watch;
        std::string answer;
        const HttpResult result = session.Perform(Propfind(server.url, &answer), watch);
        if (c.trusted) {
            EXPECT_EQ(result.error, HttpError::kNone) << c.caFile << ": " << result.text;
            EXPECT_EQ(result.status, 207);
            continue;
        }
        // The kind of refusal differs between the clients (and Wine's codes from Windows').
        EXPECT_TRUE(result.error == HttpError::kCertificate || result.error == HttpError::kCaFile ||
                    result.error == HttpError::kTlsHandshake)
            << c.caFile << ": " << static_cast<int>(result.error) << " " << result.text;
        EXPECT_EQ(result.status, 0) << c.caFile;
        EXPECT_TRUE(answer.empty()) << c.caFile;
    }
}

// A server that takes the connection and never answers: listening, never accepting
// (the system completes the connection; the TLS handshake waits for ever).
bool RunsUnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
    return false;
#endif
}

// A listening socket on a free port of the loopback.
Socket Listen(int& port) {
#ifdef _WIN32
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
#endif
    const Socket socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    port = 0;
    if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(socket, 8) == 0 &&
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    return socket;
}

// A server that takes the connection and never answers: listening, never accepting
// (the system completes the connection; the TLS handshake waits for ever).
class SilentServer {
public:
    SilentServer() : socket_(Listen(port_)) {}
    ~SilentServer() { CloseSocket(socket_); }
    int Port() const { return port_; }

private:
    int port_ = 0;
    Socket socket_;
};

// An HTTP proxy that tunnels CONNECT to this machine's ports, asking for Basic
// credentials when it has some. It keeps the request lines and credentials it saw.
class TunnelProxy {
public:
    explicit TunnelProxy(std::string credentials = "") : credentials_(std::move(credentials)) {
        socket_ = Listen(port_);
        thread_ = std::thread([this] { Serve(); });
    }
    ~TunnelProxy() {
        stop_ = true;
        ::shutdown(socket_, 2);  // both ways: wakes the accept on either system
        CloseSocket(socket_);
        thread_.join();
        for (std::thread& tunnel : tunnels_) tunnel.join();
    }
    int Port() const { return port_; }
    std::vector<std::string> Seen() {
        std::lock_guard<std::mutex> lock(mutex_);
        return seen_;
    }

private:
    void Serve() {
        while (!stop_) {
            const Socket client = ::accept(socket_, nullptr, nullptr);
            if (stop_) {
                CloseSocket(client);
                return;
            }
            tunnels_.emplace_back([this, client] { Tunnel(client); });
        }
    }
    void Tunnel(Socket client) {
        std::string head;
        char c = 0;
        while (head.size() < 8192 && head.find("\r\n\r\n") == std::string::npos && ::recv(client, &c, 1, 0) == 1)
            head += c;
        const std::string line = head.substr(0, head.find("\r\n"));
        const std::size_t auth = head.find("Proxy-Authorization: ");
        const std::string given =
            auth == std::string::npos ? "" : head.substr(auth + 21, head.find("\r\n", auth) - auth - 21);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            seen_.push_back(line + (given.empty() ? "" : " | " + given));
        }
        const std::size_t colon = line.rfind(':');
        if (line.rfind("CONNECT ", 0) != 0 || colon == std::string::npos) return Answer(client, "405 Not Allowed");
        if (!credentials_.empty() && given != "Basic " + credentials_)
            return Answer(client, "407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"proxy\"");
        const Socket target = Connect(std::stoi(line.substr(colon + 1)));
        const std::string established = "HTTP/1.1 200 Connection established\r\n\r\n";
        ::send(client, established.data(), static_cast<int>(established.size()), 0);
        Relay(client, target);
        CloseSocket(target);
        CloseSocket(client);
    }
    static void Answer(Socket client, const std::string& status) {
        const std::string answer = "HTTP/1.1 " + status + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        ::send(client, answer.data(), static_cast<int>(answer.size()), 0);
        CloseSocket(client);
    }
    static Socket Connect(int port) {
        const Socket target = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<unsigned short>(port));
        ::connect(target, reinterpret_cast<sockaddr*>(&address), sizeof address);
        return target;
    }
    void Relay(Socket a, Socket b) {
        char buffer[16384];
        while (!stop_) {
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(a, &ready);
            FD_SET(b, &ready);
            timeval wait{0, 100000};
            if (::select(static_cast<int>(std::max(a, b)) + 1, &ready, nullptr, nullptr, &wait) < 0) return;
            for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
                if (!FD_ISSET(from, &ready)) continue;
                const int n = static_cast<int>(::recv(from, buffer, sizeof buffer, 0));
                if (n <= 0 || ::send(to, buffer, n, 0) != n) return;
            }
        }
    }

    std::string credentials_;  // base64 of "user:password"; empty: none asked
    int port_ = 0;
    Socket socket_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::vector<std::thread> tunnels_;
    std::mutex mutex_;
    std::vector<std::string> seen_;
};

class StopAfter : public HttpObserver {
public:
    explicit StopAfter(std::chrono::milliseconds delay) : end_(std::chrono::steady_clock::now() + delay) {}
    bool Stopped() override { return std::chrono::steady_clock::now() >= end_; }
    void Progress(std::uint64_t, std::uint64_t) override {}

private:
    std::chrono::steady_clock::time_point end_;
};

TEST_F(HttpTest, AServerThatIsNotThereIsAConnectionRefused) {
    int port = 0;
    CloseSocket(Listen(port));  // a port just free, where nothing listens any more
    ASSERT_NE(port, 0);
    HttpSession session(Account(server));
    Watch watch;
    const HttpResult result =
        session.Perform(Request("GET", "https://127.0.0.1:" + std::to_string(port) + "/dav/"), watch);
    EXPECT_EQ(result.error, HttpError::kConnect) << result.text;
    EXPECT_EQ(result.status, 0);
    EXPECT_FALSE(result.text.empty());
}

// A server that reads the request and closes without a word, or after half an answer:
// a failure worth another try on both clients, never an answer.
TEST_F(HttpTest, AConnectionCutBeforeOrInTheAnswerIsAFailureNotAnAnswer) {
    for (const std::string& said : {std::string(), std::string("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nabc")}) {
        int port = 0;
        const Socket listener = Listen(port);
        ASSERT_NE(port, 0);
        std::thread server([listener, said] {
            const Socket client = ::accept(listener, nullptr, nullptr);
            char buffer[4096];
            ::recv(client, buffer, sizeof buffer, 0);
            if (!said.empty()) ::send(client, said.data(), static_cast<int>(said.size()), 0);
            CloseSocket(client);
        });
        HttpSession session(HttpSettings{});
        Watch watch;
        std::string answer;
        const HttpResult result =
            session.Perform(Request("GET", "http://127.0.0.1:" + std::to_string(port) + "/"), watch);
        server.join();
        CloseSocket(listener);
        EXPECT_TRUE(result.error == HttpError::kNoAnswer || result.error == HttpError::kReceive ||
                    result.error == HttpError::kPartial || result.error == HttpError::kProtocol)
            << said.size() << ": " << static_cast<int>(result.error) << " " << result.text;
    }
}

// A stalled server never holds a cancel: asked during the handshake, the request ends at
// once, and so does the next one on the same session.
TEST_F(HttpTest, ACancelIsAnsweredWhileTheServerSaysNothing) {
    SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    HttpSession session(Account(server));
    for (int round = 0; round < 2; ++round) {
        StopAfter stop(std::chrono::milliseconds(150));
        HttpRequest request = Request("PROPFIND", "https://127.0.0.1:" + std::to_string(silent.Port()) + "/dav/");
        request.timeoutMs = 0;
        const auto start = std::chrono::steady_clock::now();
        const HttpResult result = session.Perform(request, stop);
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(result.error, HttpError::kStopped) << round << ": " << result.text;
        EXPECT_LT(took, std::chrono::milliseconds(800)) << round;
    }
}

// The settings' proxy carries an https request through CONNECT, with its own Basic
// credentials when it asks for them.
TEST_F(HttpTest, TheSettingsProxyTunnelsTheRequestWithItsCredentials) {
    const std::string origin = server.url.substr(0, server.url.size() - 5);  // "https://localhost:PORT"
    const std::string authority = origin.substr(8);
    struct Case {
        const char* user;
        const char* password;
        const char* credentials;  // base64 of user:password, what the proxy asks for
    } const cases[] = {{"", "", ""}, {"relais", "m0t de passe", "cmVsYWlzOm0wdCBkZSBwYXNzZQ=="}};
    for (const Case& c : cases) {
        if (*c.credentials && RunsUnderWine()) {
            // Wine's WinHTTP sends no credentials with CONNECT and fails a 407 to it as a
            // broken handshake (12157); Windows answers the 407 with them.
            std::printf("the proxy's credentials are not tried under Wine\n");
            continue;
        }
        TunnelProxy proxy(c.credentials);
        ASSERT_NE(proxy.Port(), 0);
        HttpSettings settings = Account(server);
        settings.proxyHost = "127.0.0.1";
        settings.proxyPort = proxy.Port();
        settings.proxyUser = c.user;
        settings.proxyPassword = c.password;
        HttpSession session(settings);
        Watch watch;
        std::string answer;
        const HttpResult result = session.Perform(Propfind(server.url, &answer), watch);
        EXPECT_EQ(result.error, HttpError::kNone) << c.user << ": " << result.text;
        EXPECT_EQ(result.status, 207) << c.user;
        const std::vector<std::string> seen = proxy.Seen();
        ASSERT_FALSE(seen.empty()) << c.user;
        const std::string through = "CONNECT " + authority + " HTTP/1.1" +
                                    (*c.credentials ? std::string(" | Basic ") + c.credentials : std::string());
        EXPECT_EQ(seen.back(), through) << c.user;
    }
}

TEST_F(HttpTest, ACancelEndsAnUploadAtOnceAndTheSessionGoesOn) {
    const std::string bytes = Bytes(64 * 1024 * 1024);
    TempFile body(bytes);
    ASSERT_NE(body.file, nullptr);
    HttpSession session(Account(server));
    Watch watch;
    watch.stopAfterProgress = true;
    HttpRequest put = Request("PUT", server.url + "annule.zip");
    put.bodyFile = body.file;
    put.bodySize = bytes.size();
    put.reportsProgress = true;
    put.timeoutMs = 0;
    const auto start = std::chrono::steady_clock::now();
    const HttpResult result = session.Perform(put, watch);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(result.error, HttpError::kStopped) << result.text;
    EXPECT_EQ(result.status, 0);
    EXPECT_LT(watch.lastDone, bytes.size());
    EXPECT_LT(took, std::chrono::seconds(5));

    Watch after;
    std::string answer;
    EXPECT_EQ(session.Perform(Propfind(server.url, &answer), after).status, 207);
}

TEST_F(HttpTest, ARefusingSinkOrAnExpiredBoundEndsTheRequest) {
    const std::string url = server.url + "borne.bin";
    HttpSession session(Account(server));
    Watch watch;
    HttpRequest put = Request("PUT", url);
    put.bodyText = Bytes(200000);
    put.bodySize = put.bodyText.size();
    ASSERT_EQ(session.Perform(put, watch).error, HttpError::kNone);

    HttpRequest refused = Request("GET", url);
    refused.sink = [](const char*, std::size_t) { return false; };
    EXPECT_EQ(session.Perform(refused, watch).error, HttpError::kSinkRefused);

    // A sink slower than the bound: the bound expires however fast the loopback server answers.
    HttpRequest late = Request("GET", url);
    late.sink = [](const char*, std::size_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        return true;
    };
    late.timeoutMs = 100;
    EXPECT_EQ(session.Perform(late, watch).error, HttpError::kOvertime);
}

// The address reading both clients share, known answers.
TEST(HttpAddressTest, AddressesAreReadAlike) {
    struct Case {
        const char* address;
        const char* scheme;
        const char* host;
        const char* port;
        const char* path;
        bool user, password, query;
    } const cases[] = {
        {"https://nas.example/sauvegardes/cabinet/", "https", "nas.example", "", "/sauvegardes/cabinet/", false, false,
         false},
        {"nas.example/x/", "https", "nas.example", "", "/x/", false, false, false},
        {"HTTP://127.0.0.1:8080/dav/", "http", "127.0.0.1", "8080", "/dav/", false, false, false},
        {"https://jean:secret@nas.example/d/", "https", "nas.example", "", "/d/", true, true, false},
        {"https://jean@nas.example/d/", "https", "nas.example", "", "/d/", true, false, false},
        {"https://nas.example/d/?x=1", "https", "nas.example", "", "/d/", false, false, true},
        {"https://nas.example:5006/a%20b/", "https", "nas.example", "5006", "/a%20b/", false, false, false},
        {"http://[::1]:81/d/", "http", "[::1]", "81", "/d/", false, false, false},
        {"ftp://nas.example/d/", "ftp", "nas.example", "", "/d/", false, false, false},
    };
    for (const Case& c : cases) {
        HttpAddress parts;
        ASSERT_TRUE(ParseHttpAddress(c.address, parts)) << c.address;
        EXPECT_EQ(parts.scheme, c.scheme) << c.address;
        EXPECT_EQ(parts.host, c.host) << c.address;
        EXPECT_EQ(parts.port, c.port) << c.address;
        EXPECT_EQ(parts.path, c.path) << c.address;
        EXPECT_EQ(parts.hasUser, c.user) << c.address;
        EXPECT_EQ(parts.hasPassword, c.password) << c.address;
        EXPECT_EQ(parts.hasQuery, c.query) << c.address;
    }
    HttpAddress parts;
    EXPECT_FALSE(ParseHttpAddress("", parts));
    EXPECT_FALSE(ParseHttpAddress("https://", parts));

    EXPECT_EQ(EscapeUrlSegment("Dossier é/1~a_b-c.zip"), "Dossier%20%C3%A9%2F1~a_b-c.zip");

    for (const char* host : {"127.0.0.1", "127.255.1.9", "::1", "[::1]", "0:0:0:0:0:0:0:1"})
        EXPECT_TRUE(IsLoopbackLiteral(host)) << host;
    for (const char* host : {"128.0.0.1", "localhost", "::2", "[::ffff:127.0.0.1]", "127.0.0", "nas.example"})
        EXPECT_FALSE(IsLoopbackLiteral(host)) << host;
}

}  // namespace
