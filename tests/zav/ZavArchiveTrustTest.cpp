// zav verify on sound, damaged and protected archives; parallel restores and inspects
// of one installation, as separate processes, each with its own analysis directory.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace zavcli;
namespace fs = std::filesystem;

namespace {

// The analysis directories left in the installation's temporary directory.
std::vector<std::string> AnalysisLeftovers(const Sandbox& box) {
    std::vector<std::string> left;
    // Walks the whole sandbox tree and keeps each path whose last component begins with the
    // prefix; rfind from position 0 can match only at the start.
    for (auto const& item : fs::recursive_directory_iterator(box.Root()))
        if (item.path().filename().string().rfind("ResZav", 0) == 0) left.push_back(item.path().string());
    return left;
}

}  // namespace

TEST(ZavVerify, SoundDamagedAndProtectedArchives) {
    Sandbox box;
    WriteFile(box.Path("pw"), "Secret9\n");
    WriteFile(box.Path("faux"), "Autre\n");
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "d.zip", "--password-file", "pw"}).status, 0);

    const Result sound = box.Run({"verify", "d.zip", "--password-file", "pw"});
    EXPECT_EQ(sound.status, 0) << sound.err;
    EXPECT_NE(sound.out.find("L'archive est saine"), std::string::npos) << sound.out;
    const Result wrong = box.Run({"verify", "d.zip", "--password-file", "faux"});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("Le mot de passe est incorrect."), std::string::npos) << wrong.err;
    const Result none = box.Run({"verify", "d.zip"});
    EXPECT_EQ(none.status, 1);
    // A password file that never ends (a device) is refused, not read into memory.
    const Result endless = box.Run({"verify", "d.zip", "--password-file", "/dev/zero"});
    EXPECT_NE(endless.status, 0);
    EXPECT_NE(endless.err.find("est trop long"), std::string::npos) << endless.err;
    // An empty password file is said to be empty, not taken for a wrong password.
    WriteFile(box.Path("vide"), "\n");
    for (const char* command : {"verify", "inspect"}) {
        const Result empty = box.Run({command, "d.zip", "--password-file", "vide"});
        EXPECT_EQ(empty.status, 1) << command;
        EXPECT_NE(empty.err.find("Le mot de passe est vide."), std::string::npos) << command << empty.err;
    }

    // One byte of the marker's ciphertext changed: that entry, and only it, is named.
    std::string data = ReadFile(box.Path("d.zip"));
    auto u16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(data[at]) | static_cast<unsigned char>(data[at + 1])
                                                                                   << 8);
    };
    std::string markerName;
    std::size_t local = 0;
    for (std::size_t at = data.find("PK\x03\x04"); at != std::string::npos; at = data.find("PK\x03\x04", at + 4)) {
        const std::string name = data.substr(at + 30, u16(at + 26));
        if (name.size() > 10 && name.compare(name.size() - 10, 10, "Durand.cpt") == 0) {
            markerName = name;
            local = at;
            break;
        }
    }
    ASSERT_FALSE(markerName.empty());
    data[local + 30 + u16(local + 26) + u16(local + 28) + 16 + 2 + 3] ^= 0x01;  // past salt and verifier
    WriteFile(box.Path("abime.zip"), data);
    const Result damaged = box.Run({"verify", "abime.zip", "--password-file", "pw", "--json"});
    EXPECT_EQ(damaged.status, 1);
    EXPECT_NE(damaged.out.find("\"sound\":false"), std::string::npos) << damaged.out;
    EXPECT_NE(damaged.out.find("\"entry\":\"" + markerName + "\""), std::string::npos) << damaged.out;
    EXPECT_EQ(damaged.out.find("\"code\":44"), std::string::npos) << damaged.out;

    // Nothing is written anywhere by a verification.
    EXPECT_TRUE(AnalysisLeftovers(box).empty());
}

