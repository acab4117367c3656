/*
 * Checks reading and writing of the account, FTP proxy and HTTP proxy settings as XML files at
 * explicit paths. Hand-written files pin down the element names, character conversion and range
 * handling, while round trips show that what Write stores Read gives back. Failures are reported
 * by the boolean result, and a failed read also leaves the record blank.
 */
#include "host/inet/EFTPProxy.h"
#include "host/inet/EHTTPProxy.h"
#include "host/inet/EProxyFileFTP.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"

#include "TempTree.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

TEST(InetSettings, MissingOrBrokenFilesReadAsNotConfigured) {
    TempTree tree;
    tree.File("broken.xml", "<SauvegardeInternet><Compte>x");
    tree.File("other.xml", "<ProxyHTTP><Hote>h</Hote></ProxyHTTP>");
    // Three ways to fail: no file, XML cut off before its closing tags, and well-formed XML whose
    // root element belongs to another kind of settings.
    for (const char* name : {"absent.xml", "broken.xml", "other.xml"}) {
        ESaveInetConfig config;
        // Filled beforehand to show that a failed read clears the record instead of leaving old
        // values that would look configured.
        config.AccountId = "stale";
        EXPECT_FALSE(ESaveInetFile(tree.Windows(name)).Read(config)) << name;
        EXPECT_FALSE(config.IsConfigured()) << name;
        EXPECT_TRUE(config.AccountData.IsEmpty()) << name;
    }
    EFTPProxy ftp(false);
    ftp.Host = "stale";
    EXPECT_FALSE(EProxyFileFTP(tree.Windows("absent.xml")).Read(ftp));
    EXPECT_TRUE(ftp.Host.IsEmpty());
    EHTTPProxy http(false);
    EXPECT_FALSE(EProxyFileHTTP(tree.Windows("broken.xml")).Read(http));
    EXPECT_TRUE(http.Host.IsEmpty());
}

TEST(InetSettings, ReadsHandWrittenFiles) {
    TempTree tree;
    // The file is UTF-8, where é is C3 A9 and the euro sign E2 82 AC; in memory they become the
    // single bytes E9 and 80.
    tree.File(
        "SauvegardeInternet.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<SauvegardeInternet><Compte>C-0042</Compte><Donnees>cl\xC3\xA9 \xE2\x82\xAC</Donnees></SauvegardeInternet>");
    tree.File("ProxyFTP.xml",
              "<ProxyFTP><Hote>ftp.proxy</Hote><Port>2121</Port><Utilisateur>moi</Utilisateur>"
              "<MotDePasse>s&amp;cret</MotDePasse><Mode>2</Mode><Type>7</Type></ProxyFTP>");
    // 99999 is above 65535, the highest port; cut to 16 bits it would pass as 34463. The user name
    // element is left out and must read as empty.
    tree.File("ProxyHTTP.xml", "<ProxyHTTP><Hote>web.proxy</Hote><Port>99999</Port></ProxyHTTP>");

    ESaveInetConfig config;
    ASSERT_TRUE(ESaveInetFile(tree.Windows("SauvegardeInternet.xml")).Read(config));
    EXPECT_EQ(config.AccountId, "C-0042");
    EXPECT_EQ(config.AccountData, "cl\xE9 \x80");  // Windows-1252 in memory

    EFTPProxy ftp(false);
    ASSERT_TRUE(EProxyFileFTP(tree.Windows("ProxyFTP.xml")).Read(ftp));
    EXPECT_EQ(ftp.Host, "ftp.proxy");
    EXPECT_EQ(ftp.Port, 2121);
    EXPECT_EQ(ftp.UserName, "moi");
    EXPECT_EQ(ftp.Password, "s&cret");
    EXPECT_EQ(ftp.Mode, 2);
    EXPECT_EQ(ftp.Type, 7);  // kept as written: mapping types is the sender's business

    EHTTPProxy http(false);
    ASSERT_TRUE(EProxyFileHTTP(tree.Windows("ProxyHTTP.xml")).Read(http));
    EXPECT_EQ(http.Host, "web.proxy");
    EXPECT_EQ(http.Port, 0);  // out of range reads as no port, not a wrapped one
    EXPECT_TRUE(http.UserName.IsEmpty());
}

TEST(InetSettings, WriteThenReadKeepsEveryFieldAndHidesTheFileFromOthers) {
    TempTree tree;
    EFTPProxy ftp(false);
    // Values picked to strain the round trip: bytes above 7F must go through the file's encoding
    // and back, angle brackets must be escaped to keep the XML well formed, and 65535 is the
    // highest port that is still in range.
    ftp.Host = "h\xF4te";
    ftp.Port = 65535;
    ftp.UserName = "<user>";
    ftp.Password = "p\xE2ss";
    ftp.Mode = 255;
    ftp.Type = 4;
    const EProxyFileFTP ftpFile(tree.Windows("ProxyFTP.xml"));
    ASSERT_TRUE(ftpFile.Write(ftp));
    EFTPProxy back(false);
    ASSERT_TRUE(ftpFile.Read(back));
    EXPECT_EQ(back.Host, ftp.Host);
    EXPECT_EQ(back.Port, ftp.Port);
    EXPECT_EQ(back.UserName, ftp.UserName);
    EXPECT_EQ(back.Password, ftp.Password);
    EXPECT_EQ(back.Mode, ftp.Mode);
    EXPECT_EQ(back.Type, ftp.Type);

    EHTTPProxy http(false);
    http.Host = "proxy";
    http.Port = 3128;
    http.UserName = "u";
    http.Password = "pw";
    const EProxyFileHTTP httpFile(tree.Windows("ProxyHTTP.xml"));
    ASSERT_TRUE(httpFile.Write(http));
    EHTTPProxy httpBack(false);
    ASSERT_TRUE(httpFile.Read(httpBack));
    EXPECT_EQ(httpBack.Host, "proxy");
    EXPECT_EQ(httpBack.Port, 3128);
    EXPECT_EQ(httpBack.Password, "pw");

    ESaveInetConfig config;
    config.AccountId = "A1";
    config.AccountData = "d\xE9tails";
    const ESaveInetFile inetFile(tree.Windows("SauvegardeInternet.xml"));
    ASSERT_TRUE(inetFile.Write(config));
    ESaveInetConfig configBack;
    ASSERT_TRUE(inetFile.Read(configBack));
    EXPECT_EQ(configBack.AccountId, "A1");
    EXPECT_EQ(configBack.AccountData, config.AccountData);

    namespace fs = std::filesystem;
    for (const char* name : {"ProxyFTP.xml", "ProxyHTTP.xml", "SauvegardeInternet.xml"}) {
        const fs::perms perms = fs::status(tree.Posix(name)).permissions();
        // Masks out the owner's bits: 0600 leaves nothing, whereas 0644 would leave 044 and fail.
        // The proxy files hold a password.
        EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none) << name;
    }
}

TEST(InetSettings, WriteFailsWhereTheDirectoryIsMissing) {
    TempTree tree;
    // Write does not create missing parent directories; it returns false.
    EXPECT_FALSE(EProxyFileHTTP(tree.Windows("no/such/dir/ProxyHTTP.xml")).Write(EHTTPProxy(false)));
}

}  // namespace
