// zav inspect and restore: round trip of a folder, one exercise, an existing
// folder (plain and protected), the configuration, an archive made by zip -r.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

using namespace zavcli;

namespace {

// Every file of the restored copy equals the original's, except the event log
// (which gains the restore's entry) and the marker (which gets a key of its own).
void ExpectSameFolder(const std::string& original, const std::string& restored, const char* marker) {
    // Both name lists are compared whole before any content, so a file missing from the copy and
    // one added to it fail alike. The loop can then walk the original's names alone.
    const auto files = Files(original);
    EXPECT_EQ(files, Files(restored));
    for (const std::string& name : files) {
        if (name == "EventLog.btr" || name == marker) continue;
        EXPECT_EQ(ReadFile(original + "/" + name), ReadFile(restored + "/" + name)) << name;
    }
    // The loop skips the marker because its bytes differ by design, which leaves this as the one
    // check on it: its RaisonSociale= entry must still be there in readable form.
    EXPECT_NE(ReadFile(restored + "/" + marker).find("RaisonSociale="), std::string::npos);
}

}  // namespace

// The archive comes from --all, so it holds two folders and the configuration. Inspect has to list
// them apart, and the restore then has to pick one folder out of it.
TEST(ZavRestore, CompleteBackupRestoresAFolderIntoANewDirectory) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    const Result inspect = box.Run({"inspect", "all.zip"});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("Contenu : 2"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("« DURAND SA » : Dossiers/Durand ; exercices : Exercice 0, Exercice 1, Exercice 2"),
              std::string::npos)
        << inspect.out;
    EXPECT_NE(inspect.out.find("Configuration : Common, Config"), std::string::npos);

    // The folder is asked for as "durand sa" while the archive lists « DURAND SA », so the lookup
    // has to ignore case. The line break in the reason is there for the log check at the end.
    const Result r = box.Run({"restore", "all.zip", "--folder", "durand sa", "--dest", "copie", "--reason",
                              "Contrôle\nà deux lignes", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"resultCode\":7"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("\"message\":\"La restauration s'est déroulée avec succès.\""), std::string::npos);
    EXPECT_NE(r.out.find("\"destination\":\"" + box.Path("copie") + "\""), std::string::npos);
    ExpectSameFolder(box.DriveC("ZAV/Dossiers/Durand"), box.Path("copie"), "Durand.cpt");
    // The log is read from the copy: the restore writes its RES event into the folder it made,
    // which is why ExpectSameFolder leaves EventLog.btr out.
    const Result log = box.Run({"log", "--folder", box.Path("copie")});
    EXPECT_NE(log.out.find("RES"), std::string::npos) << log.out << log.err;
    // One line per event: the reason's line break is written escaped.
    EXPECT_NE(log.out.find("  Contrôle\\u000Aà deux lignes\n"), std::string::npos) << log.out;
}

TEST(ZavRestore, OneExerciseOnly) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "d.zip"}).status, 0);
    const Result r = box.Run({"restore", "d.zip", "--folder", "DURAND SA", "--exercise", "Exercice 1", "--dest", "un"});
    ASSERT_EQ(r.status, 0) << r.err;
    // "Exercice 1" selects COMPTA.1 and leaves its neighbours 0 and 2 out. The folder's marker
    // comes along although it belongs to no exercise, as the copy would not be a folder without
    // it.
    EXPECT_TRUE(Exists(box.Path("un/COMPTA.1/Exercice.btr")));
    EXPECT_FALSE(Exists(box.Path("un/COMPTA.0")));
    EXPECT_FALSE(Exists(box.Path("un/COMPTA.2")));
    EXPECT_TRUE(Exists(box.Path("un/Durand.cpt")));

    // The unknown exercise and the unknown folder below aim at the same directory, so the single
    // check on deux/Durand.cpt at the end covers both refusals.
    const Result unknown =
        box.Run({"restore", "d.zip", "--folder", "DURAND SA", "--exercise", "Exercice 9", "--dest", "deux"});
    EXPECT_EQ(unknown.status, 1);
    const Result noFolder = box.Run({"restore", "d.zip", "--folder", "PERSONNE", "--dest", "deux"});
    EXPECT_EQ(noFolder.status, 1);
    // The refusal names the folders the archive does hold, so the user can correct the name.
    EXPECT_NE(noFolder.err.find("DURAND SA"), std::string::npos) << noFolder.err;
    EXPECT_FALSE(Exists(box.Path("deux/Durand.cpt")));
}

