// The component driven by a host program: a backup through ESaveEngine and a restore of
// it through ERestoreEngine, both reporting to a sink whose virtual table the host
// writes slot by slot, so that every call the libraries make is seen by slot number;
// the application interface reached through the host's application object.
#include "HostEngineRuns.h"

#include "backup/ESaveData.h"
#include "backup/ESaveEngine.h"
#include "backup/ESaveFilesEngineFolder.h"
#include "backup/ESavedFiles.h"
#include "classlib/core/CWinApp.h"
#include "fixtures/InstallationFixture.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreApp.h"
#include "restore/ERestoreData.h"
#include "restore/ERestoreEngine.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

using hostprogram::HostBackup;
using hostprogram::SlotOf;
using hostprogram::WaitForEnd;
using zavtest::FolderInfo;
using zavtest::InstallationFixture;

namespace {

// One call the component made on a sink: the slot it went through and its argument.
struct SlotCall {
    explicit SlotCall(int slot, int value = 0, std::string text = std::string())
        : slot(slot), value(value), text(std::move(text)) {}
    int slot;
    int value;
    std::string text;
};

class SlotLog {
public:
    void Add(SlotCall call) {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back(std::move(call));
        changed_.notify_all();
    }
    std::vector<SlotCall> Calls() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }
    bool WaitForSlot(int slot, int seconds) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(seconds), [&] {
            for (SlotCall const& call : calls_)
                if (call.slot == slot) return true;
            return false;
        });
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<SlotCall> calls_;
};

// The only derived class whose type the hand-made table names, so that checks of the
// dynamic type (the sanitizer's) see a sink deriving from IProgress at offset 0.
class TypedSink : public IProgress {
public:
    void Reset() override {}
    bool WantCancel() override { return false; }
    void Cancel() override {}
    void SetMaxValue(int const&) override {}
    void SetMinValue(int const&) override {}
    void SetCurrentPercentage(int const&) override {}
    void SetCurrentStatusMessage(Chaine const&) override {}
    void Start() override {}
    void End() override {}
};

// A sink laid out as the Itanium C++ ABI lays out an object: a pointer to its table of
// nine functions, preceded by the offset to the top and the type information. Slot i
// of the table records i, whatever the header declares.
struct SlotSink {
    void const* const* table;
    SlotLog* log;
};

SlotLog& LogOf(void* self) { return *static_cast<SlotSink*>(self)->log; }

void Slot0(void* self) { LogOf(self).Add(SlotCall(0)); }
bool Slot1(void* self) {
    LogOf(self).Add(SlotCall(1));
    return false;
}
void Slot2(void* self) { LogOf(self).Add(SlotCall(2)); }
void Slot3(void* self, int const& value) { LogOf(self).Add(SlotCall(3, value)); }
void Slot4(void* self, int const& value) { LogOf(self).Add(SlotCall(4, value)); }
void Slot5(void* self, int const& value) { LogOf(self).Add(SlotCall(5, value)); }
void Slot6(void* self, Chaine const& text) { LogOf(self).Add(SlotCall(6, 0, text.Str())); }
void Slot7(void* self) { LogOf(self).Add(SlotCall(7)); }
void Slot8(void* self) { LogOf(self).Add(SlotCall(8)); }

template <typename F>
void const* Entry(F* function) {
    return reinterpret_cast<void const*>(function);
}

void const* const kSlotTable[] = {
    nullptr,  // offset to the top
    &typeid(TypedSink),
    Entry(&Slot0),
    Entry(&Slot1),
    Entry(&Slot2),
    Entry(&Slot3),
    Entry(&Slot4),
    Entry(&Slot5),
    Entry(&Slot6),
    Entry(&Slot7),
    Entry(&Slot8),
};

IProgress* AsProgress(SlotSink& sink) {
    sink.table = kSlotTable + 2;
    return reinterpret_cast<IProgress*>(&sink);
}

// Reaches the selection engine's protected rule, as an engine of the host's would.
struct HostSelection : ESaveFilesEngineFolder {
    static long IsFileOKSlot() { return SlotOf(&HostSelection::IsFileOK); }
};

