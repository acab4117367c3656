/*
 * Runs the folder engine and the complete engine over prepared installations and checks which
 * paths they select, under which root and with which relative name. The folder engine starts from
 * the marker file named in the backup data, while the complete engine covers the folders and the
 * shared data and can be given a folder engine to work with. Results arrive in an ESavedFiles
 * list, which the tests index by upper-cased path to look up single entries. The folder engine
 * keeps state between runs: the roots already given, which affect later names, and the folders it
 * collected.
 */
#include "backup/ESaveFilesEngineAll.h"
#include "backup/ESaveFilesEngineFolder.h"

#include "BackupTestSupport.h"
#include "fixtures/InstallationFixture.h"
#include "host/folders/EFolder.h"
#include "host/installation/Installation.h"
#include "host/utility/SpecialZAVPath.h"

#include <gtest/gtest.h>

#include <filesystem>

using zavtest::FolderInfo;
using zavtest::FolderSpec;
using zavtest::InstallationFixture;

namespace {

// The selected entries by upper-cased absolute path.
std::map<std::string, EFileBackup> ByPath(ESavedFiles const& files) {
    // ESavedFiles refuses paths that differ only in case, so upper-casing the keys does not make
    // one entry overwrite another.
    std::map<std::string, EFileBackup> map;
    for (EFileBackup const& entry : files.FilesList()) map[Chaine(entry.PathAbs()).MakeUpper().Str()] = entry;
    return map;
}

// The result points into the map, so it is valid only as long as the map is. Calls on a temporary
// ByPath(...) must use it within the same expression. It is null when the path was not selected.
EFileBackup const* Find(std::map<std::string, EFileBackup> const& map, Chaine const& path) {
    auto const found = map.find(Chaine(path).MakeUpper().Str());
    return found == map.end() ? nullptr : &found->second;
}

// The fixture lists its files with forward slashes, whereas entries use backslashes; this makes
// the two comparable.
Chaine Backslashes(std::string const& relative) {
    Chaine text(relative);
    text.ReplaceSlashes();
    return text;
}

// The folder is identified by its marker file and not by its directory; the engine takes the
// directory from that path.
ESaveData FolderBackup(FolderInfo const& folder) {
    return ESaveData("C:\\B\\save.zip", "", "", "", folder.markerPath, ESaveData::eSaveDossier, false);
}

class BackupSelection : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(inst.Ok()) << inst.Error().Str(); }
    InstallationFixture inst;
};

TEST_F(BackupSelection, FolderRunSelectsTheFolderUnderItsRoot) {
    FolderInfo const durand = inst.AddFolder({});
    ESaveData data = FolderBackup(durand);
    ESavedFiles files;
    ESaveFilesEngineFolder engine;
    ASSERT_TRUE(engine.Run(data, files));

    auto const map = ByPath(files);
    EFileBackup const* top = Find(map, durand.directory);
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->Root(), "Dossiers\\Durand");
    // The folder's own entry is the root itself, so its relative name is empty. Entries below it
    // are relative to the folder's directory.
    EXPECT_TRUE(top->PathRel().IsEmpty());
    // Without this check an empty file list would let the loop below pass without testing
    // anything.
    ASSERT_FALSE(durand.files.empty());
    for (std::string const& file : durand.files) {
        EFileBackup const* entry = Find(map, durand.directory + "\\" + Backslashes(file));
        ASSERT_NE(entry, nullptr) << file;
        EXPECT_EQ(entry->Root(), "Dossiers\\Durand");
        EXPECT_EQ(entry->PathRel(), Backslashes(file));
    }
    ASSERT_EQ(engine.Folders().GetSize(), 1);
    EXPECT_TRUE(engine.Folders()[0].GetIniPath().EqualsNoCase(durand.markerPath));

    // The engine remembers the roots it gave until told to forget them.
    ESavedFiles again;
    engine.Run(data, again);
    // Durand was given out in the first run and is still remembered, so the same folder now
    // becomes Durand2. After FreeListPathExtracted the plain name is available again.
    EXPECT_EQ(Find(ByPath(again), durand.directory)->Root(), "Dossiers\\Durand2");
    engine.FreeListPathExtracted();
    ESavedFiles fresh;
    engine.Run(data, fresh);
    EXPECT_EQ(Find(ByPath(fresh), durand.directory)->Root(), "Dossiers\\Durand");
}

