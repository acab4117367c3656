/*
 * Speaks WebDAV over an HTTP session: each request method builds an HttpRequest and passes it to
 * Perform, which gathers the answer in memory or in a download's file and sorts failures into one
 * Reply. Check both failure and status, since an HTTP error status can come with kNone and an
 * empty error text. IsTransient judges a Reply; IsCollection, Members and ContentLength read the
 * XML of a PROPFIND answer. Get and Put switch off the overall time limit that the other requests
 * keep.
 */
#include "online/service/WebDavClient.h"

#include <pugixml.hpp>

#include "runtime/FaultPoints.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr long kAnswerTimeMs = 60000;

const char kPropfindBody[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<D:propfind xmlns:D=\"DAV:\"><D:prop><D:resourcetype/><D:getcontentlength/></D:prop></D:propfind>\n";

// Base of every request here: the time limit set in it holds unless the method changes it
// afterwards, as Get, Put and Delete do.
HttpRequest Request(const char* method, const std::string& url, std::vector<std::string> headers) {
    HttpRequest request;
    request.method = method;
    request.url = url;
    request.headers = std::move(headers);
    request.timeoutMs = WebDavClient::AnswerTimeMs();
    return request;
}

void TextBody(HttpRequest& request, const std::string& text) {
    request.bodyText = text;
    request.bodySize = text.size();
}

// Elements of a multistatus by local name, whatever prefix the server gave DAV:.
bool LocalNameIs(const pugi::xml_node& node, const char* name) {
    const char* full = node.name();
    // D:href and href both match href; the part after the last colon counts.
    const char* colon = std::strrchr(full, ':');
    return std::strcmp(colon ? colon + 1 : full, name) == 0;
}

pugi::xml_node FindByLocalName(const pugi::xml_node& root, const char* name) {
    // Searches depth-first below root, not root itself, and gives a null node when nothing
    // matches; pugixml reads that as false and as empty text.
    return root.find_node([name](const pugi::xml_node& node) { return LocalNameIs(node, name); });
}

}  // namespace

WebDavClient::WebDavClient(Settings settings, Watcher& watcher) : watcher_(watcher), session_(std::move(settings)) {}

WebDavClient::~WebDavClient() = default;

WebDavClient::Reply WebDavClient::Perform(HttpRequest& request, std::FILE* download) {
    Reply reply;
    if (download) {
        // A download goes to its file, as far as the disk takes it.
        request.sink = [download](const char* data, std::size_t size) {
            // A short write, as on a full disk, returns false and ends the request.
            return std::fwrite(data, 1, size, download) == size;
        };
    } else {
        // An answer past the bound ends the request.
        request.sink = [&reply](const char* data, std::size_t size) {
            // body never grows past kMaxAnswer, so the subtraction cannot wrap. With a bound of
            // 100 and 90 bytes held, 10 more fit and 11 end the request.
            if (size > kMaxAnswer - reply.body.size()) {
                reply.tooLarge = true;
                return false;
            }
            reply.body.append(data, size);
            return true;
        };
    }
    const HttpResult result = session_.Perform(request, watcher_);
    reply.failure = result.error;
    reply.code = result.code;
    reply.status = result.status;
    reply.stopped = result.error == HttpError::kStopped;
    reply.overtime = result.error == HttpError::kOvertime;
    if (result.error == HttpError::kNone) return reply;
    // Overtime and the size bound are reported with their numbers; the HTTP client's text serves
    // the other failures.
    if (reply.overtime)
        reply.error = "request not completed within " + std::to_string(request.timeoutMs) + " ms";
    else if (reply.tooLarge)
        reply.error = "answer larger than " + std::to_string(kMaxAnswer) + " bytes";
    else
        reply.error = result.text;
    return reply;
}

WebDavClient::Reply WebDavClient::Propfind(const std::string& url) {
    // Depth 0 asks about the resource itself, which suits IsCollection and ContentLength: they
    // read the first match in the answer.
    HttpRequest request =
        Request("PROPFIND", url, {"Depth: 0", "Content-Type: application/xml; charset=utf-8", "Expect:"});
    TextBody(request, kPropfindBody);
    return Perform(request);
}

