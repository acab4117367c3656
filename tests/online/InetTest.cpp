// The host's internet pieces the online send reads, the same on both builds: the site
// check (on the platform's address reading: libcurl's, WinHTTP's) and the online
// settings file with its extra CA file.
#include "host/inet/ESaveInetConfig.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/SiteAddress.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace {

TEST(SiteAddressTest, OnlyHttpsOrThisMachinesHttpWithoutAccountOrQueryIsTaken) {
    struct Case {
        const char* address;
        const char* origin;  // nullptr: refused
        const char* path;
        const char* error;  // the refusal's start
    } const cases[] = {
        {"https://nas.example/sauvegardes/cabinet", "https://nas.example", "/sauvegardes/cabinet/", ""},
        {"nas.example:5006/partage/", "https://nas.example:5006", "/partage/", ""},
        {"https://nas.example", "https://nas.example", "/", ""},
        {"http://127.0.0.1:8080/dav/", "http://127.0.0.1:8080", "/dav/", ""},
        {"http://localhost/dav/", "http://localhost", "/dav/", ""},
        {"http://[::1]:81/d/", "http://[::1]:81", "/d/", ""},
        {"https://nas.example/a%20b/", "https://nas.example", "/a%20b/", ""},
        {"http://nas.example/dav/", nullptr, nullptr, "Envoi refusé : l'adresse « http://nas.example/dav/ »"},
        {"http://128.0.0.1/dav/", nullptr, nullptr, "Envoi refusé"},
        {"ftp://nas.example/", nullptr, nullptr,
         "L'adresse du site de sauvegarde en ligne doit commencer par https://"},
        {"https://jean:secret@nas.example/", nullptr, nullptr,
         "L'adresse du site de sauvegarde en ligne ne doit contenir ni identifiant ni mot de passe"},
        {"https://nas.example/d/?jeton=1", nullptr, nullptr,
         "L'adresse du site de sauvegarde en ligne ne doit pas contenir de paramètres"},
        {"https://", nullptr, nullptr, "L'adresse du site de sauvegarde en ligne n'est pas une adresse web valide"},
    };
    for (const Case& c : cases) {
        SiteAddress site;
        std::string error;
        const bool taken = SiteAddress::Parse(c.address, site, error);
        EXPECT_EQ(taken, c.origin != nullptr) << c.address << ": " << error;
        if (c.origin) {
            EXPECT_EQ(site.origin, c.origin) << c.address;
            EXPECT_EQ(site.path, c.path) << c.address;
            EXPECT_EQ(site.FileUrl("Appli-DURAND SA.zip"), std::string(c.origin) + c.path + "Appli-DURAND%20SA.zip");
        } else {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.address << ": " << error;
        }
    }
    std::string parent;
    EXPECT_TRUE(SiteAddress::Parent("/a/b/", parent));
    EXPECT_EQ(parent, "/a/");
    EXPECT_FALSE(SiteAddress::Parent("/", parent));
}

// A directory of its own under the system's temporary one, by its Windows path too.
class Scratch {
public:
    Scratch() {
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        dir_ = std::filesystem::temp_directory_path() / ("zav-inet-" + std::to_string(stamp));
        std::filesystem::create_directories(dir_);
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    std::string Windows(const std::string& name) const {
        std::string path = (dir_ / name).string();
#ifndef _WIN32
        path.insert(0, "Z:");  // the drive of the whole file system
#endif
        for (char& c : path)
            if (c == '/') c = '\\';
        return path;
    }

private:
    std::filesystem::path dir_;
};

TEST(InetSettingsFileTest, TheAccountAndTheCaFileAreWrittenAndReadBack) {
    Scratch scratch;
    const ESaveInetFile file(scratch.Windows("SauvegardeInternet.xml").c_str());
    ESaveInetConfig config;
    config.AccountId = "comptable@cabinet-durand.fr";
    config.AccountData = "d\xE9tails <scell\xE9s> & \"cit\xE9s\"";  // Windows-1252, and XML's own signs
    config.CaFile = "C:\\Autorit\xE9s\\cabinet.pem";
    ASSERT_TRUE(file.Write(config));
    ESaveInetConfig back;
    ASSERT_TRUE(file.Read(back));
    EXPECT_EQ(back.AccountId, config.AccountId);
    EXPECT_EQ(back.AccountData, config.AccountData);
    EXPECT_EQ(back.CaFile, config.CaFile);

    ESaveInetConfig missing;
    EXPECT_FALSE(ESaveInetFile(scratch.Windows("absent.xml").c_str()).Read(missing));
    EXPECT_FALSE(missing.IsConfigured());
}

}  // namespace
