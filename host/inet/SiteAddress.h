// SiteAddress: the online-backup site (web address 11) as the service library uses it
// and the host's settings check it. The address is checked before any connection: https, or http to this machine only; no user name or
// password inside it (they travel in the Authorization header); its path is the remote
// directory that receives the archives.
#pragma once

#include <string>

struct SiteAddress {
    std::string origin;  // "https://host[:port]"
    std::string path;    // the remote directory, "/" or "/a/b/" (percent-encoded as given)
    std::string host;
    bool secure = false;

    std::string DirectoryUrl() const { return origin + path; }
    // The address of name (UTF-8, encoded here) inside the remote directory.
    std::string FileUrl(const std::string& utf8Name) const;
    // The parent directory of a directory path ("/a/b/" gives "/a/"); "/" has none.
    static bool Parent(const std::string& path, std::string& parent);

    // False with a French text (UTF-8) when the address cannot be used.
    static bool Parse(const std::string& address, SiteAddress& site, std::string& error);
    static bool IsLoopbackHost(const std::string& host);
};
