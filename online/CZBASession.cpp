/*
 * Forwards the calls of one library session to the CZBAModule singleton and fills the records that
 * the library reads. The handle in m_hSession is the only state: while it is 0, Close, Execute and
 * the two status requests answer false without reaching the module. CreateSession builds a
 * complete init record, proxies included, and opens with it. FillBackupRecord fills only part of
 * its record and relies on the caller to have cleared it.
 */
#include "online/CZBASession.h"

#include "host/inet/EFTPProxy.h"
#include "host/inet/EHTTPProxy.h"
#include "host/inet/EProxyFileFTP.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/installation/RuntimeSettings.h"
#include "host/utility/FileTests.h"
#include "online/CZBAModule.h"
#include "online/ESaveWebSender.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Settings type 0..4 to the library's code; anything else is 0.
std::uint8_t FtpTypeCode(int type) {
    // Not the index plus one throughout: type 2 gives 3, but type 3 gives 5 and type 4 gives 4.
    static const std::uint8_t codes[] = {1, 2, 3, 5, 4};
    return type >= 0 && type <= 4 ? codes[type] : 0;
}

// Leaves a field untouched when its setting is absent, so the record must already be zeroed, as
// FillInitRecord does.
void FillProxies(ZBAInitRecord* record) {
    EFTPProxy ftp(false);
    if (EProxyFileFTP("").Read(ftp)) {
        // Settings that were read but name no host still give mode 1; with a host, the stored mode
        // replaces it.
        record->ftpMode = 1;
        if (!ftp.Host.IsEmpty()) {
            record->ftpMode = ftp.Mode;
            record->ftpPort = ftp.Port;
            ZBASetField(record->ftpHost, ftp.Host);
            if (!ftp.UserName.IsEmpty()) {
                ZBASetField(record->ftpUser, ftp.UserName);
                ZBASetField(record->ftpPassword, ftp.Password);
            }
            record->ftpType = FtpTypeCode(ftp.Type);
        }
    }
    EHTTPProxy http(false);
    if (EProxyFileHTTP("").Read(http) && !http.Host.IsEmpty()) {
        record->httpPort = http.Port;
        ZBASetField(record->httpHost, http.Host);
        if (!http.UserName.IsEmpty()) {
            ZBASetField(record->httpUser, http.UserName);
            ZBASetField(record->httpPassword, http.Password);
        }
    }
}

}  // namespace

CZBASession::CZBASession(ZBAInitRecord* record) {
    if (record) Open(record);
}

CZBASession::~CZBASession() {
    if (m_hSession) Close();
}

// Replaces m_hSession without closing it, so call it only when no session is open.
bool CZBASession::Open(ZBAInitRecord* record) {
    m_hSession = CZBAModule::Instance().Init(record);
    return m_hSession != 0 && CZBAModule::Instance().IsLoaded();
}

// A failed Exit keeps the handle: the library's session then stays open.
bool CZBASession::Close() {
    if (!m_hSession) return false;
    const bool closed = CZBAModule::Instance().Exit(m_hSession);
    if (closed) m_hSession = 0;
    return closed;
}

bool CZBASession::Execute(ZBABackupRecord* record) {
    return m_hSession && CZBAModule::Instance().Execute(m_hSession, record);
}

bool CZBASession::GetErrorStatus(ZBAStatusRecord* status) {
    return m_hSession && CZBAModule::Instance().GetErrorStatus(m_hSession, status);
}

bool CZBASession::GetErrorDetail(char* text, std::uint32_t size) {
    return m_hSession && CZBAModule::Instance().GetErrorDetail(m_hSession, text, size);
}

// Each 16-bit part, most significant first, printed as a signed 16-bit number.
Chaine CZBASession::VersionText(std::uint64_t version) {
    std::int16_t parts[4];
    // 0x000100020003FFFF gives 1.2.3.-1: shifts of 48, 32, 16 and 0 bring each part down, and the
    // cast to 16 bits drops what lies above it.
    for (int i = 0; i < 4; ++i)
        parts[i] = static_cast<std::int16_t>(static_cast<std::uint16_t>(version >> (48 - 16 * i)));
    return Chaine::Format("%hd.%hd.%hd.%hd", parts[0], parts[1], parts[2], parts[3]);
}

void CZBASession::FillInitRecord(ZBAInitRecord* record, HWND window) {
    // Clears the reserved bytes too, and gives 0 to each proxy field that FillProxies skips.
    std::memset(record, 0, sizeof(*record));
    record->size = kZBAInitRecordSize;
    record->window = window;
    record->locale = static_cast<std::uint16_t>(GetUserDefaultLCID() & 0xFFFF);
    const Chaine agent = Chaine::Format("%s/%s Plexar/%d.%04d.%02d.%d ", RuntimeSettings::ApplicationName(),
                                        VersionText(GetThisAppVersionValue(0)), 19, 0, 1012, 0);
    ZBASetField(record->userAgent, agent);
    FillProxies(record);
}

CZBASession* CZBASession::CreateSession(HWND window) {
    ZBAInitRecord record;
    FillInitRecord(&record, window);
    return new (std::nothrow) CZBASession(&record);
}

// The customer identity values and the country code are runtime settings of the host.
bool CZBASession::FillBackupRecord(ZBABackupRecord* record, ESaveWebSender const& sender) {
    // Size, archive path, save type, description and comment are not set here; BuildBackupRecord
    // adds them around this call.
    ESaveInetConfig config;
    ESaveInetFile("").Read(config);
    // strtoul gives 0 for a text that does not start with a number.
    record->customerNumber =
        static_cast<std::uint32_t>(std::strtoul(RuntimeSettings::Get("Client.Numero"), nullptr, 10));
    ZBASetField(record->accountId, config.AccountId);
    ZBASetField(record->customerCode, RuntimeSettings::Get("Client.Code"));
    ZBASetField(record->customerKey, RuntimeSettings::Get("Client.Cle"));
    ZBASetField(record->applicationShortName, RuntimeSettings::Get("App.ShortName"));
    ZBASetField(record->countryCode, RuntimeSettings::Get("App.Pays"));
    ZBASetField(record->partnerPassword, sender.Configuration().PasswordPartenaire());
    ZBASetField(record->accountData, config.AccountData);
    ZBASetField(record->applicationVersion, VersionText(GetThisAppVersionValue(0)));
    return true;
}
