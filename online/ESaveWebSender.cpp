/*
 * Runs one send from start to finish on the thread that calls Send, and keeps its result for the
 * text getters. Send creates the notifier window, opens a session bound to it, builds the backup
 * record and blocks in Execute; the session then ends before its window goes. m_eOutcome decides
 * which text GetErrorText and GetErrorDetail give. Nothing here sets eSendCancelled: it comes in
 * through SetOutcome.
 */
#include "online/ESaveWebSender.h"

#include "host/installation/RuntimeSettings.h"
#include "online/CZBAModule.h"
#include "online/CZBANotifier.h"
#include "online/CZBASession.h"
#include "platform/Win32.h"

#include <cstring>

namespace {

// Today's local date in the host runtime's short form.
Chaine TodayText() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    return Chaine::Format("%02d/%02d/%04d", now.wDay, now.wMonth, now.wYear);
}

Chaine Description(ESaveData const& data) {
    const Chaine application = RuntimeSettings::ApplicationName();
    if (data.GetSaveType() == ESaveData::eSaveTotale) return Chaine::FormatId(10747, application, TodayText());
    return Chaine::FormatId(10748, ESaveData::GetFolderName(data.PathDossier()), application, TodayText());
}

}  // namespace

ESaveWebSender::ESaveWebSender(ESaveData const& data) : m_Data(data) {
    // errorText must start empty, since GetErrorText takes an empty one as no answer from the
    // library; size must be set for ZBAGetErrorStatus to fill the record.
    std::memset(&m_Status, 0, sizeof(m_Status));
    m_Status.size = kZBAStatusRecordSize;
}

ESaveWebSender::~ESaveWebSender() { delete m_pSession; }

bool ESaveWebSender::BuildBackupRecord(ZBABackupRecord* record) const {
    // FillBackupRecord sets neither the size nor the reserved bytes, and ZBAExecute refuses a
    // record whose size is not 4090.
    std::memset(record, 0, sizeof(*record));
    record->size = kZBABackupRecordSize;
    if (!CZBASession::FillBackupRecord(record, *this)) return false;
    ZBASetField(record->archivePath, m_Data.DestinationPath());
    record->saveType = m_Data.GetSaveType() == ESaveData::eSaveTotale ? 1 : 0;
    ZBASetField(record->description, Description(m_Data));
    ZBASetField(record->comment, m_Data.Commentaire());
    if (record->partnerPassword[0] == '\0') ZBASetField(record->partnerPassword, m_Data.PasswordPartenaire());
    return true;
}

Chaine ESaveWebSender::FetchStatusText() {
    if (!m_pSession || !m_pSession->GetErrorStatus(&m_Status)) return Chaine();
    return Chaine(m_Status.statusText, ZBAFieldLength(m_Status.statusText));
}

bool ESaveWebSender::Send(IProgress* progress) {
    // On a new sender the outcome stays eSendNone, which GetErrorText turns into text 10762.
    if (!m_Data.IsValid()) return false;

    CZBANotifier notifier(this, progress);
    if (!notifier.Create()) {
        m_eOutcome = eSendNoWindow;
        return false;
    }
    m_pSession = CZBASession::CreateSession(notifier.GetSafeHwnd());
    if (!m_pSession) {
        m_eOutcome = eSendBadConfig;
        notifier.DestroyWindow();
        return false;
    }

    ZBABackupRecord record;
    bool sent = false;
    bool fault = false;
    if (!BuildBackupRecord(&record)) {
        m_eOutcome = eSendBadConfig;
    } else {
        // The library is outside code: an exception escaping it ends the send, not the thread.
        try {
            sent = m_pSession->Execute(&record);
        } catch (...) {
            fault = true;
        }
        // A cancel set during Execute is kept and not overwritten as a failure.
        if (!sent && m_eOutcome != eSendCancelled) {
            m_eOutcome = eSendFailed;
            if (fault) {
                // After an exception the library is not asked again; this text takes the place of
                // its answer.
                ZBASetField(m_Status.errorText, Chaine(10761u));
            } else {
                // The library may give no status, for example without a handle; errorText then
                // stays as it was and, if empty, GetErrorText falls back on the module's own
                // message.
                m_pSession->GetErrorStatus(&m_Status);
                char detail[1025] = {};
                if (m_pSession->GetErrorDetail(detail, sizeof detail))
                    m_Detail = Chaine(detail, strnlen(detail, sizeof detail));
            }
        }
    }
    std::memset(&record, 0, sizeof(record));  // it held the account's texts

    delete m_pSession;
    m_pSession = nullptr;
    // A completed send counts as done even if a cancel was noted meanwhile.
    if (sent) m_eOutcome = eSendDone;
    notifier.DestroyWindow();
    return m_eOutcome == eSendDone;
}

Chaine ESaveWebSender::GetErrorText() const {
    switch (m_eOutcome) {
    case eSendNone: return Chaine(10762u);
    case eSendDone: return Chaine();
    case eSendCancelled: return Chaine(10760u);
    case eSendBadConfig: return Chaine(10759u);
    case eSendNoWindow: return Chaine(10763u);
    case eSendFailed:
        if (m_Status.errorText[0] == '\0') return ModuleFailureText();
        return Chaine(m_Status.errorText, ZBAFieldLength(m_Status.errorText));
    }
    return Chaine(10762u);
}

// A library that did not load answers nothing: the component says so, naming it.
Chaine ESaveWebSender::ModuleFailureText() {
    const CZBAModule& module = CZBAModule::Instance();
    if (module.IsLoaded()) return Chaine();
    const Chaine file = Chaine::FromUtf8(module.FileName());
    // A known missing entry is named beside the file; otherwise the message names the file alone.
    if (!module.MissingEntry().empty()) return Chaine::FormatId(10861, file, Chaine(module.MissingEntry().c_str()));
    return Chaine::FormatId(10860, file);
}

Chaine ESaveWebSender::GetErrorDetail() const {
    if (m_eOutcome != eSendFailed) return Chaine();
    if (!m_Detail.IsEmpty()) return m_Detail;
    const CZBAModule& module = CZBAModule::Instance();
    return module.IsLoaded() ? Chaine() : Chaine::FromUtf8(module.LoadError());
}
