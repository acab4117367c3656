// The backup destination rules on a real installation: the path rules as typed, the
// verdicts of a typed destination (with the files and links they look at), the
// proposed archives of the dialog and the wizard, and the earlier-years choice.
#include "backup/ESaveData.h"
#include "backup/ESaveDestinationRules.h"
#include "fixtures/InstallationFixture.h"
#include "fixtures/StringTable.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

namespace {

using Rules = ESaveDestinationRules;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

// The texts by id, as the rules load them. 10795 is not a verdict: it is the name the wizard gives
// to a complete backup in place of a company.
zavtest::StringTable const kStrings = {
    {10731, "Ce fichier existe déjà. Voulez-vous le remplacer ?"},
    {10732, "Vous devez saisir un fichier de destination pour la sauvegarde"},
    {10733, "Le chemin de destination du fichier Zip est invalide."},
    {10795, "Sauvegarde Complète"},
    {10894, "Le répertoire « %s » de l'archive n'existe pas : créez-le ou choisissez un autre emplacement."},
};

// The pure path rules, as typed by a user.
TEST(SaveDestinationRules, ExtensionAndAbsolutePath) {
    struct Case {
        const char* typed;
        const char* archive;
    };
    // An extension counts only after the last separator, '\' or '/', so the dot in Sauve.2024
    // stays and ".zip" is added. Just the last extension is replaced (c.d.tar gives c.d.zip), and
    // ".ZIP" is kept in the case typed.
    for (const Case& c :
         {Case{"C:\\Sauvegardes\\Essai", "C:\\Sauvegardes\\Essai.zip"},
          Case{"C:\\Sauvegardes\\Essai.ZIP", "C:\\Sauvegardes\\Essai.ZIP"},
          Case{"C:\\Sauvegardes\\Essai.rar", "C:\\Sauvegardes\\Essai.zip"},
          Case{"C:\\Sauve.2024\\Essai", "C:\\Sauve.2024\\Essai.zip"},
          Case{"C:\\Sauve.2024/Essai", "C:\\Sauve.2024/Essai.zip"}, Case{"C:\\a.b\\c.d.tar", "C:\\a.b\\c.d.zip"}})
        EXPECT_EQ(Rules::WithZipExtension(c.typed), Chaine(c.archive)) << c.typed;

    struct Valid {
        const char* path;
        bool valid;
    };
    // Both rules together decide. A drive without a separator (C:Essai.zip) and a root without a
    // drive (\Essai.zip) are refused, a network path is accepted. Forbidden characters are looked
    // for in the last part alone, so the '*' in Dos*sier goes through.
    for (const Valid& c :
         {Valid{"Essai.zip", false}, Valid{"C:Essai.zip", false}, Valid{"\\Essai.zip", false}, Valid{"C", false},
          Valid{"C:\\Sauvegardes\\Es*ai.zip", false}, Valid{"C:\\Sauvegardes\\Es\"sai.zip", false},
          Valid{"C:\\Sauvegardes\\a|b", false}, Valid{"\\\\serveur\\partage\\Essai.zip", true},
          Valid{"C:\\Sauvegardes\\Essai.zip", true}, Valid{"C:\\Dos*sier\\Essai.zip", true}})
        EXPECT_EQ(Rules::IsAbsolute(c.path) && !Rules::HasForbiddenNameCharacter(c.path), c.valid) << c.path;
}

// Gives each test an installation of its own with the message table in place. Dir and DirPosix
// name the same directory: the rules take the Windows spelling, the test's file calls the POSIX
// one.
class SaveDestination : public ::testing::Test {
protected:
    void SetUp() override {
        zavtest::InstallStringTable(kStrings);
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    }
    Chaine Dir() const { return inst.Special(21); }
    std::string DirPosix() const { return inst.SpecialPosix(21); }

