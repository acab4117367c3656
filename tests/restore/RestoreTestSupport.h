// Helpers of the restore tests: the module's texts, a recording progress sink,
// archives built with the system's zip tools or the backup engine, an engine wrapper
// that runs a restore to its end on its worker thread, and a process that holds a
// file without sharing.
#pragma once

#include "fixtures/LockHolder.h"
#include "fixtures/RecordingSink.h"
#include "fixtures/Shell.h"
#include "restore/ERestoreEngine.h"
#include "runtime/Chaine.h"

#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace restoretest {

// Registers the texts the restore uses (copied from the module's string table).
void InstallStrings();
std::string Utf8(Chaine const& text);
// The run's journal files (ZavRestore.<token>.jnl) directly in a directory.
std::vector<std::string> JournalsIn(std::string const& posixDirectory);

// Records every call; thread-safe. Cancel() answers the confirmation with confirmCancel.
using Sink = zavtest::RecordingSink;

// Runs a shell command; its standard output, and its exit status in *status.
using zavtest::Shell;
// Writes an archive with Python's zipfile: entry name -> content (a name ending with
// '/' is a directory entry). Names are stored as given.
bool WriteZip(std::string const& posixArchive, std::vector<std::pair<std::string, std::string>> const& entries);
// Info-ZIP "zip -r" of the given paths, run from directory (password optional).
bool ZipTree(std::string const& directory, std::string const& posixArchive, std::string const& paths,
             std::string const& password = "");

// Every file below a directory (relative POSIX path -> content), to compare trees.
std::map<std::string, std::string> Snapshot(std::string const& posixDirectory);
// Relative paths of the files below a directory whose name ends with suffix.
std::vector<std::string> FilesEndingWith(std::string const& posixDirectory, std::string const& suffix);

// A child process holding a file of the installation (a Windows path) open for
// reading and writing without sharing until Release().
class LockHolder : public zavtest::LockHolder {
public:
    explicit LockHolder(Chaine const& windowsPath) : zavtest::LockHolder(Resolve(windowsPath), Access::ReadWrite) {}
};

// The outcome of one run made by RunRestore.
struct Outcome {
    int resultCode = 0;
    std::string message;
    int state = 0;
};
// Starts the engine's worker, waits for the sink's End and for the worker to return.
Outcome RunRestore(ERestoreEngine& engine, Sink& sink);

// Reads and analyses an archive with a fresh engine data: the content code and the
// analysis result.
struct Analysis {
    int content = 0;
    bool isProtected = false;
    std::string readError;
    int result = -1;
    std::string analyseError;
};
Analysis ReadAndAnalyse(ERestoreEngine& engine, Chaine const& archive, Chaine const& password = Chaine());

}  // namespace restoretest

#include "fixtures/InstallationFixture.h"

#include <gtest/gtest.h>
#include <memory>

namespace restoretest {

// A fresh installation, a sink and an engine, with archives written below special
// directory 21 from the installation's own folders ("Dossiers/<name>/..." as a
// backup lays them out).
class RestoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallStrings();
        ASSERT_TRUE(inst.Ok()) << inst.Error().Str();
        engine = std::make_unique<ERestoreEngine>(&sink, new ERestoreData);
    }
    void TearDown() override {
        if (engine) engine->WaitForThread();
    }

    // Windows path of an archive of special directory 21.
    Chaine Archive(char const* name) const { return inst.Special(21) + "\\" + name; }
    // Info-ZIP archive of the given directories below special directory 6.
    Chaine ZipFolders(char const* name, std::string const& directories, std::string const& password = "") {
        Chaine const archive = Archive(name);
        std::string dirs;
        std::istringstream list(directories);
        for (std::string d; list >> d;) dirs += " 'Dossiers/" + d + "'";
        EXPECT_TRUE(ZipTree(inst.Posix("C:\\ZAV"), inst.Posix(archive), dirs, password));
        return archive;
    }
    // Reads and analyses, then chooses the folder of the given key.
    Analysis Choose(Chaine const& archive, Chaine const& key, Chaine const& password = Chaine()) {
        Analysis const analysis = ReadAndAnalyse(*engine, archive, password);
        engine->Data()->SetFolderKey(key);
        return analysis;
    }
    ERestoreData& Data() { return *engine->Data(); }

    zavtest::InstallationFixture inst;
    Sink sink;
    std::unique_ptr<ERestoreEngine> engine;
};

}  // namespace restoretest
