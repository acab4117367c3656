// The host libraries on Windows: an installation whose special directories are drive-letter
// paths, its folders, event logs, operation lock and temporary directories, the file
// lister's names, and the tree removal that never enters a reparse point.
#include "host/eventlog/EEventLog.h"
#include "host/folders/EDynFolders.h"
#include "host/folders/EFolder.h"
#include "host/folders/FolderOperationLock.h"
#include "host/installation/Profile.h"
#include "host/tools/TempDirectory.h"
#include "host/tools/Tools.h"
#include "host/utility/FileIterator.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "runtime/Charset.h"

#include "WindowsInstallation.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using zavtest::WindowsInstallation;
using zavtest::WindowsTempDir;
namespace fs = std::filesystem;

// The path arrives as Windows-1252 bytes and is widened before the stream sees it, so accented
// names do not depend on the process code page. Binary mode keeps "\n" as one byte. The parent
// directory must already exist, and a failed write is not reported here; it shows up only in the
// caller's later checks.
void WriteWindowsFile(const std::string& cp1252Path, const std::string& content) {
    std::ofstream(fs::path(WindowsTempDir::Wide(cp1252Path)), std::ios::binary) << content;
}

TEST(WindowsHost, AnInstallationKeepsDriveLetterPathsAndMakesItsFolders) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
    const Chaine shared = SpecialZAVPath::Get(3, 0);
    // The fixture swaps the leading "C:" of each default special directory for its temporary
    // directory, so "C:\ZAV\Partage" becomes Drive() + "\ZAV\Partage".
    EXPECT_EQ(shared, Chaine((inst.Drive() + "\\ZAV\\Partage").c_str()));
    EXPECT_EQ(shared[1], ':');
    EXPECT_TRUE(IsFileExist(shared + "\\Common\\Banques.btr"));

    Installation::NewFolder spec;
    // \xe9 is é in Windows-1252. A hex escape swallows every hex digit after it, so these literals
    // work only because "t" and the backslash are not hex digits.
    spec.directory = Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Soci\xe9t\xe9").c_str());
    spec.company = "SOCI\xc9T\xc9";
    const Chaine marker = Installation::Current()->CreateFolder(spec);
    ASSERT_FALSE(marker.IsEmpty());
    // The marker takes its name from the last part of the directory, in that spelling, and not
    // from the upper-case company name.
    EXPECT_EQ(marker, Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Soci\xe9t\xe9\\Soci\xe9t\xe9.cpt").c_str()));
    EXPECT_NE(GetFileAttributesA(marker.c_str()), INVALID_FILE_ATTRIBUTES);

    ASSERT_TRUE(Installation::Open(inst.Root()));  // read back from the settings file
    EFolder folder(marker);
    Chaine company, directory;
    EXPECT_EQ(folder.GetRaisonSociale(company), 1) << folder.GetStatus();
    EXPECT_EQ(company, "SOCI\xc9T\xc9");
    EXPECT_EQ(folder.GetFolderDirPath(directory), 1);
    EXPECT_EQ(directory, Chaine((inst.Drive() + "\\ZAV\\Dossiers\\Soci\xe9t\xe9").c_str()));
    EXPECT_TRUE(Profile::WriteString("Restauration", "Chemin", marker));
    // Reopening between the write and the read means the value has to come back from storage,
    // accents included, and not from state kept in memory.
    ASSERT_TRUE(Installation::Open(inst.Root()));
    EXPECT_EQ(Profile::GetString("Restauration", "Chemin"), marker);
}

TEST(WindowsHost, AFolderEventLogTakesEveryWriterAndRefusesWhatIsNoLog) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    Installation::NewFolder spec;
    spec.directory = "Durand";
    const Chaine marker = Installation::Current()->CreateFolder(spec);
    ASSERT_FALSE(marker.IsEmpty());
    const Chaine log = marker.GetDirectory() + "\\EventLog.btr";
    // Each EEventLog here is a temporary that is gone at the end of its statement, so the read
    // below goes through a new object.
    ASSERT_TRUE(EEventLog(log).AddEvent("SAV", "C:\\B\\save.zip", ""));
    PTableau<EEventLog::Event> events;
    ASSERT_TRUE(EEventLog(log).ReadEvents(events));
    ASSERT_EQ(events.Size(), 2u);  // the creation, then ours
    EXPECT_EQ(events[1].text1, "C:\\B\\save.zip");

    // The file exists and carries the usual extension, so the refusal has to come from its
    // content.
    WriteWindowsFile(inst.Drive() + "\\text.btr", "no database, only text\n");
    EXPECT_FALSE(EEventLog((inst.Drive() + "\\text.btr").c_str()).AddEvent("SAV", "x", ""));
    EXPECT_FALSE(EEventLog(inst.Drive().c_str()).AddEvent("SAV", "x", ""));  // a directory
}

