// The init and backup records as the factory fills them from the installation: exact
// offsets, truncation, the proxy part and the version text.
#include "OnlineTestSupport.h"
#include "fixtures/InstallationFixture.h"
#include "host/inet/EProxyFileFTP.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetFile.h"
#include "online/CZBASession.h"
#include "online/ESaveWebSender.h"

#include <gtest/gtest.h>

#include <ctime>

using zavtest::InstallationFixture;

namespace {

template <typename Record>
const unsigned char* Bytes(const Record& record) {
    return reinterpret_cast<const unsigned char*>(&record);
}

template <typename T, typename Record>
T At(const Record& record, std::size_t offset) {
    T value;
    std::memcpy(&value, Bytes(record) + offset, sizeof value);
    return value;
}

template <typename Record>
std::string Text(const Record& record, std::size_t offset) {
    return reinterpret_cast<const char*>(Bytes(record) + offset);
}

template <typename Record>
bool AllZero(const Record& record, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i)
        if (Bytes(record)[i] != 0) return false;
    return true;
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, "%d/%m/%Y", std::localtime(&now));
    return text;
}

class OnlineRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(onlinetest::ModuleTextsReady());
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    }
    ZBAInitRecord InitRecord(HWND window = 0x1234) {
        ZBAInitRecord record;
        CZBASession::FillInitRecord(&record, window);
        return record;
    }
    InstallationFixture inst;
};

TEST_F(OnlineRecords, InitRecordIdentifiesTheClientAndItsWindow) {
    const ZBAInitRecord record = InitRecord(0x00ABCDEF);
    EXPECT_EQ(At<std::uint16_t>(record, 0), 1429);
    EXPECT_EQ(At<std::uint32_t>(record, 1027), 0x00ABCDEFu);
    EXPECT_EQ(At<std::uint16_t>(record, 1031), 1036);
    // The fixture's application is "Appli", the project's version 19.0.1012.0.
    EXPECT_EQ(Text(record, 2), "Appli/19.0.1012.0 Plexar/19.0000.1012.0 ");
    EXPECT_TRUE(AllZero(record, 1033, 1134));
}

TEST_F(OnlineRecords, VersionPartsArePrintedAsSigned16BitNumbers) {
    EXPECT_EQ(CZBASession::VersionText(0x0001000200039C40ull), "1.2.3.-25536");
    EXPECT_EQ(CZBASession::VersionText(0x0013000003F40000ull), "19.0.1012.0");
}

TEST_F(OnlineRecords, WithoutProxySettingsTheProxyPartIsZero) { EXPECT_TRUE(AllZero(InitRecord(), 1134, 1429)); }

TEST_F(OnlineRecords, FtpSettingsWithoutHostGiveModeOneOnly) {
    EFTPProxy ftp;
    ftp.UserName = "ignored";
    ftp.Mode = 7;
    ftp.Type = 2;
    ASSERT_TRUE(EProxyFileFTP("").Write(ftp));
    const ZBAInitRecord record = InitRecord();
    EXPECT_EQ(At<std::uint32_t>(record, 1280), 1u);
    EXPECT_TRUE(AllZero(record, 1134, 1280));
    EXPECT_TRUE(AllZero(record, 1284, 1429));
}

TEST_F(OnlineRecords, FtpProxyFieldsAndTypeCodes) {
    const struct {
        int type;
        int code;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 5}, {4, 4}, {7, 0}};
    for (const auto& c : cases) {
        EFTPProxy ftp;
        ftp.Host = "ftp.proxy.example";
        ftp.Port = 2121;
        ftp.UserName = "alice";
        ftp.Password = "s3cret";
        ftp.Mode = 9;
        ftp.Type = c.type;
        ASSERT_TRUE(EProxyFileFTP("").Write(ftp));
        const ZBAInitRecord record = InitRecord();
        EXPECT_EQ(At<std::uint8_t>(record, 1279), c.code) << "type " << c.type;
        EXPECT_EQ(At<std::uint32_t>(record, 1280), 9u);
        EXPECT_EQ(At<std::uint16_t>(record, 1134), 2121);
        EXPECT_EQ(Text(record, 1136), "ftp.proxy.example");
        EXPECT_EQ(Text(record, 1237), "alice");
        EXPECT_EQ(Text(record, 1258), "s3cret");
    }
}