TEST(ZavRestore, ExistingFolderIsOverwrittenOnlyWithYes) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "d.zip"}).status, 0);
    const std::string data = box.DriveC("ZAV/Dossiers/Durand/COMPTA_Donnees1.btr");
    // Read after the backup and before the change, so it equals what the archive holds for this
    // file.
    const std::string saved = ReadFile(data);
    WriteFile(data, "changé depuis la sauvegarde");

    // With no --dest the restore goes back to the place the folder was saved from. Without --yes
    // it has to stop before it touches the changed file.
    const Result refused = box.Run({"restore", "d.zip", "--folder", "DURAND SA"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Attention ce dossier existe déjà."), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile(data), "changé depuis la sauvegarde");

    const Result accepted = box.Run({"restore", "d.zip", "--folder", "DURAND SA", "--yes"});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_EQ(LastLine(accepted.out), box.DriveC("ZAV/Dossiers/Durand"));
    EXPECT_EQ(ReadFile(data), saved);
}

TEST(ZavRestore, ProtectedExistingFolderNeedsItsPassword) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    WriteFile(box.Path("pw"), "cle-du-dossier\n");
    ASSERT_EQ(box.Run({"folder", "create", "Prot", "--company", "PROTEGE", "--password-file", "pw"}).status, 0);
    // The backup needs no password, and every restore below passes --yes. What separates the three
    // outcomes is therefore the password given for the folder already in Prot.
    ASSERT_EQ(box.Run({"backup", "--folder", "PROTEGE", "--out", "p.zip"}).status, 0);

    const Result none = box.Run({"restore", "p.zip", "--folder", "PROTEGE", "--dest", "Prot", "--yes"});
    EXPECT_EQ(none.status, 1);
    EXPECT_NE(none.err.find("Ce dossier est protégé par un mot de passe."), std::string::npos) << none.err;
    // The password comes through the environment here and through a file below. The message
    // changes from "protégé" to "incorrect", which shows that the variable was read.
    const Result wrong =
        box.Run({"restore", "p.zip", "--folder", "PROTEGE", "--dest", "Prot", "--yes"}, {{"ZAV_PASSWORD", "faux"}});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("Le mot de passe saisi est incorrect."), std::string::npos) << wrong.err;
    const Result right =
        box.Run({"restore", "p.zip", "--folder", "PROTEGE", "--dest", "Prot", "--yes", "--password-file", "pw"});
    EXPECT_EQ(right.status, 0) << right.err;
}

TEST(ZavRestore, ConfigurationRestoreAsksBeforeOverwriting) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--all", "--out", "all.zip"}).status, 0);
    const std::string common = box.DriveC("ZAV/Partage/Common/Banques.btr");
    const std::string saved = ReadFile(common);
    WriteFile(common, "modifié");

    const Result refused = box.Run({"restore", "all.zip", "--config"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Attention des données de configuration existent déjà."), std::string::npos)
        << refused.err;
    EXPECT_EQ(ReadFile(common), "modifié");

    const Result accepted = box.Run({"restore", "all.zip", "--config", "--yes", "--json"});
    ASSERT_EQ(accepted.status, 0) << accepted.err;
    EXPECT_NE(accepted.out.find("\"resultCode\":7"), std::string::npos) << accepted.out;
    EXPECT_EQ(ReadFile(common), saved);

    // A backup of one folder carries no configuration, so --config fails on it even with --yes.
    ASSERT_EQ(box.Run({"backup", "--folder", "Martin", "--out", "m.zip"}).status, 0);
    EXPECT_EQ(box.Run({"restore", "m.zip", "--config", "--yes"}).status, 1);
}

TEST(ZavRestore, ArchiveMadeByZipIsRestored) {
    Sandbox box;
    ASSERT_EQ(box.Run({"init"}).status, 0);
    // The directory is Dupont and the company DUPONT. The key that inspect shows is the company,
    // so a plain zip is recognised by what the folder says of itself.
    ASSERT_EQ(box.Run({"folder", "create", "src/Dupont", "--company", "DUPONT", "--exercises", "2"}).status, 0);
    ASSERT_EQ(ZipFromSource(box, "Dupont", "dupont.zip"), 0);

    const Result inspect = box.Run({"inspect", "dupont.zip", "--json"});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("\"key\":\"DUPONT\""), std::string::npos) << inspect.out;
    const Result r = box.Run({"restore", "dupont.zip", "--folder", "DUPONT", "--dest", "dst"});
    ASSERT_EQ(r.status, 0) << r.err;
    // The copy lives in dst yet its marker is still Dupont.cpt: that name comes from the archive,
    // not from the destination.
    ExpectSameFolder(box.Path("src/Dupont"), box.Path("dst"), "Dupont.cpt");
}

// A file that is no archive and a file that does not exist both have to end with status 1, the
// first with a message as well.
TEST(ZavRestore, UnreadableArchiveFails) {
    Sandbox box;
    WriteFile(box.Path("pas-un-zip.zip"), "ceci n'est pas une archive");
    const Result garbage = box.Run({"inspect", "pas-un-zip.zip"});
    EXPECT_EQ(garbage.status, 1);
    EXPECT_FALSE(garbage.err.empty());
    EXPECT_EQ(box.Run({"restore", "absent.zip", "--folder", "X"}).status, 1);
}
