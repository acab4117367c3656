// zav: usage errors, the default installation, init, folder create, folders, log.
#include "ZavTestSupport.h"

#include "JsonWriter.h"

#include <gtest/gtest.h>

using namespace zavcli;

TEST(ZavCommandLine, BadUsageExitsWithTwo) {
    Sandbox box;
    // Each command breaks a rule of the syntax: no command or an unknown one, a required argument
    // left out, an option without its value, or options that exclude each other, such as --all
    // with --folder. The file a.zip is never created, so getting 2 and not 1 shows that the
    // arguments are judged before the archive is looked for.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"frobnicate"},
        {"backup"},
        {"backup", "--all", "--folder", "Durand"},
        {"backup", "--all", "--last-year-only"},
        {"backup", "--all", "--comment"},
        {"backup", "--all", "--password=secret"},
        {"restore"},
        {"restore", "a.zip"},
        {"restore", "a.zip", "--config", "--dest", "x"},
        {"inspect", "a.zip", "--dest", "x"},
        {"folders", "--bogus"},
        {"folder", "create", "Dupont"},
        {"folder", "delete", "Dupont"},
        {"log"},
    };
    for (const auto& args : cases) {
        const Result r = box.Run(args);
        // The joined arguments tell in a failure message which case broke.
        std::string shown;
        for (const auto& a : args) shown += a + " ";
        EXPECT_EQ(r.status, 2) << shown << r.err;
        EXPECT_NE(r.err.find("zav"), std::string::npos) << shown;
    }
}