TEST(HostHeaders, ProgressAndApplicationSlotsAreThePublishedOrder) {
    std::vector<long> const progress = {
        SlotOf(&IProgress::Reset),
        SlotOf(&IProgress::WantCancel),
        SlotOf(&IProgress::Cancel),
        SlotOf(&IProgress::SetMaxValue),
        SlotOf(&IProgress::SetMinValue),
        SlotOf(&IProgress::SetCurrentPercentage),
        SlotOf(&IProgress::SetCurrentStatusMessage),
        SlotOf(&IProgress::Start),
        SlotOf(&IProgress::End),
    };
    EXPECT_EQ(progress, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(SlotOf(&ZAVSaveRestoreApp::ReleaseOpenData), 0);
    // The selection engine's first two slots, the destructor after them.
    EXPECT_EQ(SlotOf(&ESaveFilesEngine::Run), 0);
    EXPECT_EQ(SlotOf(&ESaveFilesEngineFolder::Run), 0);
    EXPECT_EQ(HostSelection::IsFileOKSlot(), 1);
    // No data: each interface is its table pointer alone.
    EXPECT_EQ(sizeof(IProgress), sizeof(void*));
    EXPECT_EQ(sizeof(ZAVSaveRestoreApp), sizeof(void*));
}

// What a host can bind to by name in the component it links: its interface, never the
// private members of the exported classes.
TEST(HostSymbols, PublicMembersAreExportedAndPrivateOnesAreNot) {
    struct Symbol {
        const char* mangled;
        bool exported;
    };
    const Symbol symbols[] = {
        {"_Z19ReleaseHostOpenDatav", true},
        {"_ZN11ESaveEngine5StartERK9ESaveDataR11ESavedFilesP16ESaveFilesEngineP9IProgress", true},
        {"_ZN14ERestoreEngine5StartEv", true},
        {"_ZTI14EWizardRestore", true},
        {"_ZTV16ESaveFilesEngine", true},
        {"_ZN11ESaveEngine11SelectFilesEv", false},
        {"_ZN11ESavedFiles9CloseHeldEv", false},
        {"_ZN14ERestoreEngine11PlanRestoreERK6ChainebRS0_", false},
        {"_ZN8CDlgSave17DeleteOwnProgressEv", false},
    };
    for (const Symbol& symbol : symbols)
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol.mangled) != nullptr, symbol.exported) << symbol.mangled;
}

// A host's application: the class library's application class and the component's
// interface, as the host application derives them.
class HostApp : public CWinApp, public ZAVSaveRestoreApp {
public:
    void ReleaseOpenData() override { ++releases; }
    int releases = 0;
};

TEST(HostApplication, TheComponentReachesReleaseOpenDataThroughTheFirstSlot) {
    {
        CWinApp plain;  // a host without the interface: nothing is asked
        EXPECT_FALSE(ReleaseHostOpenData());
    }
    HostApp app;
    EXPECT_TRUE(ReleaseHostOpenData());
    EXPECT_EQ(app.releases, 1);
    // Slot 0 of the interface's table, called as the component's compiler calls it.
    ZAVSaveRestoreApp* asInterface = &app;
    auto const table = *reinterpret_cast<void (*const* const*)(void*)>(asInterface);
    table[0](asInterface);
    EXPECT_EQ(app.releases, 2);
}

std::vector<int> Slots(std::vector<SlotCall> const& calls) {
    std::vector<int> slots;
    for (SlotCall const& call : calls) slots.push_back(call.slot);
    return slots;
}

bool HasText(std::vector<SlotCall> const& calls, std::string const& text) {
    for (SlotCall const& call : calls)
        if (call.slot == 6 && call.text == text) return true;
    return false;
}

class HostEngines : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(inst.Ok()) << inst.Error().Str(); }
    InstallationFixture inst;
};

