// ESaveWebSender: sends a finished archive to the online-backup service. One sender
// per send: it makes the notifier window, opens a session, executes the backup record
// on the calling (worker) thread and turns the outcome into a message text.
#pragma once

#include "backup/ESaveData.h"
#include "foundation/IProgress.h"
#include "online/ZBARecords.h"
#include "runtime/Chaine.h"

#include <cstdint>

class CZBASession;

class ESaveWebSender {
public:
    enum _eSendOutcome : std::int32_t {
        eSendNone = 0,
        eSendDone = 2,
        eSendCancelled = 3,
        eSendBadConfig = 4,
        eSendNoWindow = 5,
        eSendFailed = 6,
    };

    explicit ESaveWebSender(ESaveData const& data);
    ~ESaveWebSender();
    ESaveWebSender(const ESaveWebSender&) = delete;
    ESaveWebSender& operator=(const ESaveWebSender&) = delete;

    // True when the archive was sent.
    bool Send(IProgress* progress);
    Chaine GetErrorText() const;
    // The technical reason behind a failed send, for a log or a separate field (the
    // loader's or the transfer's own text, often English); empty when there is none.
    Chaine GetErrorDetail() const;
    void SetOutcome(_eSendOutcome value) { m_eOutcome = value; }
    _eSendOutcome GetOutcome() const { return m_eOutcome; }
    bool IsFailed() const { return m_eOutcome > eSendDone; }

    ESaveData const& Configuration() const { return m_Data; }
    // The status text of the library, fetched now (empty without a session).
    Chaine FetchStatusText();

    // The backup record of the send: FillBackupRecord, then the archive and its description.
    bool BuildBackupRecord(ZBABackupRecord* record) const;

private:
    static Chaine ModuleFailureText();

    ESaveData m_Data;
    CZBASession* m_pSession = nullptr;
    ZBAStatusRecord m_Status;
    _eSendOutcome m_eOutcome = eSendNone;
    Chaine m_Detail;
};