TEST_F(OnlineRecords, HttpProxyFieldsCredentialsOnlyWithAUserAndLongTextsCut) {
    EHTTPProxy http;
    http.Host = Chaine(std::string(150, 'h'));
    http.Port = 3128;
    http.Password = "unused without a user";
    ASSERT_TRUE(EProxyFileHTTP("").Write(http));
    ZBAInitRecord record = InitRecord();
    EXPECT_EQ(At<std::uint16_t>(record, 1284), 3128);
    EXPECT_EQ(Text(record, 1286), std::string(100, 'h'));
    EXPECT_TRUE(AllZero(record, 1386, 1429)) << "no user: no credentials";

    http.UserName = Chaine(std::string(30, 'u'));
    ASSERT_TRUE(EProxyFileHTTP("").Write(http));
    record = InitRecord();
    EXPECT_EQ(Text(record, 1387), std::string(20, 'u'));
    EXPECT_EQ(Text(record, 1408), "unused without a use") << "cut to 20 characters";
    EXPECT_EQ(At<std::uint8_t>(record, 1428), 0);
    EXPECT_TRUE(AllZero(record, 1134, 1284)) << "no FTP settings file";
}

TEST_F(OnlineRecords, BackupRecordOfAFolderBackup) {
    Installation* installation = Installation::Current();
    installation->SetSetting("Client.Numero", "4000000000");
    installation->SetSetting("Client.Code", "CLI-42");
    installation->SetSetting("Client.Cle", "K-7");
    installation->SetSetting("App.Pays", "FR");
    ESaveInetConfig account;
    account.AccountId = "compte-123";
    account.AccountData =
        "donn\xE9"
        "es";
    ASSERT_TRUE(ESaveInetFile("").Write(account));
    const zavtest::FolderInfo durand = inst.AddFolder({.company = "DURAND SA"});

    const Chaine archive = "C:\\" + Chaine(std::string(300, 'a'));
    ESaveData data(archive, "pw", "partenaire", "Mon commentaire", durand.markerPath, ESaveData::eSaveDossier, true);
    ZBABackupRecord record;
    ASSERT_TRUE(ESaveWebSender(data).BuildBackupRecord(&record));

    EXPECT_EQ(At<std::uint16_t>(record, 0), 4090);
    EXPECT_EQ(At<std::uint32_t>(record, 2), 4000000000u);
    EXPECT_EQ(Text(record, 6), "compte-123");
    EXPECT_EQ(Text(record, 27), "CLI-42");
    EXPECT_EQ(Text(record, 58), "K-7");
    EXPECT_EQ(Text(record, 79), "Appli");
    EXPECT_EQ(Text(record, 130), "19.0.1012.0");
    EXPECT_EQ(Text(record, 151), "FR");
    EXPECT_EQ(Text(record, 162), archive.Left(260).Str()) << "cut to 260 characters";
    EXPECT_EQ(At<std::uint8_t>(record, 422), 0) << "terminating zero of the path";
    EXPECT_EQ(At<std::uint8_t>(record, 423), 0);
    EXPECT_EQ(onlinetest::Utf8(Text(record, 424).c_str()), "Dossier DURAND SA pour Appli (" + Today() + ")");
    EXPECT_EQ(Text(record, 525), "Mon commentaire");
    EXPECT_EQ(Text(record, 1550), "partenaire");
    EXPECT_EQ(Text(record, 1571),
              "donn\xE9"
              "es");
    EXPECT_TRUE(AllZero(record, 1822, 4090));
}

TEST_F(OnlineRecords, BackupRecordOfACompleteBackupWithoutAccount) {
    ESaveData data("C:\\B\\complete.zip", "", "", "", "", ESaveData::eSaveTotale, true);
    ZBABackupRecord record;
    ASSERT_TRUE(ESaveWebSender(data).BuildBackupRecord(&record));
    EXPECT_EQ(At<std::uint8_t>(record, 423), 1);
    EXPECT_EQ(onlinetest::Utf8(Text(record, 424).c_str()), "Environnement de Appli (" + Today() + ")");
    EXPECT_EQ(Text(record, 162), "C:\\B\\complete.zip");
    EXPECT_TRUE(AllZero(record, 2, 79)) << "no account and no customer values";
    EXPECT_TRUE(AllZero(record, 1550, 4090));
}

}  // namespace