TEST_F(HostEngines, BackupThenRestoreReportThroughThePublishedSlots) {
    FolderInfo const durand = inst.AddFolder({.directory = "Durand", .exercises = {0, 1}});
    ASSERT_TRUE(InstallationFixture::WriteFile(durand.directoryPosix + "/Notes.txt", "notes du dossier"));
    Chaine const archive = inst.Special(21) + "\\hote.zip";

    // The backup, as a host runs it.
    SlotLog backupLog;
    SlotSink backupSink{nullptr, &backupLog};
    HostBackup run(durand.markerPath, archive, "", AsProgress(backupSink));
    ESaveEngine& backup = run.engine;
    ASSERT_TRUE(run.Start());
    ASSERT_TRUE(WaitForEnd(backup));
    ASSERT_EQ(backup.GetThreadState(), ESaveEngine::eThreadSucceeded) << backup.LastErrorMsg().Str();
    EXPECT_EQ(backup.ErrorSource(), ESaveEngine::eNoErrorZip);
    ASSERT_TRUE(InstallationFixture::Exists(inst.Posix(archive)));

    // Cancel may be asked at any time (slot 1); the other calls keep their order.
    std::vector<SlotCall> saved = backupLog.Calls();
    std::size_t const asked = saved.size();
    std::erase_if(saved, [](SlotCall const& call) { return call.slot == 1; });
    EXPECT_LT(saved.size(), asked) << "cancel never asked through slot 1";
    std::vector<int> const savedSlots = Slots(saved);
    ASSERT_GE(saved.size(), 3u);
    // Once the files are locked: the range 0 to 100, then the indicator back to 0.
    EXPECT_EQ(std::vector<int>(savedSlots.begin(), savedSlots.begin() + 3), (std::vector<int>{4, 3, 0}));
    EXPECT_EQ(saved[0].value, 0);
    EXPECT_EQ(saved[1].value, 100);
    EXPECT_TRUE(HasText(saved, "Finalisation...")) << "no closing message through slot 6";
    int lastPercent = -1;
    for (SlotCall const& call : saved) {
        EXPECT_LE(call.slot, 6) << "the backup side never starts or ends the display";
        if (call.slot == 5) lastPercent = call.value;
    }
    EXPECT_EQ(lastPercent, 100);

    // The restore of that archive into a new directory, through the restore engine.
    SlotLog restoreLog;
    SlotSink restoreSink{nullptr, &restoreLog};
    ERestoreEngine restore(AsProgress(restoreSink), new ERestoreData);
    restore.Data()->SetArchivePath(archive);
    bool isProtected = true;
    Chaine error;
    ASSERT_GT(restore.ReadArchive(isProtected, error), 1) << error.Str();
    EXPECT_FALSE(isProtected);
    ASSERT_EQ(restore.AnalyseArchive(error), 1) << error.Str();
    Chaine const copy = inst.Special(6) + "\\Copie";
    restore.Data()->SetFolderKey("DURAND");
    restore.Data()->SetDestinationPath(copy);
    restore.Data()->SetExercice(-1);
    ASSERT_TRUE(restore.Start());
    ASSERT_TRUE(restoreLog.WaitForSlot(8, 120));
    restore.WaitForThread();
    ASSERT_EQ(restore.ResultCode(), ERestoreEngine::eResultSuccess) << restore.ResultMessage().Str();

    EXPECT_EQ(InstallationFixture::ReadFile(inst.Posix(copy) + "/Notes.txt"), "notes du dossier");
    for (std::string const& file : durand.files) {
        if (file == "EventLog.btr" || file == "Durand.cpt") continue;  // stamped by the runs
        EXPECT_EQ(InstallationFixture::ReadFile(inst.Posix(copy) + "/" + file),
                  InstallationFixture::ReadFile(durand.directoryPosix + "/" + file))
            << file;
    }

    std::vector<SlotCall> const restored = restoreLog.Calls();
    std::vector<int> const restoredSlots = Slots(restored);
    ASSERT_GE(restored.size(), 4u);
    EXPECT_EQ(std::vector<int>(restoredSlots.begin(), restoredSlots.begin() + 3), (std::vector<int>{4, 3, 7}));
    EXPECT_EQ(restored[0].value, 0);
    EXPECT_EQ(restored[1].value, 100);
    EXPECT_EQ(restoredSlots.back(), 8);
    EXPECT_EQ(std::count(restoredSlots.begin(), restoredSlots.end(), 8), 1);
    EXPECT_EQ(std::count(restoredSlots.begin(), restoredSlots.end(), 2), 0) << "nobody asked to cancel";
    EXPECT_TRUE(HasText(restored, "Finalisation..."));
}

}  // namespace
