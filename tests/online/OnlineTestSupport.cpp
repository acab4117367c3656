#include "OnlineTestSupport.h"

#include "foundation/ModuleEntry.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/installation/Installation.h"

#include <arpa/inet.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/socket.h>
#include <unistd.h>

namespace onlinetest {

bool ModuleTextsReady() { return ZAVSaveRestoreInstance() != nullptr; }

std::string Utf8(Chaine const& text) { return text.ToUtf8(); }

namespace {

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string Trim(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t");
    const std::size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

int Listen(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 8) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

}  // namespace

LocalHttpServer::LocalHttpServer(int status) : status_(status) {
    listener_ = Listen(&port_);
    if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
}

std::string LocalHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<Request> LocalHttpServer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void LocalHttpServer::Serve() {
    while (!stop_) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0) continue;
        const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        timeval timeout{5, 0};
        setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
        Handle(client);
        close(client);
    }
}

void LocalHttpServer::Handle(int client) {
    std::string data;
    char buffer[16384];
    std::size_t headerEnd;
    while ((headerEnd = data.find("\r\n\r\n")) == std::string::npos) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) return;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    Request request;
    std::istringstream head(data.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream requestLine(line);
    requestLine >> request.method >> request.target;
    while (std::getline(head, line)) {
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) request.headers[Lower(line.substr(0, colon))] = Trim(line.substr(colon + 1));
    }
    const std::size_t announced =
        request.headers.count("content-length") ? std::stoull(request.headers["content-length"]) : 0;
    // libcurl waits a moment for this before sending a large body.
    if (Lower(request.headers["expect"]) == "100-continue") {
        const std::string goOn = "HTTP/1.1 100 Continue\r\n\r\n";
        send(client, goOn.data(), goOn.size(), MSG_NOSIGNAL);
    }
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < announced && !stop_) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
        if (readDelayMs_ > 0) usleep(static_cast<useconds_t>(readDelayMs_) * 1000);
    }
    request.complete = request.body.size() == announced;
    if (!request.complete) {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
        return;
    }
    const Fault fault = fault_;
    if (request.method == "PROPFIND" && (fault == Fault::kTricklingPropfind || fault == Fault::kEndlessPropfind)) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(std::move(request));
        }
        AnswerWithoutEnd(client, fault == Fault::kTricklingPropfind);
        return;
    }
    std::string body;
    std::string challenge;
    int status = status_;
    {
        // Recorded before answering: the client reads the records once it has the answer.
        std::lock_guard<std::mutex> lock(mutex_);
        if (status == 0 && !request.headers.count("authorization") && !request.headers.count("proxy-authorization")) {
            status = 401;
            challenge = "\r\nWWW-Authenticate: Basic realm=\"Sauvegardes\"";
        } else if (status == 0) {
            status = AnswerAsDav(request, body);
        }
        requests_.push_back(std::move(request));
    }
    const std::string reply = "HTTP/1.1 " + std::to_string(status) + (status < 300 ? " OK" : " Error") + challenge +
                              "\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n" + body;
    send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
}

void LocalHttpServer::AnswerWithoutEnd(int client, bool trickle) {
    const std::string head =
        "HTTP/1.1 207 Multi-Status\r\nContent-Type: application/xml\r\nConnection: close\r\n\r\n"
        "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\">";
    if (send(client, head.data(), head.size(), MSG_NOSIGNAL) < 0) return;
    const std::string chunk = trickle ? std::string(4, ' ') : std::string(65536, ' ');
    while (!stop_ && send(client, chunk.data(), chunk.size(), MSG_NOSIGNAL) > 0)
        if (trickle) usleep(100 * 1000);  // 40 bytes a second: never silent long enough to time out
}

namespace {

// The path of a request target, also when it came through a proxy as a whole address.
std::string PathOf(const std::string& target) {
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos) return target;
    const std::size_t slash = target.find('/', scheme + 3);
    return slash == std::string::npos ? "/" : target.substr(slash);
}

std::string Multistatus(const std::string& path, const std::string& props) {
    return "<?xml version=\"1.0\"?><D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" + path +
           "</D:href><D:propstat><D:prop>" + props +
           "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat></D:response></D:multistatus>";
}

}  // namespace

// Every directory exists; files live in memory.
int LocalHttpServer::AnswerAsDav(const Request& request, std::string& body) {
    const std::string path = PathOf(request.target);
    if (request.method == "PROPFIND") {
        if (!path.empty() && path.back() == '/') {
            body = Multistatus(path, "<D:resourcetype><D:collection/></D:resourcetype>");
            return 207;
        }
        const auto found = stored_.find(path);
        if (found == stored_.end()) return 404;
        body = Multistatus(path, "<D:resourcetype/><D:getcontentlength>" + std::to_string(found->second.size()) +
                                     "</D:getcontentlength>");
        return 207;
    }
    if (request.method == "MKCOL") return 201;
    if (request.method == "PUT") {
        stored_[path] = request.body;
        return 201;
    }
    if (request.method == "MOVE") {
        if (fault_ == Fault::kMoveDoesNothing) return 201;
        const auto found = stored_.find(path);
        const auto destination = request.headers.find("destination");
        if (found == stored_.end() || destination == request.headers.end()) return 404;
        stored_[PathOf(destination->second)] = found->second;
        stored_.erase(PathOf(request.target));
        return 201;
    }
    if (request.method == "DELETE") return stored_.erase(path) ? 204 : 404;
    return 405;
}

std::map<std::string, std::string> LocalHttpServer::Stored() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
}

int ClosedPort() {
    int port = 0;
    const int fd = Listen(&port);
    if (fd >= 0) close(fd);  // bound then released: nothing listens there now
    return port;
}

void RecordingSink::SetCurrentPercentage(int const& value) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        percentages_.push_back(value);
    }
    if (cancelAtPercent >= 0 && value >= cancelAtPercent) cancel_ = true;
}

void RecordingSink::SetCurrentStatusMessage(Chaine const& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    messages_.push_back(text.ToUtf8());
}

std::vector<int> RecordingSink::Percentages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return percentages_;
}

std::vector<std::string> RecordingSink::Messages() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_;
}

bool WriteAccount(const std::string& login, const std::string& secret, const std::string& caFile) {
    ESaveInetConfig account;
    account.AccountId = Chaine::FromUtf8(login.c_str());
    if (!OnlineSecret::Seal(secret, account.AccountId, account.AccountData)) return false;
    if (!caFile.empty()) account.CaFile = Installation::ToWindows(caFile);
    return ESaveInetFile("").Write(account);
}

std::string WriteRandomFile(const std::string& posixPath, std::size_t size) {
    std::filesystem::create_directories(std::filesystem::path(posixPath).parent_path());
    std::mt19937 random(12345);
    std::string content(size, '\0');
    for (char& c : content) c = static_cast<char>(random());
    std::ofstream(posixPath, std::ios::binary) << content;
    return content;
}

std::string ReadAll(const std::string& posixPath) {
    std::ifstream in(posixPath, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace onlinetest