    InstallationFixture inst;
};

TEST_F(SaveDestination, VerdictsOfATypedPathInTheirOrder) {
    ASSERT_TRUE(InstallationFixture::WriteFile(DirPosix() + "/Existe.zip", "ancien"));
    ASSERT_TRUE(InstallationFixture::WriteFile(DirPosix() + "/Essai.zip", "ancien"));
    // Writing the file is what makes the directory Sous, the target of the link Lien.
    ASSERT_TRUE(InstallationFixture::WriteFile(DirPosix() + "/Sous/.keep", ""));
    ASSERT_EQ(symlink((DirPosix() + "/Sous").c_str(), (DirPosix() + "/Lien").c_str()), 0);
    // No Personne is created, so this link dangles: a check that followed it would find nothing,
    // yet the name is taken.
    ASSERT_EQ(symlink((DirPosix() + "/Personne").c_str(), (DirPosix() + "/Pendant.zip").c_str()), 0);

    struct Case {
        Chaine typed;
        bool replaceAgreed;
        Rules::_eVerdict verdict;
        // The path the answer must carry: the archive when the verdict is eDestinationOk,
        // otherwise the directory, which stays empty except for eDestinationDirectoryMissing.
        Chaine archiveOrDirectory;
    };
    const Chaine dir = Dir();
    // In the last case the parent exists but is a file, which counts as a missing directory. The
    // link Lien passes as a directory and stays unresolved in the result.
    const Case cases[] = {
        {"", true, Rules::eDestinationEmpty, ""},
        {"Essai.zip", true, Rules::eDestinationInvalid, ""},
        {"C:Essai.zip", true, Rules::eDestinationInvalid, ""},
        // The name is checked before anything on disk: an existing file asks nothing.
        {dir + "\\Exi*te.zip", false, Rules::eDestinationInvalid, ""},
        {dir + "\\Existe.zip", false, Rules::eDestinationExists, ""},
        {dir + "\\Existe.zip", true, Rules::eDestinationOk, dir + "\\Existe.zip"},
        // The question is about the path as typed, before ".zip" is added.
        {dir + "\\Essai", false, Rules::eDestinationOk, dir + "\\Essai.zip"},
        // A link that points nowhere is still a name that would be replaced.
        {dir + "\\Pendant.zip", false, Rules::eDestinationExists, ""},
        // A directory of that name is no file to replace.
        {dir + "\\Sous", false, Rules::eDestinationOk, dir + "\\Sous.zip"},
        {dir + "\\Lien\\Essai.rar", false, Rules::eDestinationOk, dir + "\\Lien\\Essai.zip"},
        {dir + "\\Absent\\Essai", false, Rules::eDestinationDirectoryMissing, dir + "\\Absent"},
        {dir + "\\Existe.zip\\Essai.zip", false, Rules::eDestinationDirectoryMissing, dir + "\\Existe.zip"},
    };
    for (const Case& c : cases) {
        // replaceAgreed stands for the user's answer to the replace question: with false an
        // existing file gives eDestinationExists, with true the same path is accepted.
        const Rules::Answer answer = Rules::Check(c.typed, c.replaceAgreed);
        EXPECT_EQ(answer.verdict, c.verdict) << c.typed.Str();
        EXPECT_EQ(answer.Ok() ? answer.archive : answer.directory, c.archiveOrDirectory) << c.typed.Str();
        if (!answer.Ok()) {
            EXPECT_TRUE(answer.archive.IsEmpty()) << "a refused path gives no archive";
        }
    }
    EXPECT_FALSE(InstallationFixture::Exists(DirPosix() + "/Absent")) << "a check makes nothing";
    // One case agreed to replace this file, and it still holds its old content: Check answers and
    // replaces nothing.
    EXPECT_EQ(InstallationFixture::ReadFile(DirPosix() + "/Existe.zip"), "ancien");
}

TEST_F(SaveDestination, EachVerdictHasItsText) {
    struct Case {
        Rules::_eVerdict verdict;
        unsigned id;
        Chaine text;
    };
    // Accented texts go through FromUtf8 because these literals are UTF-8, while Chaine keeps è as
    // the single byte 0xE8, as in the wizard's proposal for a complete backup.
    const Case cases[] = {
        {Rules::eDestinationOk, 0, ""},
        {Rules::eDestinationEmpty, 10732, "Vous devez saisir un fichier de destination pour la sauvegarde"},
        {Rules::eDestinationInvalid, 10733, "Le chemin de destination du fichier Zip est invalide."},
        {Rules::eDestinationExists, 10731, Chaine::FromUtf8("Ce fichier existe déjà. Voulez-vous le remplacer ?")},
        {Rules::eDestinationDirectoryMissing, 10894,
         Chaine::FromUtf8("Le répertoire « C:\\Sauve garde » de l'archive n'existe pas : créez-le ou choisissez un "
                          "autre emplacement.")},
    };
    for (const Case& c : cases) {
        Rules::Answer answer;
        answer.verdict = c.verdict;
        // Set for each verdict, so the table also shows that just the text of
        // eDestinationDirectoryMissing makes use of it.
        answer.directory = "C:\\Sauve garde";
        EXPECT_EQ(answer.MessageId(), c.id);
        EXPECT_EQ(answer.Message(), c.text) << c.id;
    }
}

TEST_F(SaveDestination, TheDialogAndTheWizardProposeTheirOwnNames) {
    // A company name no file system takes as it is.
    const FolderInfo durand = inst.AddFolder({.company = "DURAND/FILS: <SA>"});
    const ESaveData folder("", "", "", "", durand.markerPath, ESaveData::eSaveDossier, false);
    const ESaveData complete("", "", "", "", "", ESaveData::eSaveTotale, false);
    const Chaine today = Rules::Today();
    // The date is part of each expected name. Its length is checked first, as an empty date would
    // agree with itself on both sides.
    ASSERT_EQ(today.Length(), 8u);
    const Chaine dir = Dir();
    const Chaine last = "C:\\Ailleurs\\Ancienne.zip";
    struct Case {
        Chaine proposed;
        Chaine expected;
    };
    // The company "DURAND/FILS: <SA>" loses '/', ':', '<' and '>' in the wizard's names and keeps
    // its blank. An empty last archive sends the wizard back to the default directory, and an
    // empty third argument gives the prefix "Appli".
    const Case cases[] = {
        // The dialog's name is made as it is, so the check of the start button says what is wrong.
        {Rules::ProposeDialogArchive(folder), dir + "\\Appli-DURAND/FILS: <SA>-" + today + ".zip"},
        {Rules::ProposeDialogArchive(complete), dir + "\\Zav-" + today + ".zip"},
        // The wizard's is cleaned, in the directory of the last archive made.
        {Rules::ProposeWizardArchive(folder, last, "Gestion"), "C:\\Ailleurs\\Gestion-DURANDFILS SA-" + today + ".zip"},
        {Rules::ProposeWizardArchive(folder, "", "Gestion"), dir + "\\Gestion-DURANDFILS SA-" + today + ".zip"},
        {Rules::ProposeWizardArchive(complete, last, ""),
         Chaine("C:\\Ailleurs\\Appli-Sauvegarde Compl\xE8te-") + today + ".zip"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.proposed, c.expected);
    // Join adds a '\' only where the directory does not already end with a separator of either
    // kind.
    EXPECT_EQ(Rules::Join("C:\\", "a.zip"), "C:\\a.zip");
    EXPECT_EQ(Rules::Join("C:\\B/", "a.zip"), "C:\\B/a.zip");
    EXPECT_EQ(Rules::Join("C:\\B", "a.zip"), "C:\\B\\a.zip");
}

TEST_F(SaveDestination, EarlierYearsOfEveryApplicationAndTheLastYearChoice) {
    // Years 0 to 2 in COMPTA and 0 to 1 in GESCOM: the last year is found for each application
    // apart, so COMPTA.2 and GESCOM.1 stay in while COMPTA.0, COMPTA.1 and GESCOM.0 are excluded.
    // With 2 taken as the last year of both, GESCOM.1 would be lost.
    const FolderInfo durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1, 2}});
    inst.AddOtherApplication(durand, "GESCOM", "DURAND AUTRE", {0, 1});
    const FolderInfo martin = inst.AddFolder({.directory = "Martin", .exercises = {0}});
    auto folderData = [](const FolderInfo& f) {
        return ESaveData("", "", "", "", f.markerPath, ESaveData::eSaveDossier, false);
    };

    ESaveData data = folderData(durand);
    ASSERT_TRUE(Rules::ExcludeEarlierYears(data));
    // The question is about a file below the excluded directory, not the directory itself: the
    // exclusion has to reach its content.
    for (const char* year : {"\\COMPTA.0\\", "\\COMPTA.1\\", "\\GESCOM.0\\"})
        EXPECT_TRUE(data.IsInPathExclude(durand.directory + year + "Exercice.btr")) << year;
    for (const char* year : {"\\COMPTA.2\\", "\\GESCOM.1\\"})
        EXPECT_FALSE(data.IsInPathExclude(durand.directory + year + "Exercice.btr")) << year;

    ESaveData single = folderData(martin);
    // With a single year nothing is earlier: the call answers false and adds no exclusion.
    EXPECT_FALSE(Rules::ExcludeEarlierYears(single));
    EXPECT_EQ(single.ExcludedPaths().GetSize(), 0);
    ESaveData none("", "", "", "", "", ESaveData::eSaveTotale, false);
    EXPECT_FALSE(Rules::ExcludeEarlierYears(none)) << "no folder, no directory to look in";

    // Only a folder backup asked for its last year keeps the years out.
    struct Choice {
        ESaveData::_SaveType type;
        bool lastYearOnly;
        bool kept;
    };
    for (const Choice& c : {Choice{ESaveData::eSaveDossier, true, true}, Choice{ESaveData::eSaveDossier, false, false},
                            Choice{ESaveData::eSaveTotale, true, false}}) {
        // Each choice starts from a copy of data that already holds exclusions, so an empty list
        // afterwards means that ApplyLastYearChoice removed them.
        ESaveData chosen = data;
        chosen.SetSaveType(c.type);
        Rules::ApplyLastYearChoice(chosen, c.lastYearOnly);
        EXPECT_EQ(chosen.ExcludedPaths().GetSize() > 0, c.kept) << c.type << " " << c.lastYearOnly;
    }
}

}  // namespace
