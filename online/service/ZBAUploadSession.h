// ZBAUploadSession: one session of the service library. Execute sends the archive of a
// backup record with an HTTP PUT to the installation's online-backup site, through the
// HTTP proxy of the init record, and reports steps and progress to the notifier window.
#pragma once

#include "online/ZBARecords.h"

#include <cstdint>
#include <mutex>
#include <string>

class ZBAUploadSession {
public:
    explicit ZBAUploadSession(ZBAInitRecord const& init);
    ~ZBAUploadSession();
    ZBAUploadSession(const ZBAUploadSession&) = delete;
    ZBAUploadSession& operator=(const ZBAUploadSession&) = delete;

    // True when the archive was sent; false with the error text otherwise.
    bool Execute(ZBABackupRecord const& record);
    void FillStatus(ZBAStatusRecord* status) const;

    // Called by the transfer: reports progress, answers true to stop.
    bool OnTransfer(std::uint64_t total, std::uint64_t done);

private:
    bool Step(int step, const std::string& status);   // true: the client wants to stop
    bool Fail(const std::string& error);
    void SetStatus(const std::string& status);
    bool Upload(ZBABackupRecord const& record, const std::string& posixPath, const std::string& url);

    ZBAInitRecord init_;
    mutable std::mutex mutex_;
    std::string status_;    // Windows-1252, as the records carry
    std::string error_;
    std::uint64_t lastDone_ = 0;
    bool stopped_ = false;
};