TEST(ZavCommandLine, FreshMachineBackupAllCreatesTheDefaultInstallation) {
    Sandbox box;
    // Neither --root nor ZAV_ROOT is given here, so the installation lands in .local/share/zav
    // under the home directory, which the sandbox places inside itself.
    const Result r = box.RunBare({"backup", "--all"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string root = box.Path("home/.local/share/zav");
    const std::string archive = LastLine(r.out);
    // A complete backup is proposed as "Zav-" and the date, where a folder backup carries the
    // company name.
    EXPECT_EQ(archive, root + "/C/ZAV/Sauvegardes/Zav-" + Today() + ".zip");
    EXPECT_NE(r.out.find("Sauvegarde créée avec succès"), std::string::npos);
    // Nothing was set up beforehand: the demo folders and the configuration come from the
    // installation that the backup command itself created.
    const auto entries = ZipEntries(archive);
    EXPECT_TRUE(Contains(entries, "Dossiers/Durand/Durand.cpt"));
    EXPECT_TRUE(Contains(entries, "Dossiers/Martin/Martin.gco"));
    EXPECT_TRUE(Contains(entries, "Config/Parametres.btr"));
}

TEST(ZavCommandLine, RootComesFromZavRootThenFromTheOption) {
    Sandbox box;
    const Result env = box.RunBare({"folders"}, {{"ZAV_ROOT", box.Path("envroot")}});
    ASSERT_EQ(env.status, 0) << env.err;
    // Even a command that only lists creates the installation when the root has none; zav.ini is
    // the proof of where it went.
    EXPECT_TRUE(Exists(box.Path("envroot/zav.ini")));
    EXPECT_NE(env.out.find("DURAND SA"), std::string::npos);
    EXPECT_NE(env.out.find("MARTIN ET FILS"), std::string::npos);
    // --root wins over ZAV_ROOT.
    const Result option = box.RunBare({"--root", box.Path("optroot"), "folders"}, {{"ZAV_ROOT", box.Path("envroot2")}});
    ASSERT_EQ(option.status, 0) << option.err;
    EXPECT_TRUE(Exists(box.Path("optroot/zav.ini")));
    // The root that lost must not be created at all, not even empty.
    EXPECT_FALSE(Exists(box.Path("envroot2")));
}

TEST(ZavCommandLine, InitCreatesOnceWithDemoFoldersOnlyWhenAsked) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    // A plain init leaves the list empty, and a later command must not add the demo folders to an
    // installation that already exists.
    EXPECT_NE(box.Run({"folders"}).out.find("Aucun dossier"), std::string::npos);
    const Result again = box.Run({"init", "--demo"});
    // --demo does not turn a second init into an update: an existing installation is refused.
    EXPECT_EQ(again.status, 1);
    EXPECT_NE(again.err.find("existe déjà"), std::string::npos);

    // A second sandbox is needed because the first already holds an installation.
    Sandbox demo;
    ASSERT_EQ(demo.Run({"init", "--demo"}).status, 0);
    EXPECT_NE(demo.Run({"folders"}).out.find("DURAND SA"), std::string::npos);
}

TEST(ZavCommandLine, FolderCreateRegistersAndListsWithEscapedJson) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    WriteFile(box.Path("pw"), "s3cret\n");
    // The company is DUPONT "&" FILS\SA once the C++ escapes are read: a quote and a backslash
    // that the JSON output has to escape, and an ampersand it must leave alone.
    const Result created = box.Run({"folder", "create", "Dupont", "--company", "DUPONT \"&\" FILS\\SA", "--software",
                                    "PAIE", "--exercises", "3", "--password-file", "pw"});
    ASSERT_EQ(created.status, 0) << created.err;
    // The marker file takes its name from the directory and its extension from the software:
    // Dupont and PAIE give Dupont.pai.
    const std::string marker = box.Path("Dupont/Dupont.pai");
    ASSERT_TRUE(Exists(marker));
    const std::string content = ReadFile(marker);
    // Only the prefix of the stored hash is compared; the next check makes sure the password
    // itself is not in the file.
    EXPECT_NE(content.find("MotDePasse=pbkdf2-sha256$"), std::string::npos);
    EXPECT_EQ(content.find("s3cret"), std::string::npos);
    // Years are numbered from 0, so --exercises 3 gives PAIE.0 to PAIE.2.
    for (const char* year : {"PAIE.0", "PAIE.1", "PAIE.2"}) EXPECT_TRUE(Exists(box.Path("Dupont/") + year)) << year;

    const Result json = box.Run({"folders", "--json"});
    ASSERT_EQ(json.status, 0);
    EXPECT_NE(json.out.find("\"company\":\"DUPONT \\\"&\\\" FILS\\\\SA\""), std::string::npos) << json.out;
    EXPECT_NE(json.out.find("\"software\":\"PAIE\""), std::string::npos);
    EXPECT_NE(json.out.find("\"directory\":\"" + box.Path("Dupont") + "\""), std::string::npos);

    const Result log = box.Run({"log", "--folder", "Dupont", "--json"});
    ASSERT_EQ(log.status, 0) << log.err;
    // Creating a folder writes CRE as its log entry.
    EXPECT_NE(log.out.find("\"code\":\"CRE\""), std::string::npos) << log.out;

    // An unknown software name is a failure of the command, status 1, and not a usage error with
    // 2.
    const Result unknown = box.Run({"folder", "create", "X", "--company", "X", "--software", "NOPE"});
    EXPECT_EQ(unknown.status, 1);
}

TEST(ZavCommandLine, FolderIsFoundByCompanyDirectoryOrName) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    // One folder under three names: its company in another case, its directory name and its full
    // path. The vector type is spelled out because the list mixes literals with a std::string and
    // could not be deduced.
    for (const std::string& name : std::vector<std::string>{"durand sa", "Durand", box.DriveC("ZAV/Dossiers/Durand")}) {
        const Result log = box.Run({"log", "--folder", name});
        EXPECT_EQ(log.status, 0) << name << log.err;
        EXPECT_NE(log.out.find("CRE"), std::string::npos) << name;
    }
    const Result none = box.Run({"log", "--folder", "PERSONNE"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("PERSONNE"), std::string::npos);
}