// An archive sound in its bytes whose names a restore refuses (one outside Windows-1252) is
// not called sound: verify, inspect and restore give the same refusal.
TEST(ZavVerify, NamesARestoreRefusesAreNotSound) {
    Sandbox box;
    int status = -1;
    Shell("cd '" + box.Dir() +
              "' && python3 -c \"import zipfile; z = zipfile.ZipFile('u.zip', 'w'); "
              "z.writestr('Dossiers/Durand/Durand.cpt', 'x'); z.writestr('Dossiers/Durand/\\u65e5.btr', 'y'); "
              "z.close()\" 2>&1",
          &status);
    ASSERT_EQ(status, 0);
    const std::string refusal =
        "contient un nom de fichier invalide ou qui sortirait du répertoire de destination "
        "(Dossiers/Durand/?.btr).";
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"verify", "u.zip"},
          {"inspect", "u.zip"},
          {"restore", "u.zip", "--folder", "Durand", "--dest", "d", "--yes"}}) {
        const Result r = box.Run(command);
        EXPECT_EQ(r.status, 1) << command[0];
        EXPECT_NE(r.err.find(refusal), std::string::npos) << command[0] << ": " << r.err;
    }
    const Result json = box.Run({"verify", "u.zip", "--json"});
    EXPECT_NE(json.out.find("\"sound\":false,\"resultCode\":82"), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"entry\":\"Dossiers/Durand/?.btr\""), std::string::npos) << json.out;
}

TEST(ZavParallel, TwentyRestoresAndTwentyInspectsOfOneInstallation) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "d.zip"}).status, 0);
    std::vector<pid_t> restores, inspects;
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        restores.push_back(box.Spawn({"restore", "d.zip", "--folder", "DURAND SA", "--dest", "copie" + n},
                                     box.Path("r" + n + ".out"), box.Path("r" + n + ".err")));
        inspects.push_back(
            box.Spawn({"inspect", "d.zip", "--json"}, box.Path("i" + n + ".out"), box.Path("i" + n + ".err")));
    }
    for (int i = 0; i < 20; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(WaitFor(restores[static_cast<std::size_t>(i)]), 0) << ReadFile(box.Path("r" + n + ".err"));
        EXPECT_EQ(WaitFor(inspects[static_cast<std::size_t>(i)]), 0) << ReadFile(box.Path("i" + n + ".err"));
        EXPECT_NE(ReadFile(box.Path("i" + n + ".out")).find("\"key\":\"DURAND SA\""), std::string::npos)
            << ReadFile(box.Path("i" + n + ".out"));
        EXPECT_EQ(Files(box.Path("copie" + n)), Files(box.DriveC("ZAV/Dossiers/Durand"))) << n;
    }
    EXPECT_TRUE(AnalysisLeftovers(box).empty());
}

TEST(ZavVerify, ControlCharactersOfEntryNamesNeverReachTheProgressLinesRaw) {
    Sandbox box;
    int status = -1;
    Shell(
        "cd '" + box.Dir() +
            "' && python3 -c \"import zipfile; z = zipfile.ZipFile('ctl.zip', 'w'); "
            "z.writestr('Dossiers/Du\\nrand/Durand.cpt', 'x'); z.writestr('Dossiers/Durand/\\x1b[2Jrouge\\t.btr', 'y'); "
            "z.close()\" 2>&1",
        &status);
    ASSERT_EQ(status, 0);
    const Result r = box.Run({"verify", "ctl.zip"});
    // A restore refuses such names; so does the verification.
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("contient un nom de fichier invalide"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\t'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Vérification de 'Dossiers/Du\\u000Arand/Durand.cpt'..."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Vérification de 'Dossiers/Durand/\\u001B[2Jrouge\\u0009.btr'..."), std::string::npos)
        << r.err;
    // Each progress line names its entry whole: a line break of a name never splits one.
    std::size_t start = 0;
    for (std::size_t end; (end = r.err.find('\n', start)) != std::string::npos; start = end + 1) {
        const std::string line = r.err.substr(start, end - start);
        if (line.find("Vérification") != std::string::npos) {
            EXPECT_EQ(line.compare(line.size() - 4, 4, "'..."), 0) << line;
        }
    }
}
