// ZBAUploadSession: one session of the service library. Execute sends the archive of a
// backup record to the installation's online-backup site (web address 11) over WebDAV:
// the missing collections of the site's directory are made, the archive is uploaded
// under a temporary name and moved to its own, the server's size of it is checked, and
// a sidecar file "<archive>.xml" carries the record's description and comment. Steps,
// progress and cancel checks go to the notifier window of the init record.
#pragma once

#include "online/ZBARecords.h"
#include "host/inet/SiteAddress.h"
#include "online/service/WebDavClient.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

class ZBAUploadSession : private WebDavClient::Watcher {
public:
    explicit ZBAUploadSession(ZBAInitRecord const& init);
    ~ZBAUploadSession() override;
    ZBAUploadSession(const ZBAUploadSession&) = delete;
    ZBAUploadSession& operator=(const ZBAUploadSession&) = delete;

    // True when the archive was sent; false with the error text otherwise.
    bool Execute(ZBABackupRecord const& record);
    void FillStatus(ZBAStatusRecord* status) const;
    // The technical reason of the last failure (the HTTP client's text), apart from its French
    // message: never shown as the message, for a log or a separate field.
    void FillDetail(char* text, std::size_t size) const;

    // Transient failures are tried again after these waits (seconds).
    static constexpr int kRetryDelays[] = {1, 2, 4};

private:
    using Reply = WebDavClient::Reply;

    bool Stopped() override;
    void Progress(std::uint64_t total, std::uint64_t done) override;

    bool Step(int step, const std::string& status);                       // true: the client wants to stop
    bool Fail(const std::string& error, const std::string& detail = "");  // UTF-8
    bool FailWith(const Reply& reply);
    // The archive's PROPFIND after its move answered 404: the move did not happen.
    bool FailedMove(WebDavClient& client, const std::string& temporary, const Reply& moved,
                    const char* seen = "PROPFIND of the destination answered 404");
    // True when the server answers a PROPFIND of url with the resource.
    bool StillThere(WebDavClient& client, const std::string& url);
    void SetStatus(const std::string& status);  // UTF-8
    bool Wait(int seconds);                     // false: stopped meanwhile

    bool ConnectionSettings(WebDavClient::Settings& settings);
    // The request again after each transient failure, while retries are left.
    Reply WithRetries(const std::function<Reply()>& request);
    bool EnsureDirectory(WebDavClient& client, const SiteAddress& site, const std::string& path, int depth);
    bool UploadArchive(WebDavClient& client, const SiteAddress& site, const std::string& name, std::FILE* file,
                       std::uint64_t size);
    bool UploadSidecar(WebDavClient& client, const SiteAddress& site, const std::string& name,
                       ZBABackupRecord const& record, std::uint64_t size);
    // Moves the uploaded temporary file to its final address; moved is the answer.
    bool Publish(WebDavClient& client, const std::string& temporary, const std::string& final, Reply& moved);
    // One best-effort DELETE of a temporary upload after a cancel or a failure.
    void RemoveTemporary(WebDavClient& client, const std::string& temporary);

    ZBAInitRecord init_;
    mutable std::mutex mutex_;
    std::string status_;  // Windows-1252, as the records carry
    std::string error_;
    std::string detail_;
    int step_ = 0;
    std::string stepText_;  // UTF-8
    std::uint64_t lastDone_ = 0;
    std::chrono::steady_clock::time_point lastCheck_{};
    std::chrono::steady_clock::time_point lastProgress_{};
    bool stopped_ = false;
    bool ignoreStops_ = false;  // a cleanup after a stop: the checks go on, their answer does not count
};
