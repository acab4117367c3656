// The three records exchanged with the online-backup service library. Their layout is
// the library's interface: packed, little-endian, text fields of fixed size holding
// the text cut to the size minus one and zero-filled to the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#pragma pack(push, 1)

// Describes the client to the library when a session is opened.
struct ZBAInitRecord {
    std::uint16_t size;    // 1429
    char userAgent[1025];  // client identification text
    std::uint32_t window;  // notifier window that receives the notifications
    std::uint16_t locale;  // the user's default locale identifier (low 16 bits)
    char reserved[101];
    std::uint16_t ftpPort;
    char ftpHost[101];
    char ftpUser[21];
    char ftpPassword[21];
    std::uint8_t ftpType;  // mapped proxy type code
    std::uint32_t ftpMode;
    std::uint16_t httpPort;
    char httpHost[101];
    char httpUser[21];
    char httpPassword[21];
};

// Describes the archive to send and its owner.
struct ZBABackupRecord {
    std::uint16_t size;            // 4090
    std::uint32_t customerNumber;  // first customer identity value
    char accountId[21];            // first text of the online-backup configuration
    char customerCode[31];         // second customer identity value
    char customerKey[21];          // third customer identity value
    char applicationShortName[51];
    char applicationVersion[21];  // "%hd.%hd.%hd.%hd"
    char countryCode[11];
    char archivePath[261];
    std::uint8_t saveType;  // 0 folder backup, 1 complete backup
    char description[101];
    char comment[1025];
    char partnerPassword[21];
    char accountData[251];  // second text of the online-backup configuration
    char reserved[2268];
};

// Status of the library, filled by ZBAGetErrorStatus.
struct ZBAStatusRecord {
    std::uint16_t size;  // 2057, written by the caller
    char reserved;
    char statusText[1029];  // zero-terminated current status text
    char errorText[1025];   // last error text
};

#pragma pack(pop)

static_assert(sizeof(ZBAInitRecord) == 1429);
static_assert(offsetof(ZBAInitRecord, userAgent) == 2);
static_assert(offsetof(ZBAInitRecord, window) == 1027);
static_assert(offsetof(ZBAInitRecord, locale) == 1031);
static_assert(offsetof(ZBAInitRecord, reserved) == 1033);
static_assert(offsetof(ZBAInitRecord, ftpPort) == 1134);
static_assert(offsetof(ZBAInitRecord, ftpHost) == 1136);
static_assert(offsetof(ZBAInitRecord, ftpUser) == 1237);
static_assert(offsetof(ZBAInitRecord, ftpPassword) == 1258);
static_assert(offsetof(ZBAInitRecord, ftpType) == 1279);
static_assert(offsetof(ZBAInitRecord, ftpMode) == 1280);
static_assert(offsetof(ZBAInitRecord, httpPort) == 1284);
static_assert(offsetof(ZBAInitRecord, httpHost) == 1286);
static_assert(offsetof(ZBAInitRecord, httpUser) == 1387);
static_assert(offsetof(ZBAInitRecord, httpPassword) == 1408);

static_assert(sizeof(ZBABackupRecord) == 4090);
static_assert(offsetof(ZBABackupRecord, customerNumber) == 2);
static_assert(offsetof(ZBABackupRecord, accountId) == 6);
static_assert(offsetof(ZBABackupRecord, customerCode) == 27);
static_assert(offsetof(ZBABackupRecord, customerKey) == 58);
static_assert(offsetof(ZBABackupRecord, applicationShortName) == 79);
static_assert(offsetof(ZBABackupRecord, applicationVersion) == 130);
static_assert(offsetof(ZBABackupRecord, countryCode) == 151);
static_assert(offsetof(ZBABackupRecord, archivePath) == 162);
static_assert(offsetof(ZBABackupRecord, saveType) == 423);
static_assert(offsetof(ZBABackupRecord, description) == 424);
static_assert(offsetof(ZBABackupRecord, comment) == 525);
static_assert(offsetof(ZBABackupRecord, partnerPassword) == 1550);
static_assert(offsetof(ZBABackupRecord, accountData) == 1571);
static_assert(offsetof(ZBABackupRecord, reserved) == 1822);

static_assert(sizeof(ZBAStatusRecord) == 2057);
static_assert(offsetof(ZBAStatusRecord, statusText) == 3);
static_assert(offsetof(ZBAStatusRecord, errorText) == 1032);

constexpr std::uint16_t kZBAInitRecordSize = sizeof(ZBAInitRecord);
constexpr std::uint16_t kZBABackupRecordSize = sizeof(ZBABackupRecord);
constexpr std::uint16_t kZBAStatusRecordSize = sizeof(ZBAStatusRecord);

// Writes text into a fixed field: cut to the field's size minus one, zero-filled.
template <std::size_t N>
void ZBASetField(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::strncpy(field, text, N - 1);
}

// Length of the text of a fixed field, never reading past the field.
template <std::size_t N>
std::size_t ZBAFieldLength(const char (&field)[N]) {
    return strnlen(field, N);
}
