// zav backup: folder and complete backups, the proposed archive, the destination
// checks, password and comment, a file held by another process, Ctrl-C.
#include "ZavTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace zavcli;

// No --out is given, so the program picks the path itself and prints it as the last line of
// standard output. The name comes from the company, not from the directory: the folder stored in
// Dossiers/Durand gives "Appli-DURAND SA-" followed by the date.
TEST(ZavBackup, FolderBackupProposesTheDialogsNameAndRecordsTheBackup) {
    Sandbox box;
    const Result r = box.Run({"backup", "--folder", "DURAND SA"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string archive = LastLine(r.out);
    EXPECT_EQ(archive, box.DriveC("ZAV/Sauvegardes/Appli-DURAND SA-" + Today() + ".zip"));
    const auto entries = ZipEntries(archive);
    for (const char* name : {"Dossiers/Durand/Durand.cpt", "Dossiers/Durand/Infos.btr",
                             "Dossiers/Durand/COMPTA.0/Exercice.btr", "Dossiers/Durand/COMPTA.2/Exercice.btr"})
        EXPECT_TRUE(Contains(entries, name)) << name;
    // Martin is another folder of the same installation; one entry with its name would mean the
    // selection took in more than the folder asked for.
    for (const std::string& name : entries) EXPECT_EQ(name.find("Martin"), std::string::npos) << name;

    const Result folders = box.Run({"folders", "--json"});
    const std::string date = Today();
    // Today() has the form YYYYMMDD and the JSON wants dashes: 20240315 is cut at 0, 4 and 6 into
    // 2024-03-15.
    EXPECT_NE(folders.out.find("\"lastBackup\":\"" + date.substr(0, 4) + "-" + date.substr(4, 2) + "-" +
                               date.substr(6, 2) + "\""),
              std::string::npos)
        << folders.out;
    // SAV is the log code a successful backup leaves. The cancelled and failed backups further
    // down check that it is absent.
    EXPECT_NE(box.Run({"log", "--folder", "Durand"}).out.find("SAV"), std::string::npos);
}

TEST(ZavBackup, CompleteBackupJsonListsTheSavedDirectories) {
    Sandbox box;
    // The name has no extension and no directory: it is taken relative to the sandbox and becomes
    // complete.zip.
    const Result r = box.Run({"backup", "--all", "--out", "complete", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"archive\":\"" + box.Path("complete.zip") + "\""), std::string::npos) << r.out;
    // errorSource is present on success too, with this value, so a script must read the value and
    // not test for the key.
    EXPECT_NE(r.out.find("\"errorSource\":\"eNoErrorZip\""), std::string::npos);
    // The JSON gives the saved directories as full paths, while the entries inside the archive
    // start at Dossiers/.
    EXPECT_NE(r.out.find(box.DriveC("ZAV/Dossiers/Martin")), std::string::npos);
    EXPECT_NE(r.out.find(box.DriveC("ZAV/Partage")), std::string::npos);
    EXPECT_TRUE(Contains(ZipEntries(box.Path("complete.zip")), "Dossiers/Martin/Martin.gco"));
}

TEST(ZavBackup, LastYearOnlyLeavesEarlierYearsOut) {
    Sandbox box;
    ASSERT_EQ(box.Run({"backup", "--folder", "Durand", "--out", "last.zip", "--last-year-only"}).status, 0);
    const auto entries = ZipEntries(box.Path("last.zip"));
    // The highest number is the latest year: of COMPTA.0 to COMPTA.2 only the last is kept.
    // Infos.btr lies outside the year directories and is saved whatever the option says.
    EXPECT_TRUE(Contains(entries, "Dossiers/Durand/COMPTA.2/Exercice.btr"));
    EXPECT_FALSE(Contains(entries, "Dossiers/Durand/COMPTA.0/Exercice.btr"));
    EXPECT_FALSE(Contains(entries, "Dossiers/Durand/COMPTA.1/Exercice.btr"));
    EXPECT_TRUE(Contains(entries, "Dossiers/Durand/Infos.btr"));
}

TEST(ZavBackup, DestinationChecksAndZipExtension) {
    Sandbox box;
    // This also makes the directory out/ exist, which the first cases need, since a missing
    // destination directory is refused.
    WriteFile(box.Path("out/keep.txt"), "x");
    struct Case {
        std::string out;
        int status;
        // Read according to status: with 0 it is the archive path relative to the sandbox,
        // otherwise a piece of the message expected on standard error.
        std::string archiveOrMessage;
    };
    // The cases share one sandbox and run in order. The second replaces the Essai.zip made by the
    // first without a question, because Essai.rar, the path typed, does not exist. A foreign
    // extension is swapped for .zip, an upper-case .ZIP is kept, and the dot in out.2024 belongs
    // to the directory and is not taken for an extension.
    const std::vector<Case> cases = {
        {"out/Essai", 0, "out/Essai.zip"},
        {"out/Essai.rar", 0, "out/Essai.zip"},
        {"out/Autre.ZIP", 0, "out/Autre.ZIP"},
        {"out.2024/Essai", 0, "out.2024/Essai.zip"},
        {"", 1, "Vous devez saisir un fichier de destination pour la sauvegarde"},
        {"out/Es*ai.zip", 1, "Le chemin de destination du fichier Zip est invalide."},
        {"out/keep.txt", 1, "Ce fichier existe déjà. Voulez-vous le remplacer ?"},
        {"absent/Essai.zip", 1, "absent » de l'archive n'existe pas"},
        {"out/un dossier/sous/Essai", 1, box.Path("out/un dossier/sous") + " » de l'archive n'existe pas"},
        {"out/keep.txt/Essai.zip", 1, "keep.txt » de l'archive n'existe pas"},
    };
    // Only there to create the directory out.2024 before the loop reaches its case.
    WriteFile(box.Path("out.2024/.keep"), "");
    for (const Case& c : cases) {
        const Result r = box.Run({"backup", "--folder", "Martin", "--out", c.out});
        EXPECT_EQ(r.status, c.status) << c.out << r.err;
        if (c.status == 0) {
            EXPECT_EQ(LastLine(r.out), box.Path(c.archiveOrMessage)) << c.out;
            EXPECT_TRUE(Exists(box.Path(c.archiveOrMessage))) << c.out;
        } else {
            EXPECT_NE(r.err.find(c.archiveOrMessage), std::string::npos) << c.out << r.err;
        }
    }
    // The refused case must have left the existing file as it was.
    EXPECT_EQ(ReadFile(box.Path("out/keep.txt")), "x");
    // The question is asked for the path as typed: Essai exists only as Essai.zip.
    EXPECT_EQ(box.Run({"backup", "--folder", "Martin", "--out", "out/Essai"}).status, 0);
    // --yes replaces an existing file.
    const Result replaced = box.Run({"backup", "--folder", "Martin", "--out", "out/keep.txt", "--yes"});
    EXPECT_EQ(replaced.status, 0) << replaced.err;
    // The extension rule still applies after --yes: out/keep.txt is typed, out/keep.zip is
    // written.
    EXPECT_TRUE(Exists(box.Path("out/keep.zip")));
}

TEST(ZavBackup, PasswordAndCommentMakeAProtectedArchive) {
    Sandbox box;
    // The line end is not part of the password: the restore below passes the bare text through the
    // environment and must open the same archive.
    WriteFile(box.Path("pw"), "Tr3s-secret\n");
    const Result r = box.Run({"backup", "--folder", "Martin", "--out", "prot.zip", "--password-file", "pw", "--comment",
                              "Clôture de l'exercice"});
    ASSERT_EQ(r.status, 0) << r.err;
    // unzip serves as an independent reader, so the comment is checked as another program sees it.
    EXPECT_NE(Shell("unzip -z '" + box.Path("prot.zip") + "'").find("Clôture de l'exercice"), std::string::npos);
    int status = 0;
    // The output is thrown away; the exit status alone tells that the wrong password was refused.
    Shell("unzip -P wrong -t '" + box.Path("prot.zip") + "' >/dev/null 2>&1", &status);
    EXPECT_NE(status, 0);

    // A missing password and a wrong one both exit with 1 but must give different messages.
    const Result noPassword = box.Run({"inspect", "prot.zip"});
    EXPECT_EQ(noPassword.status, 1);
    EXPECT_NE(noPassword.err.find("mot de passe"), std::string::npos) << noPassword.err;
    const Result wrong = box.Run({"inspect", "prot.zip", "--json"}, {{"ZAV_PASSWORD", "faux"}});
    EXPECT_EQ(wrong.status, 1);
    EXPECT_NE(wrong.err.find("Le mot de passe saisi est incorrect."), std::string::npos) << wrong.err;

    const Result inspect = box.Run({"inspect", "prot.zip", "--password-file", "pw", "--json"});
    ASSERT_EQ(inspect.status, 0) << inspect.err;
    EXPECT_NE(inspect.out.find("\"protected\":true"), std::string::npos) << inspect.out;
    EXPECT_NE(inspect.out.find("\"content\":3"), std::string::npos);
    EXPECT_NE(inspect.out.find("\"key\":\"MARTIN ET FILS\""), std::string::npos);
    // Four backslashes in the source are two in the output, which a JSON reader turns into one:
    // Dossiers\Martin.
    EXPECT_NE(inspect.out.find("\"directory\":\"Dossiers\\\\Martin\""), std::string::npos);
    EXPECT_NE(inspect.out.find("{\"number\":1,\"name\":\"Exercice 1\"}"), std::string::npos);
    // A folder backup holds no configuration, yet the key stays, with an empty array.
    EXPECT_NE(inspect.out.find("\"configuration\":[]"), std::string::npos);

    const Result restored = box.Run({"restore", "prot.zip", "--folder", "MARTIN ET FILS", "--dest", "copie"},
                                    {{"ZAV_PASSWORD", "Tr3s-secret"}});
    ASSERT_EQ(restored.status, 0) << restored.err;
    EXPECT_EQ(ReadFile(box.Path("copie/GESCOM.1/Exercice.btr")),
              ReadFile(box.DriveC("ZAV/Dossiers/Martin/GESCOM.1/Exercice.btr")));
}

TEST(ZavBackup, PasswordWithoutTerminalNeedsFileOrEnvironment) {
    Sandbox box;
    // There is no terminal to ask on, so the command must fail before it creates the archive, and
    // not wait for an answer.
    const Result prompt = box.Run({"backup", "--folder", "Martin", "--out", "p.zip", "--password"});
    EXPECT_EQ(prompt.status, 1);
    EXPECT_FALSE(Exists(box.Path("p.zip")));
    const Result env =
        box.Run({"backup", "--folder", "Martin", "--out", "p.zip", "--password"}, {{"ZAV_PASSWORD", "depuis-env"}});
    ASSERT_EQ(env.status, 0) << env.err;
    EXPECT_EQ(box.Run({"inspect", "p.zip"}, {{"ZAV_PASSWORD", "depuis-env"}}).status, 0);
}

TEST(ZavBackup, FileHeldByAnotherProcessFailsTheBackup) {
    Sandbox box;
    // The first command creates the installation; without it there would be no Infos.btr to open
    // and lock.
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    const std::string held = box.DriveC("ZAV/Dossiers/Durand/Infos.btr");
    const int fd = open(held.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // flock is advisory: it stops only a program that asks for a lock itself. The lock belongs to
    // this open file, so it has to stay open until the backup has returned.
    ASSERT_EQ(flock(fd, LOCK_EX), 0);
    const Result r = box.Run({"backup", "--folder", "Durand", "--out", "held.zip"});
    close(fd);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Certains fichiers (" + held + ") sont en accès exclusif. Erreur 32"), std::string::npos)
        << r.err;
    EXPECT_EQ(box.Run({"log", "--folder", "Durand"}).out.find("SAV"), std::string::npos);
}

TEST(ZavBackup, CtrlCCancelsALargeBackup) {
    Sandbox box;
    ASSERT_EQ(box.Run({"folders"}).status, 0);
    // Text that deflate cannot shorten much, large enough to take seconds.
    std::string block;
    // A fixed seed gives the same data on each run; the unsigned arithmetic wraps without
    // undefined behaviour.
    unsigned state = 12345;
    for (int i = 0; i < 4 << 20; ++i) {
        state = state * 1103515245u + 12345u;
        // The upper bits are used because the low bits of such a generator repeat in short cycles.
        block += static_cast<char>('A' + (state >> 16) % 26);
    }
    // 24 files of 4 MiB make 96 MiB. Repeating the same block does not help deflate, which looks
    // back only 32 KiB.
    for (int i = 0; i < 24; ++i) WriteFile(box.DriveC("ZAV/Dossiers/Durand/Gros" + std::to_string(i) + ".btr"), block);

    const std::string out = box.Path("cancel.out"), err = box.Path("cancel.err");
    // Spawn returns while the backup is still running, which leaves the test free to send the
    // signal.
    const pid_t pid = box.Spawn({"backup", "--folder", "Durand", "--out", "big.zip"}, out, err);
    ASSERT_GT(pid, 0);
    // Wait for the first progress text: a signal sent before the program handles SIGINT would
    // simply kill it, and the exit status below would not be 3.
    EXPECT_TRUE(WaitForText(err, "Sauvegarde du fichier")) << ReadFile(err);
    kill(pid, SIGINT);
    // 3 is kept for a cancelled run, apart from 1 for a failure and 2 for bad usage.
    EXPECT_EQ(WaitFor(pid), 3) << ReadFile(err);
    EXPECT_NE(ReadFile(err).find("La création de la sauvegarde a été annulée par une action de l'utilisateur."),
              std::string::npos);
    EXPECT_EQ(box.Run({"log", "--folder", "Durand"}).out.find("SAV"), std::string::npos);
}