TEST(WindowsHost, TheOperationLockIsHeldByOneAtATime) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    EXPECT_FALSE(EDynFolders::IsOneRunning());
    {
        FolderOperationLock first(false);
        ASSERT_TRUE(first.Held());
        EXPECT_TRUE(EDynFolders::IsOneRunning());
        // Taken on the same thread while the first is held: the constructor must return with
        // Held() false, since waiting would hang the test.
        FolderOperationLock second(false);
        EXPECT_FALSE(second.Held());
    }
    // Leaving the block destroyed both locks, the refused one first; the operation must now count
    // as over.
    EXPECT_FALSE(EDynFolders::IsOneRunning());
    FolderOperationLock again(false);
    EXPECT_TRUE(again.Held());
}

TEST(WindowsHost, TemporaryDirectoriesAreTheUsersAndEachWorkHasItsOwn) {
    WindowsInstallation inst;
    ASSERT_TRUE(inst.Ok());
    const Chaine temp = GetTempAppDirectory();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp.Find('/'), -1);  // a Windows path
    EXPECT_EQ(temp.Left(inst.Root().size()), Chaine(inst.Root().c_str()));
    const Chaine one = CreateTempAppSubdirectory("zavtest");
    // The same name is asked for twice on purpose: the second call must make a new directory, not
    // hand back the first.
    const Chaine two = CreateTempAppSubdirectory("zavtest");
    ASSERT_FALSE(one.IsEmpty());
    ASSERT_FALSE(two.IsEmpty());
    EXPECT_NE(one, two);
    EXPECT_EQ(one.GetDirectory(), temp);
    EXPECT_TRUE(IsDirectoryEmpty(one));
    EXPECT_TRUE(RecurseDeleteDirectory(one, true));
    EXPECT_EQ(GetFileAttributesA(one.c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(WindowsHost, TheListerReportsWhatWindows1252CannotNameAndNeverEntersAReparsePoint) {
    // The link's target lives in a separate tree, so anything reached through the link can be told
    // apart from the lister's own files.
    WindowsTempDir dir, outside;
    fs::create_directories(fs::path(WindowsTempDir::Wide(dir / "Sub")));
    WriteWindowsFile(dir / "Soci\xe9t\xe9.btr", "x");
    WriteWindowsFile(dir / "Sub\\a.txt", "x");
    // Omega has no Windows-1252 byte, so this name is joined as a wide string instead of going
    // through WriteWindowsFile.
    std::ofstream(fs::path(WindowsTempDir::Wide(dir.Path())) / L"\u03a9mega.txt") << "x";  // Greek: not in 1252
    WriteWindowsFile(outside / "secret.txt", "keep");
    // Creating the link may fail on some systems; the link checks further down then do not run.
    const bool linked = dir.MakeLinuxLink(outside.Path(), dir / "link");

    FileIterator it;
    it.SetRoot(dir.Path().c_str());
    const PTableau<Chaine> files = it.GetFiles();
    std::vector<std::string> names;
    // Cuts the root and its separator: with root "C:\T" (4 characters), Mid(5) turns
    // "C:\T\Sub\a.txt" into "Sub\a.txt".
    for (const Chaine& f : files) names.push_back(f.Mid(dir.Path().size() + 1).Str());
    // The comparison is exact, order included, so it also proves that neither the Greek name nor
    // secret.txt was listed.
    EXPECT_EQ(names, (std::vector<std::string>{"Soci\xe9t\xe9.btr", "Sub\\a.txt"}));
    bool greekReported = false, linkReported = false;
    for (const FileIterator::Error& e : it.Errors()) {
        // The bytes \xce\xa9 are omega in UTF-8, the form in which posixPath can still carry the
        // name. The |= keeps a match found on an earlier error.
        greekReported |=
            e.code == ERROR_NO_UNICODE_TRANSLATION && e.posixPath.find("\xce\xa9mega") != std::string::npos;
        linkReported |= e.path.Find("link") >= 0;
    }
    EXPECT_TRUE(greekReported);
    if (linked) {
        EXPECT_TRUE(linkReported);
        RecurseDeleteDirectory(dir.Path().c_str(), false);  // Wine cannot remove a Linux link: no verdict
        // Sub being gone shows that the removal did work through the tree, which gives the check
        // on the kept file its meaning.
        EXPECT_EQ(GetFileAttributesA((dir / "Sub").c_str()), INVALID_FILE_ATTRIBUTES);
        std::ifstream kept(fs::path(WindowsTempDir::Wide(outside / "secret.txt")));
        std::string text;
        // If the target had been deleted, the read would fail and leave text empty, so the
        // comparison would catch it.
        kept >> text;
        EXPECT_EQ(text, "keep");  // the tree removal left the link's target alone
    }
}

}  // namespace