TEST_F(BackupSelection, RefusedWithoutFolderPath) {
    ESaveData data("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveDossier, false);
    ESavedFiles files;
    ESaveFilesEngineFolder folder;
    ESaveFilesEngineAll all;
    // A folder backup with an empty marker path gives the engines nothing to start from. Both
    // return false and leave the list empty.
    EXPECT_FALSE(folder.Run(data, files));
    EXPECT_FALSE(all.Run(data, files));
    EXPECT_TRUE(files.FilesList().IsEmpty());
}

TEST_F(BackupSelection, CompleteRunNumbersRootsOfSameNamedFolders) {
    FolderInfo const a = inst.AddFolder({.directory = "Durand"});
    FolderInfo const b = inst.AddFolder({.directory = "Sub\\Durand"});
    FolderInfo const c = inst.AddFolder({.directory = "Sub2\\Durand"});
    ESaveData data("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, false);
    ESavedFiles files;
    ESaveFilesEngineFolder folderEngine;
    ESaveFilesEngineAll all;
    ASSERT_TRUE(all.Run(data, &folderEngine, files));

    auto const map = ByPath(files);
    EXPECT_EQ(Find(map, a.directory + "\\Infos.btr")->Root(), "Dossiers\\Durand");
    EXPECT_EQ(Find(map, b.directory + "\\Infos.btr")->Root(), "Dossiers\\Durand2");
    // The number is added to the last name tried, not to the original one. The third folder finds
    // Durand taken, then Durand2 taken, and gets 3 appended to that: Durand23, not Durand3.
    EXPECT_EQ(Find(map, c.directory + "\\Infos.btr")->Root(), "Dossiers\\Durand23");
    EXPECT_EQ(folderEngine.Folders().GetSize(), 3);

    // The shared data directory keeps its own relative names, with no root.
    Chaine const shared = inst.Special(3);
    int sharedEntries = 0;
    for (EFileBackup const& entry : files.FilesList()) {
        // The trailing backslash leaves out the shared directory's own entry as well as neighbours
        // whose names merely begin the same way.
        if (!entry.PathAbs().StartsWithNoCase(shared + "\\")) continue;
        ++sharedEntries;
        EXPECT_TRUE(entry.Root().IsEmpty()) << entry.PathAbs().Str();
        // Skipping the directory's length plus one also drops the separator, so Config\app.ini has
        // no leading backslash.
        EXPECT_EQ(entry.PathRel(), entry.PathAbs().Mid(shared.Length() + 1));
    }
    EXPECT_GT(sharedEntries, 0);
    EXPECT_NE(Find(map, shared + "\\Config"), nullptr);
    EXPECT_NE(Find(map, shared + "\\Common"), nullptr);

    // A complete run leaves the folder engine as it found it.
    ESavedFiles next;
    ESaveData one = FolderBackup(a);
    folderEngine.Run(one, next);
    // Had the three roots of the complete run been kept, this folder would have received a
    // numbered name.
    EXPECT_EQ(Find(ByPath(next), a.directory)->Root(), "Dossiers\\Durand");
}

TEST_F(BackupSelection, AnotherApplicationsFolderIsLeftOutOfAFolderBackup) {
    FolderInfo const durand = inst.AddFolder({});
    // Puts a second application's marker and its GESCOM.0 year directory into the same directory
    // as Durand's, so the directory alone cannot tell the two apart.
    FolderInfo const other = inst.AddOtherApplication(durand, "GESCOM");
    ESaveData data = FolderBackup(durand);
    ESavedFiles files;
    ESaveFilesEngineFolder engine;
    ASSERT_TRUE(engine.Run(data, files));

    auto const map = ByPath(files);
    EXPECT_EQ(Find(map, other.markerPath), nullptr);
    // A negative result means not found, so no selected path may contain a directory or file whose
    // name starts with GESCOM and a dot.
    for (EFileBackup const& entry : files.FilesList())
        EXPECT_LT(entry.PathAbs().FindNoCase("\\GESCOM."), 0) << entry.PathAbs().Str();
    EXPECT_NE(Find(map, durand.markerPath), nullptr);
    EXPECT_NE(Find(map, durand.directory + "\\COMPTA.0"), nullptr);
    ASSERT_EQ(engine.Folders().GetSize(), 1);

    // A complete backup keeps both and collects both folders.
    ESaveData all("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, false);
    ESavedFiles everything;
    ESaveFilesEngineFolder folderEngine;
    ASSERT_TRUE(ESaveFilesEngineAll().Run(all, &folderEngine, everything));
    auto const complete = ByPath(everything);
    EXPECT_NE(Find(complete, other.markerPath), nullptr);
    EXPECT_NE(Find(complete, durand.directory + "\\GESCOM.0"), nullptr);
    // Two folders are collected although both markers sit in one directory, so folders are counted
    // by marker.
    EXPECT_EQ(folderEngine.Folders().GetSize(), 2);
}

TEST_F(BackupSelection, AHeldDescriptionFileIsPassedOverButItsDirectorySaved) {
    FolderInfo const durand = inst.AddFolder({});
    backuptest::LockHolder holder(durand.markerPosix);
    ASSERT_TRUE(holder.Held());
    ESaveData data = FolderBackup(durand);
    ESavedFiles files;
    ESaveFilesEngineFolder engine;
    ASSERT_TRUE(engine.Run(data, files));
    // The marker cannot be read while it is held, so no folder is collected. The run still
    // succeeds and walks the directory, since that needs only the marker's path.
    EXPECT_EQ(engine.Folders().GetSize(), 0);
    EXPECT_NE(Find(ByPath(files), durand.directory + "\\Infos.btr"), nullptr);
}

// A link in the folder's directory to a file outside shaped like a marker (another
// copy of this folder's, or another application's) is never read as one: it neither
// adds a folder nor leaves out that application's years.
TEST_F(BackupSelection, ALinkShapedLikeAMarkerIsNotReadAsOne) {
    FolderInfo const durand = inst.AddFolder({});
    std::string const outside = InstallationFixture::MakeTempDir("zavmarker");
    std::filesystem::copy_file(durand.markerPosix, outside + "/Copie.cpt");
    std::string marker = InstallationFixture::ReadFile(durand.markerPosix);
    std::size_t const software = marker.find("Logiciel=");
    ASSERT_NE(software, std::string::npos);
    // Replaces the whole Logiciel= line up to its line feed, so the copied marker is otherwise
    // intact but names another application.
    marker.replace(software, marker.find('\n', software) - software, "Logiciel=GESCOM");
    InstallationFixture::WriteFile(outside + "/Autre.gco", marker);
    // This file is what would disappear: if Autre.gco were read as a marker, the GESCOM years
    // would be taken for another application's and left out.
    InstallationFixture::WriteFile(durand.directoryPosix + "/GESCOM.0/Ventes.btr", "v");
    std::filesystem::create_symlink(outside + "/Copie.cpt", durand.directoryPosix + "/Copie.cpt");
    std::filesystem::create_symlink(outside + "/Autre.gco", durand.directoryPosix + "/Autre.gco");

    ESaveData data = FolderBackup(durand);
    ESavedFiles files;
    ESaveFilesEngineFolder engine;
    ASSERT_TRUE(engine.Run(data, files));
    // Reading Copie.cpt as a marker would make this 2.
    EXPECT_EQ(engine.Folders().GetSize(), 1);
    EXPECT_NE(Find(ByPath(files), durand.directory + "\\GESCOM.0\\Ventes.btr"), nullptr);
    // The directory was created apart from the installation, so the test removes it itself, once
    // the links into it are no longer needed.
    InstallationFixture::RemoveTree(outside);
}

TEST_F(BackupSelection, EmptyDirectoriesAreNotAddedNestedOnesAre) {
    FolderInfo const durand = inst.AddFolder({});
    std::filesystem::create_directories(durand.directoryPosix + "/Vide");
    std::filesystem::create_directories(durand.directoryPosix + "/Parent/Child");
    ESaveData data = FolderBackup(durand);
    // The exclusion is a piece of path, with its separators, that occurs in ...\Excluded\x.btr. It
    // has to be added before the run, because the selection is made there.
    data.AddPathToExclude("\\Excluded\\");
    InstallationFixture::WriteFile(durand.directoryPosix + "/Excluded/x.btr", "x");
    ESavedFiles files;
    ASSERT_TRUE(ESaveFilesEngineFolder().Run(data, files));
    auto const map = ByPath(files);
    // The folder's walk lists an empty subdirectory as any other directory; an
    // enumeration root that yields nothing is what is not added.
    EXPECT_NE(Find(map, durand.directory + "\\Parent"), nullptr);
    EXPECT_NE(Find(map, durand.directory + "\\Parent\\Child"), nullptr);
    EXPECT_EQ(Find(map, durand.directory + "\\Excluded\\x.btr"), nullptr);

    ESavedFiles none;
    ESaveFilesEngineFolder engine;
    FolderInfo empty;
    // The test never creates x.cpt. Only its directory matters here: the empty Vide becomes the
    // starting point, yields nothing and so is not added itself, yet the run returns true.
    empty.markerPath = durand.directory + "\\Vide\\x.cpt";
    ESaveData emptyData = FolderBackup(empty);
    ASSERT_TRUE(engine.Run(emptyData, none));
    EXPECT_TRUE(none.FilesList().IsEmpty());
}

TEST_F(BackupSelection, EarlierYearsExcludedByTheConfiguration) {
    FolderInfo const durand = inst.AddFolder({.exercises = {0, 1, 2}});
    ESaveData data = FolderBackup(durand);
    EFolder folder(durand.markerPath);
    // Adds the paths of earlier years to the exclusions in data. Of the years 0, 1 and 2, only 2
    // is left to be saved.
    ASSERT_TRUE(data.MakePathExoExclude(folder, "COMPTA"));
    ESavedFiles files;
    ASSERT_TRUE(ESaveFilesEngineFolder().Run(data, files));
    bool lastYearSaved = false;
    for (EFileBackup const& entry : files.FilesList()) {
        // The closing backslash limits the check to what lies inside the year's directory and
        // keeps COMPTA.0 from matching a longer name that starts the same way.
        EXPECT_LT(entry.PathAbs().FindNoCase("\\COMPTA.0\\"), 0) << entry.PathAbs().Str();
        EXPECT_LT(entry.PathAbs().FindNoCase("\\COMPTA.1\\"), 0) << entry.PathAbs().Str();
        if (entry.PathAbs().FindNoCase("\\COMPTA.2\\") >= 0) lastYearSaved = true;
    }
    // The loop's checks would also pass on an empty selection, so the last year must have been
    // seen at least once.
    EXPECT_TRUE(lastYearSaved);
}

TEST(BackupSelectionLegacy, LegacyDirectoriesAndCommonFiles) {
    InstallationFixture inst;
    ASSERT_TRUE(inst.Ok());
    inst.AddLegacyDirectories();
    ESaveData data("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, false);
    ESavedFiles files;
    ASSERT_TRUE(ESaveFilesEngineAll().Run(data, files));
    Chaine const legacyFolders = SpecialZAVPath::Get(1);
    Chaine const legacyCommon = SpecialZAVPath::Get(2);
    ASSERT_FALSE(legacyFolders.IsEmpty());
    ASSERT_FALSE(legacyCommon.IsEmpty());
    Chaine const shared = inst.Special(3);
    // The models directory relative to the shared data, without the separator. Legacy common files
    // are expected under this name as their root, so they land among the current models.
    Chaine const models = inst.Special(10).Mid(shared.Length() + 1);
    int legacy = 0, common = 0;
    for (EFileBackup const& entry : files.FilesList()) {
        if (entry.PathAbs().StartsWithNoCase(legacyFolders + "\\")) {
            ++legacy;
            EXPECT_EQ(entry.Root(), "Dossiers");
        }
        if (entry.PathAbs().StartsWithNoCase(legacyCommon + "\\")) {
            ++common;
            EXPECT_EQ(entry.Root(), models);
            // From the legacy common directory only files ending in .ewg are taken, whatever their
            // case.
            EXPECT_TRUE(entry.PathAbs().EndsWithNoCase(".ewg")) << entry.PathAbs().Str();
        }
    }
    // Both counters make sure that the checks inside the loop ran for each kind of file.
    EXPECT_GT(legacy, 0);
    EXPECT_GT(common, 0);
}

TEST(BackupSelectionLegacy, NoCommonFilesWhenModelsAreOutsideTheSharedData) {
    Installation::Layout layout = Installation::Layout::Default();
    // The layout has to be changed before the fixture is built from it. With the models outside
    // the shared data, there is no path relative to that data to serve as a root, and the legacy
    // common files are not selected.
    layout.specialDirs[10] = "C:\\Ailleurs\\Modeles";
    InstallationFixture inst(layout);
    ASSERT_TRUE(inst.Ok());
    inst.AddLegacyDirectories();
    ESaveData data("C:\\B\\save.zip", "", "", "", "", ESaveData::eSaveTotale, false);
    ESavedFiles files;
    ASSERT_TRUE(ESaveFilesEngineAll().Run(data, files));
    Chaine const legacyCommon = SpecialZAVPath::Get(2);
    for (EFileBackup const& entry : files.FilesList())
        EXPECT_FALSE(entry.PathAbs().StartsWithNoCase(legacyCommon + "\\")) << entry.PathAbs().Str();
}

}  // namespace
