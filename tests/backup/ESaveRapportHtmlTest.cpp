/*
 * Checks the HTML report of a backup: which directories and companies it links to, how names are
 * encoded, and what reaches the disk. A report takes two directory lists and a flag; the first
 * list is shown when the flag is true and left out when it is false. BuildPage returns the page,
 * Generate writes it to ReportPath. Company names are not passed in but come from the folders
 * themselves, so each test adds its folders to the installation before building the report.
 */
#include "backup/ESaveRapportHtml.h"

#include "BackupTestSupport.h"
#include "fixtures/InstallationFixture.h"

#include <gtest/gtest.h>

using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

PTableau<Chaine> List(std::initializer_list<Chaine> items) {
    PTableau<Chaine> list;
    for (Chaine const& item : items) list.Add(item);
    return list;
}

std::string Link(Chaine const& directory, std::string const& text) {
    Chaine url(directory);
    url.Replace('\\', '/');
    return "<p><a href=\"file:///" + url.Str() + "\" target=\"_blank\">" + text + "</a></p>\r\n";
}

class BackupReport : public ::testing::Test {
protected:
    void SetUp() override {
        backuptest::InstallStrings();
        // A fatal failure here keeps the test body from running without an installation.
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    }
    InstallationFixture inst;
};

TEST_F(BackupReport, FolderBackupListsTheDirectoryAndItsCompany) {
    FolderInfo const durand = inst.AddFolder({.company = "X"});
    // With the flag false the first list must leave no trace: C:\Ignored does not occur in the
    // exact page expected below.
    ESaveRapportHtml report(List({"C:\\Ignored"}), List({durand.directory}), false);
    // The page declares windows-1252, so it is converted before the comparison with accented
    // literals.
    std::string const page = backuptest::Utf8(report.BuildPage());
    std::string const expected =
        "<html>\r\n<head>\r\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\r\n<title>Liste des dossiers sauvegardés</title>\r\n</head>\r\n<body>\r\n"
        "<p><b><font size=\"4\">Liste des répertoires sauvegardés (y compris les sous-répertoires) :</font></b></p>\r\n" +
        Link(durand.directory, durand.directory.Str()) +
        "<p>&nbsp;</p>\r\n<p><b><font size=\"4\">Liste des sociétés sauvegardées :</font></b></p>\r\n" +
        Link(durand.directory, "X") + "</body></html>";
    EXPECT_EQ(page, expected);
}

TEST_F(BackupReport, DirectoriesBelowOnesShownAreLeftOut) {
    FolderInfo const a = inst.AddFolder({.directory = "Durand", .company = "A"});
    FolderInfo const b = inst.AddFolder({.directory = "Durand2", .company = "B"});
    FolderInfo const c = inst.AddFolder({.directory = "C:\\Data\\C", .company = "C"});
    Chaine const shared = inst.Special(6);  // holds a and b
    // The directory of a lies under shared and loses its own link; c lies elsewhere and keeps it.
    // The company list is not reduced this way.
    ESaveRapportHtml complete(List({shared}), List({a.directory, c.directory}), true);
    std::string const page = complete.BuildPage().Str();
    EXPECT_NE(page.find(Link(shared, shared.Str())), std::string::npos);
    // The link text is part of the search, so the company link to the same directory, whose text
    // is A, cannot match here.
    EXPECT_EQ(page.find(Link(a.directory, a.directory.Str())), std::string::npos);
    EXPECT_NE(page.find(Link(c.directory, c.directory.Str())), std::string::npos);
    EXPECT_NE(page.find(Link(a.directory, "A")), std::string::npos);
    EXPECT_NE(page.find(Link(c.directory, "C")), std::string::npos);

    // Durand2 begins with Durand: only the first is shown, both companies are.
    ESaveRapportHtml folders(PTableau<Chaine>(), List({a.directory, b.directory}), false);
    std::string const second = folders.BuildPage().Str();
    EXPECT_NE(second.find(Link(a.directory, a.directory.Str())), std::string::npos);
    EXPECT_EQ(second.find(Link(b.directory, b.directory.Str())), std::string::npos);
    EXPECT_NE(second.find(Link(b.directory, "B")), std::string::npos);
}

TEST_F(BackupReport, NamesFromOutsideCannotInjectMarkup) {
    FolderInfo const evil = inst.AddFolder({.directory = "Bad#&'x", .company = "<script>x</script> & Cie"});
    ASSERT_FALSE(evil.directory.IsEmpty());
    ESaveRapportHtml report(PTableau<Chaine>(), List({evil.directory}), false);
    std::string const page = report.BuildPage().Str();
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("&lt;script&gt;x&lt;/script&gt; &amp; Cie</a>"), std::string::npos);
    // In the address a # would start a fragment and cut the path short, hence %23; & and ' become
    // %26 and %27.
    EXPECT_NE(page.find("/Bad%23%26%27x\" target"), std::string::npos);
    // The visible text follows HTML rules instead: # stays as it is, & becomes &amp; and ' becomes
    // &#39;.
    EXPECT_NE(page.find(">" + (inst.Special(6) + "\\Bad#&amp;&#39;x").Str() + "</a>"), std::string::npos);
}

TEST_F(BackupReport, GenerateWritesTheReportFile) {
    FolderInfo const durand = inst.AddFolder({.company = "PREMIER"});
    ESaveRapportHtml(PTableau<Chaine>(), List({durand.directory}), false).Generate();
    std::string const path = inst.Posix(ESaveRapportHtml::ReportPath());
    ASSERT_TRUE(ESaveRapportHtml::ReportPath().EndsWithNoCase("\\RapportSauvegarde.html"));
    std::string const first = InstallationFixture::ReadFile(path);
    EXPECT_NE(first.find(">PREMIER</a>"), std::string::npos);
    // Each closing tag is 7 characters, 14 together, so nothing may follow them in the file, not
    // even a line break.
    EXPECT_EQ(first.substr(first.size() - 14), "</body></html>");

    FolderInfo const other = inst.AddFolder({.directory = "Autre", .company = "SECOND"});
    // Generating again must replace the file rather than append to it, so the first company is
    // gone afterwards.
    ESaveRapportHtml(PTableau<Chaine>(), List({other.directory}), false).Generate();
    std::string const second = InstallationFixture::ReadFile(path);
    EXPECT_EQ(second.find("PREMIER"), std::string::npos);
    EXPECT_NE(second.find(">SECOND</a>"), std::string::npos);
}

}  // namespace
