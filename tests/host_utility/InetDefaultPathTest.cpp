/*
 * Checks that settings objects given no path of their own meet in the same files of the
 * installation's configuration directory. The test reads a fresh installation first, then writes
 * the settings and reads them back through new objects, so order matters: the not-configured
 * checks hold only before the writes.
 */
#include "host/inet/EFTPProxy.h"
#include "host/inet/EHTTPProxy.h"
#include "host/inet/EProxyFileFTP.h"
#include "host/inet/EProxyFileHTTP.h"
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"

#include "fixtures/InstallationFixture.h"

#include <gtest/gtest.h>

namespace {

// Built on an empty path, the settings files are those of the current
// installation's configuration directory.
TEST(InetSettingsDefault, FilesLiveInTheInstallationConfiguration) {
    zavtest::InstallationFixture inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    const Chaine config = inst.Special(10);
    ASSERT_FALSE(config.IsEmpty());
    EXPECT_EQ(EProxyFileFTP("").Path(), Chaine::JoinPath(config, "ProxyFTP.xml"));

    // A fresh installation has no online account and no proxies.
    ESaveInetConfig account;
    EXPECT_FALSE(ESaveInetFile("").Read(account));
    EXPECT_FALSE(account.IsConfigured());
    EXPECT_TRUE(EFTPProxy(true).Host.IsEmpty());

    EFTPProxy ftp(false);
    ftp.Host = "proxy.local";
    ftp.Port = 2121;
    // An omitted, null or empty path selects the default location; the proxies constructed with
    // true below load from there.
    ASSERT_TRUE(EProxyFileFTP().Write(ftp));
    EHTTPProxy http(false);
    http.Host = "web.local";
    ASSERT_TRUE(EProxyFileHTTP(nullptr).Write(http));
    account.AccountId = "C-1";
    ASSERT_TRUE(ESaveInetFile().Write(account));

    EXPECT_EQ(EFTPProxy(true).Host, "proxy.local");
    EXPECT_EQ(EFTPProxy(true).Port, 2121);
    EXPECT_EQ(EHTTPProxy(true).Host, "web.local");
    ESaveInetConfig again;
    EXPECT_TRUE(ESaveInetFile("").Read(again));
    EXPECT_EQ(again.AccountId, "C-1");
}

}  // namespace
