// CZBASession: one use of the online-backup library for one send. Opened with an init
// record, it executes one backup record and answers status requests; the destructor
// ends it. CreateSession and FillBackupRecord build the records from the installation.
#pragma once

#include "classlib/core/WinUser.h"
#include "online/ZBARecords.h"
#include "runtime/Chaine.h"

#include <cstdint>

class ESaveWebSender;

class CZBASession {
public:
    explicit CZBASession(ZBAInitRecord* record = nullptr);
    virtual ~CZBASession();
    CZBASession(const CZBASession&) = delete;
    CZBASession& operator=(const CZBASession&) = delete;

    bool Open(ZBAInitRecord* record);
    bool Close();
    bool Execute(ZBABackupRecord* record);
    bool GetErrorStatus(ZBAStatusRecord* status);
    // The library's technical reason of its last failure (not a text for the person).
    bool GetErrorDetail(char* text, std::uint32_t size);
    std::uint32_t Handle() const { return m_hSession; }

    // A new session opened for the notifier window; returned even when opening failed
    // (it then has no handle). Null only when it cannot be allocated.
    static CZBASession* CreateSession(HWND window);
    // The init record CreateSession opens the session with.
    static void FillInitRecord(ZBAInitRecord* record, HWND window);
    // Writes the parts of the backup record that come from the installation.
    static bool FillBackupRecord(ZBABackupRecord* record, ESaveWebSender const& sender);
    // A 64-bit version number as "%hd.%hd.%hd.%hd".
    static Chaine VersionText(std::uint64_t version);

private:
    std::uint32_t m_hSession = 0;
};
