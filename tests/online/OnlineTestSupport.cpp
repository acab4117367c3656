#include "OnlineTestSupport.h"

#include "foundation/ModuleEntry.h"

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
    const std::size_t announced = request.headers.count("content-length")
                                      ? std::stoull(request.headers["content-length"])
                                      : 0;
    request.body = data.substr(headerEnd + 4);
    while (request.body.size() < announced && !stop_) {
        const ssize_t n = recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.body.append(buffer, static_cast<std::size_t>(n));
        if (readDelayMs_ > 0) usleep(static_cast<useconds_t>(readDelayMs_) * 1000);
    }
    request.complete = request.body.size() == announced;
    const bool answer = request.complete;
    {
        // Recorded before answering: the client reads the records once it has the answer.
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back(std::move(request));
    }
    if (answer) {
        const std::string reply = "HTTP/1.1 " + std::to_string(status_) + (status_ < 300 ? " Created" : " Error") +
                                  "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
    }
}

int ClosedPort() {
    int port = 0;
    const int fd = Listen(&port);
    if (fd >= 0) close(fd);   // bound then released: nothing listens there now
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