TEST(ZavJson, EscapesQuotesBackslashesAndControlCharacters) {
    EXPECT_EQ(JsonWriter::Escape("a\"b\\c"), "a\\\"b\\\\c");
    EXPECT_EQ(JsonWriter::Escape("l1\nl2\t\r"), "l1\\nl2\\t\\r");
    EXPECT_EQ(JsonWriter::Escape(std::string("\x01\x1f", 2)), "\\u0001\\u001f");
    // Text outside ASCII passes through as its UTF-8 bytes.
    EXPECT_EQ(JsonWriter::Escape("é"), "é");
    JsonWriter json;
    // The outer object is never opened or closed here: the writer adds its braces itself, and the
    // commas too, so callers begin directly with a key.
    json.Key("a")
        .BeginArray()
        .String(std::string("x"))
        .Number(-2)
        .Bool(true)
        .BeginObject()
        .Key("k")
        .Null()
        .EndObject()
        .EndArray();
    // This is 2^64 - 1, the largest 64-bit value; sent through a signed type it would come out as
    // -1.
    json.Key("b").Unsigned(18446744073709551615ull);
    EXPECT_EQ(json.Text(), "{\"a\":[\"x\",-2,true,{\"k\":null}],\"b\":18446744073709551615}");
}

// --json promises one object on standard output, even when a command fails before
// it could write its own: a script reading it never meets an empty output.
TEST(ZavCommandLine, EveryFailureWithJsonStillPrintsOneObject) {
    Sandbox box;
    struct Case {
        std::vector<std::string> command;
        int status;
    };
    const std::vector<Case> cases = {
        {{"backup", "--folder", "Personne", "--json"}, 1},
        {{"backup", "--folder", "Martin", "--out", "absent/x.zip", "--json"}, 1},
        {{"inspect", "absente.zip", "--json"}, 1},
        {{"log", "--folder", "Personne", "--json"}, 1},
        {{"send", "absente.zip", "--json"}, 1},
        // usage errors, also those the option parser meets before it reaches --json
        {{"backup", "--bogus", "--json"}, 2},
        {{"verify", "--json"}, 2},
        {{"inspect", "--json", "x.zip", "--password-file"}, 2},
    };
    for (const auto& [command, expected] : cases) {
        const Result r = box.Run(command);
        EXPECT_EQ(r.status, expected) << command[0] << r.err;
        // The output goes through a file, so the shell never has to quote the JSON.
        WriteFile(box.Path("out.json"), r.out);
        int status = -1;
        // json.load rejects empty input as well as anything after the first value, so status 0
        // proves exactly one document. The script then prints whether the command succeeded and
        // whether the message is non-empty, hence "False True".
        const std::string parsed = Shell(
            "python3 -c 'import json,sys; o=json.load(open(sys.argv[1])); print(o[\"succeeded\"], bool(o[\"message\"]))' " +
                zavtest::Quote(box.Path("out.json")),
            &status);
        EXPECT_EQ(status, 0) << command[0] << ": " << r.out;
        EXPECT_EQ(parsed, "False True\n") << command[0] << ": " << r.out;
    }
}

// A path Windows-1252 cannot write, or with a character Windows forbids in names, is
// refused with the name at fault, shown whole (not as "??").
TEST(ZavCommandLine, PathsTheComponentCannotWriteAreRefusedWithTheNameAtFault) {
    Sandbox box;
    // The restore cases need a real archive, so that they fail on the destination and not on a
    // missing file.
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", "m.zip"}).status, 0);
    struct Case {
        std::vector<std::string> command;
        std::string expected;
    };
    // Two different reasons are covered: 日本 and Ω have no place in Windows-1252, while a:b can be
    // encoded but holds a colon. For verify and folder create only the general message is checked.
    const std::vector<Case> cases = {
        {{"backup", "--folder", "Martin", "--out", "日本/m.zip"},
         "le nom « 日本 » contient des caractères que le jeu Windows-1252"},
        {{"verify", "日本/m.zip"}, "Chemin d'archive invalide"},
        {{"restore", "m.zip", "--folder", "MARTIN ET FILS", "--dest", "Ωmega/copie", "--yes"}, "le nom « Ωmega »"},
        {{"restore", "m.zip", "--folder", "MARTIN ET FILS", "--dest", "a:b", "--yes"},
         "« a:b » contient un caractère interdit"},
        {{"folder", "create", "Ωmega", "--company", "X"}, "Chemin de dossier invalide"},
    };
    for (const auto& [command, expected] : cases) {
        const Result r = box.Run(command);
        EXPECT_EQ(r.status, 1) << command[0] << r.err;
        EXPECT_NE(r.err.find(expected), std::string::npos) << command[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("??"), std::string::npos) << r.err;
    }
}