WebDavClient::Reply WebDavClient::PropfindMembers(const std::string& url) {
    // Depth 1 covers the collection itself beside its direct members, so Members can list it too.
    HttpRequest request =
        Request("PROPFIND", url, {"Depth: 1", "Content-Type: application/xml; charset=utf-8", "Expect:"});
    TextBody(request, kPropfindBody);
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Get(const std::string& url, std::FILE* file) {
    HttpRequest request = Request("GET", url, {});
    request.timeoutMs = 0;  // an archive takes the time it takes; a silent server still ends it
    return Perform(request, file);
}

WebDavClient::Reply WebDavClient::Mkcol(const std::string& url) {
    HttpRequest request = Request("MKCOL", url, {});
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Put(const std::string& url, std::FILE* file, std::uint64_t size) {
    HttpRequest request = Request("PUT", url, {"Content-Type: application/zip"});
    request.bodyFile = file;
    request.bodySize = size;
    request.reportsProgress = true;
    request.timeoutMs = 0;  // an archive takes the time it takes; a silent server still ends it
    return Perform(request);
}

WebDavClient::Reply WebDavClient::PutText(const std::string& url, const std::string& text, const char* contentType) {
    HttpRequest request = Request("PUT", url, {std::string("Content-Type: ") + contentType, "Expect:"});
    TextBody(request, text);
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Move(const std::string& from, const std::string& to) {
    // Overwrite T lets the server replace a resource already at the destination.
    HttpRequest request = Request("MOVE", from, {"Destination: " + to, "Overwrite: T"});
    return Perform(request);
}

WebDavClient::Reply WebDavClient::Delete(const std::string& url, long timeoutMs) {
    HttpRequest request = Request("DELETE", url, {});
    // Can only shorten the limit: with the default of 60000, 5000 gives 5000 and 90000 gives
    // 60000; 0 or less changes nothing.
    if (timeoutMs > 0) request.timeoutMs = std::min(timeoutMs, request.timeoutMs);
    return Perform(request);
}

long WebDavClient::AnswerTimeMs() {
    const int shortened = FaultPoints::Number("ZAV_TEST_ONLINE_ANSWER_MS", 0);
    return shortened > 0 ? shortened : kAnswerTimeMs;
}

bool WebDavClient::IsTransient(const Reply& reply) {
    // Decided before the error kind, because these three may come with a kind that the switch
    // would count as transient.
    if (reply.stopped || reply.overtime || reply.tooLarge) return false;
    switch (reply.failure) {
    case HttpError::kNone:
        // 500, 502, 503 and 504 are transient; 501, 505 and 507 are not, nor is 404.
        return (reply.status >= 500 && reply.status != 507 && reply.status != 501 && reply.status != 505) ||
               reply.status == 408 || reply.status == 429;
    case HttpError::kConnect:
    case HttpError::kTimeout:
    case HttpError::kSend:
    case HttpError::kReceive:
    case HttpError::kNoAnswer:
    case HttpError::kPartial:
    case HttpError::kProtocol:
    case HttpError::kTlsHandshake:  // a connection cut during the handshake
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
    // Without a multistatus element root is null and has no children, so the list stays empty.
    for (const pugi::xml_node& response : root.children()) {
        if (!LocalNameIs(response, "response")) continue;
        Member member;
        member.href = FindByLocalName(response, "href").text().get();
        const pugi::xml_node type = FindByLocalName(response, "resourcetype");
        member.collection = type && FindByLocalName(type, "collection");
        const std::string length = FindByLocalName(response, "getcontentlength").text().get();
        // The largest text let through, nineteen nines, fits in 64 bits, so stoull cannot throw; a
        // longer or non-numeric text leaves the length at its initial value.
        if (!length.empty() && length.size() <= 19 && length.find_first_not_of("0123456789") == std::string::npos)
            member.length = std::stoull(length);
        if (!member.href.empty()) members.push_back(member);
    }
    return members;
}

// False means no usable length, which differs from a length of 0; the output is then left
// untouched.
bool WebDavClient::ContentLength(const std::string& multistatus, std::uint64_t& length) {
    pugi::xml_document document;
    if (!document.load_buffer(multistatus.data(), multistatus.size())) return false;
    const pugi::xml_node node = FindByLocalName(document, "getcontentlength");
    const std::string text = node ? node.text().get() : "";
    if (text.empty() || text.size() > 19 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    length = std::stoull(text);
    return true;
}
