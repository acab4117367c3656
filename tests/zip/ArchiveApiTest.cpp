// The ZIP library's typed interface on real files: an archive built (Add, Finish, Commit)
// and read back entry by entry through its checked table, on several threads; archives
// that lie about themselves; a cancelled build and a cancelled read; a full disk.
#include "zip/ArchiveBuilder.h"
#include "zip/EntryTable.h"
#include "zip/HeldFile.h"

#include "platform/ArchiveFiles.h"

#include "ZipLibraryFixtures.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace {

using namespace ziplib;

constexpr std::time_t kTime = 1700000000;  // 2023-11-14

class CollectingSink : public EntrySink {
public:
    bool Write(const unsigned char* data, std::size_t length) override {
        bytes.append(reinterpret_cast<const char*>(data), length);
        if (failWith != 0) error = failWith;
        return failWith == 0;
    }
    bool Progress(std::uint64_t) override { return ++progressCalls <= cancelAfter; }
    std::string bytes;
    int failWith = 0;
    int progressCalls = 0;
    int cancelAfter = 1 << 30;
};

class CancellingProgress : public ArchiveBuilder::Progress {
public:
    bool Advanced(std::size_t, std::uint64_t, std::uint64_t) override { return ++calls < cancelAt; }
    void Skipped(std::size_t entry) override { skipped.push_back(entry); }
    int calls = 0;
    int cancelAt = 1 << 30;
    std::vector<std::size_t> skipped;
};

struct Source {
    std::string name;
    std::string content;
};

class ArchiveApi : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.Ok()); }
    std::string Path(const std::string& relative) const { return dir_.Path(relative); }

    // Writes the sources as files and lists them, odd ones held by the caller, even ones
    // opened by the builder; answers the builder's result.
    ZipResult Build(const std::string& archive, const std::vector<Source>& sources, ArchiveBuilder::Options options,
                    bool commit = true) {
        std::vector<std::string> paths;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            paths.push_back(Path("src" + std::to_string(i)));
            WriteAll(paths.back(), sources[i].content);
            std::error_code ec;
            fs::last_write_time(paths.back(),
                                std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(kTime)), ec);
            EXPECT_FALSE(ec) << paths.back();
        }
        ArchiveBuilder builder(archive, options, [&paths](std::size_t entry) { return OpenHeldFile(paths[entry]); });
        std::vector<int> held;
        for (std::size_t i = 0; i < sources.size(); ++i) {
            const int fd = i % 2 == 1 ? OpenHeldFile(paths[i]) : -1;
            if (fd >= 0) held.push_back(fd);
            builder.Add(sources[i].name, fd, sources[i].content.size(), kTime);
        }
        builder.AddDirectory("dossier/", kTime);
        ZipResult result = builder.Finish();
        if (result == ZipResult::eOk) {
            EXPECT_TRUE(fs::exists(builder.TemporaryPath()));
            EXPECT_NE(builder.TemporaryPath(), archive);
            if (commit) result = builder.Commit();
        }
        for (const int fd : held) CloseDescriptor(fd);
        return result;
    }

    ScratchDir dir_;
};

// Every entry of an archive the builder wrote, read back on four threads at once.
TEST_F(ArchiveApi, BuiltArchivesReadBackWholeOnEveryThread) {
    const std::vector<Source> sources = {
        {"a.txt", "alpha"},
        {"Durand/grand.btr", WordData(2'500'000, 1)},  // several chunks of the deflater
        {"vide.dat", ""},
        {"Durand/\xc3\xa9t\xc3\xa9.txt", WordData(70'000, 2)},
        {"a.txt", "the second of that name is passed over"},
    };
    struct Case {
        const char* what;
        int level;
        const char* password;
    };
    for (const Case c :
         {Case{"stored", 0, ""}, Case{"deflated", 9, ""}, Case{"fast", 1, ""}, Case{"encrypted", 9, "s\xc3\xa9same"}}) {
        SCOPED_TRACE(c.what);
        const std::string archive = Path(std::string(c.what) + ".zip");
        ArchiveBuilder::Options options;
        options.level = c.level;
        options.password = c.password;
        options.comment = "note";
        ASSERT_EQ(Build(archive, sources, options), ZipResult::eOk);

        EntryTable table;
        ASSERT_EQ(table.Open(archive), ZipResult::eOk);
        EXPECT_TRUE(table.Sound());
        EXPECT_EQ(table.Comment(), "note");
        ASSERT_EQ(table.Count(), 5u);  // four files (one name twice) and the directory
        EXPECT_TRUE(table.IsDirectory(4));
        EXPECT_EQ(table.Name(3), sources[3].name);
        bool lossless = false;
        EXPECT_EQ(table.DecodedName(3, lossless), Chaine("Durand/\xe9t\xe9.txt"));
        EXPECT_TRUE(lossless);
        EXPECT_LE(std::abs(static_cast<long long>(table.Modified(0) - kTime)), 2);
        if (*c.password != '\0') {
            EXPECT_TRUE(table.At(0).Encrypted());
            EXPECT_EQ(table.CheckPassword(0), ZipResult::eNoPassword);
            CollectingSink none;
            EXPECT_EQ(table.Read(0, none), ZipResult::eNoPassword);
            table.UsePasswords({"faux"});
            EXPECT_EQ(table.CheckPassword(0), ZipResult::eWrongPassword);
            table.UsePasswords({"faux", c.password});
            EXPECT_EQ(table.CheckPassword(0), ZipResult::eOk);
        }
        std::vector<CollectingSink> sinks(4);
        std::vector<ZipResult> results(4, ZipResult::eBadArchive);
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < 4; ++i) {
            ASSERT_TRUE(table.ReadsInParallel(i));
            threads.emplace_back([&, i] { results[i] = table.Read(i, sinks[i]); });
        }
        for (std::thread& t : threads) t.join();
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(results[i], ZipResult::eOk) << i;
            EXPECT_TRUE(sinks[i].bytes == sources[i].content) << i;
        }
    }
}

// Finish leaves the destination alone: without Commit it keeps its bytes, and the
// temporary archive goes with the builder.
TEST_F(ArchiveApi, AnArchiveNotCommittedLeavesTheDestinationAsItWas) {
    const std::string archive = Path("out.zip");
    WriteAll(archive, "the earlier archive");
    ASSERT_EQ(Build(archive, {{"a", "alpha"}}, {}, false), ZipResult::eOk);
    EXPECT_EQ(ReadAll(archive), "the earlier archive");
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_.Root())) files += entry.is_regular_file();
    EXPECT_EQ(files, 2u) << "the archive and the one source file only";
}

// A file listed, then changed before its turn: the archive holds it as it is then, whole.
TEST_F(ArchiveApi, AFileChangedAfterItWasListedIsStoredInItsNewState) {
    const std::string source = Path("f"), archive = Path("out.zip");
    WriteAll(source, WordData(300'000, 3));
    // Listed: its size, time and state then.
    const int listed = OpenHeldFile(source);
    ASSERT_GE(listed, 0);
    OpenFileFacts facts;
    ASSERT_TRUE(FactsOfOpenFile(listed, facts));
    const std::uint64_t stamp = HeldFileStampOf(listed);
    CloseDescriptor(listed);
    ArchiveBuilder builder(archive, {}, [&source](std::size_t) { return OpenHeldFile(source); });
    builder.Add("f", -1, facts.size, static_cast<std::time_t>(facts.modified), stamp);
    const std::string changed = WordData(400'000, 4);
    WriteAll(source, changed);
    ASSERT_EQ(builder.Finish(), ZipResult::eOk);
    ASSERT_EQ(builder.Commit(), ZipResult::eOk);
    EntryTable table;
    ASSERT_EQ(table.Open(archive), ZipResult::eOk);
    CollectingSink sink;
    ASSERT_EQ(table.Read(0, sink), ZipResult::eOk);
    EXPECT_TRUE(sink.bytes == changed);
    EXPECT_EQ(table.At(0).size, changed.size());
}

TEST_F(ArchiveApi, FailedBuildsNameTheirCauseAndLeaveNothing) {
    const std::string archive = Path("out.zip");
    {
        ArchiveBuilder builder(archive, {}, [](std::size_t) {
            errno = EACCES;
            return -1;
        });
        builder.Add("locked", -1, 10, 0);
        EXPECT_EQ(builder.Finish(), ZipResult::eCannotRead);
        EXPECT_EQ(builder.FailedEntry(), 0u);
        EXPECT_EQ(builder.Error(), EACCES);
    }
    {
        // A file of several chunks is opened once for all of them: the failure of that one
        // open is what every chunk reports.
        ArchiveBuilder builder(archive, {}, [](std::size_t) {
            errno = EPERM;
            return -1;
        });
        builder.Add("large", -1, 3'000'000, 0);
        EXPECT_EQ(builder.Finish(), ZipResult::eCannotRead);
        EXPECT_EQ(builder.FailedEntry(), 0u);
        EXPECT_EQ(builder.Error(), EPERM);
    }
    {
        ArchiveBuilder builder(archive, {});
        builder.Add("", -1, 0, 0);
        EXPECT_EQ(builder.Finish(), ZipResult::eEmpty);
    }
    {
        // A name too long for a ZIP header is passed over whole, never cut to another name.
        ArchiveBuilder builder(archive, {});
        builder.AddDirectory(std::string(0x10000, 'a') + "/", 0);
        builder.AddDirectory(std::string(0xFFFF - 1, 'a') + "/", 0);
        CancellingProgress progress;
        ASSERT_EQ(builder.Finish(&progress), ZipResult::eOk);
        EXPECT_EQ(builder.Count(), 1u);
        EXPECT_EQ(progress.skipped, std::vector<std::size_t>{0});
    }
    for (const int level : {0, 9}) {
        WriteAll(Path("big"), WordData(3'000'000, 5));
        ArchiveBuilder::Options options;
        options.level = level;
        ArchiveBuilder builder(archive, options, [this](std::size_t) { return OpenHeldFile(Path("big")); });
        builder.Add("big", -1, 3'000'000, 0);
        CancellingProgress progress;
        progress.cancelAt = 3;
        EXPECT_EQ(builder.Finish(&progress), ZipResult::eCancelled) << level;
        EXPECT_EQ(builder.Commit(), ZipResult::eCannotCreate) << level;
    }
    ArchiveBuilder builder(Path("missing/out.zip"), {});
    builder.AddDirectory("d/", 0);
    EXPECT_EQ(builder.Finish(), ZipResult::eCannotCreate);
    EXPECT_FALSE(fs::exists(archive));
    std::size_t left = 0;
    for (const auto& entry : fs::directory_iterator(dir_.Root()))
        left += entry.path().filename().string().find("zav-tmp") != std::string::npos;
    EXPECT_EQ(left, 0u);
}

// An archive's bytes changed after it was written: each lie is found, the entry it
// touches is refused, and no byte beyond what the directory declares reaches the sink.
TEST_F(ArchiveApi, LyingArchivesAreRefusedEntryByEntry) {
    const std::string good = Path("good.zip");
    ArchiveBuilder::Options stored;
    stored.level = 0;
    ASSERT_EQ(Build(good, {{"premier.txt", "first entry"}, {"second.txt", "second entry"}}, stored), ZipResult::eOk);
    const std::string bytes = ReadAll(good);
    const std::size_t secondLocal = bytes.find("PK\x03\x04", 4);
    const std::size_t firstCentral = bytes.find("PK\x01\x02");
    ASSERT_NE(secondLocal, std::string::npos);
    ASSERT_NE(firstCentral, std::string::npos);
    struct Case {
        const char* what;
        std::size_t at;  // the byte changed
        char to;
        bool foundByCheck;  // a fault of the table, or only met by the read
        std::size_t liar;   // the entry refused
    };
    for (const Case c : {
             Case{"local name", 30, 'P', true, 0},                 // "premier.txt" in the local header
             Case{"data", 30 + 11 + 3, 'X', false, 0},             // a byte of the stored data: its CRC
             Case{"central size", firstCentral + 24, 5, true, 0},  // 5 of 11 bytes declared
             Case{"second local signature", secondLocal + 1, 'Q', true, 1},
         }) {
        SCOPED_TRACE(c.what);
        std::string lying = bytes;
        lying[c.at] = c.to;
        const std::string path = Path("lying.zip");
        WriteAll(path, lying);
        EntryTable table;
        ASSERT_EQ(table.Open(path), ZipResult::eOk);
        EXPECT_EQ(!table.Sound(), c.foundByCheck);
        CollectingSink first, second;
        const ZipResult firstResult = table.Read(0, first);
        const ZipResult secondResult = table.Read(1, second);
        EXPECT_TRUE(firstResult != ZipResult::eOk || secondResult != ZipResult::eOk);
        EXPECT_LE(first.bytes.size(), table.At(0).size);
        if (c.liar == 0) {
            EXPECT_EQ(firstResult, ZipResult::eBadArchive);
            EXPECT_EQ(secondResult, ZipResult::eOk);
            EXPECT_EQ(second.bytes, "second entry");
        } else {
            EXPECT_EQ(firstResult, ZipResult::eOk);
            EXPECT_EQ(secondResult, ZipResult::eBadArchive);
        }
    }
    const std::string cut = Path("cut.zip");
    WriteAll(cut, bytes.substr(0, bytes.size() - 30));
    EntryTable table;
    const ZipResult opened = table.Open(cut);
    EXPECT_TRUE(opened == ZipResult::eCannotOpen || !table.Sound());
    WriteAll(cut, "not an archive at all, not even close to one");
    EXPECT_EQ(table.Open(cut), ZipResult::eCannotOpen);
    EXPECT_EQ(table.Open(Path("absent.zip")), ZipResult::eCannotOpen);
#ifndef _WIN32
    const std::string fifo = Path("fifo.zip");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(table.Open(fifo), ZipResult::eCannotOpen);  // and no wait on it
#endif
    EXPECT_EQ(table.Open(dir_.Root().string()), ZipResult::eCannotOpen);
}

TEST_F(ArchiveApi, AReadStopsWhenItsSinkCancelsOrCannotWrite) {
    const std::string archive = Path("out.zip");
    const std::string big = WordData(1'500'000, 6);
    ASSERT_EQ(Build(archive, {{"big", big}}, {}), ZipResult::eOk);
    EntryTable table;
    ASSERT_EQ(table.Open(archive), ZipResult::eOk);
    CollectingSink cancelled;
    cancelled.cancelAfter = 1;
    EXPECT_EQ(table.Read(0, cancelled), ZipResult::eCancelled);
    EXPECT_LT(cancelled.bytes.size(), big.size());
    struct Case {
        int error;
        ZipResult expected;
    };
    for (const Case c : {Case{ENOSPC, ZipResult::eDiskFull}, Case{EIO, ZipResult::eWriteError}}) {
        CollectingSink failing;
        failing.failWith = c.error;
        EXPECT_EQ(table.Read(0, failing), c.expected);
    }
    CollectingSink whole;
    EXPECT_EQ(table.Read(0, whole), ZipResult::eOk);
    EXPECT_TRUE(whole.bytes == big);
}

}  // namespace

namespace {

std::vector<std::string> NamesIn(const fs::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Before it writes, a build removes what dead runs left beside its destination (this
// user's files of the temporary pattern that start as a ZIP archive and no live run holds),
// never a live run's, another file of that name, nor another destination's.
TEST_F(ArchiveApi, StaleTemporaryArchivesGoLiveOnesStay) {
    const std::string zipStart("PK\x03\x04", 4);
    WriteAll(Path("out.zip.zav-tmp-AAAAAA"), zipStart + "left by a killed run");
    WriteAll(Path("out.zip.zav-tmp-EEEEEE"), zipStart);  // killed right after its creation
    WriteAll(Path("out.zip.zav-tmp-NOTZIP"), "the user's own notes");
    WriteAll(Path("other.zip.zav-tmp-CCCCCC"), "another destination's");
    WriteAll(Path("out.zip.zav-tmp-toolong"), "not of the pattern");
    ArchiveBuilder live(Path("out.zip"), {});
    live.AddDirectory("vivant/", kTime);
    ASSERT_EQ(live.Finish(), ZipResult::eOk);
    const std::string liveName = fs::path(live.TemporaryPath()).filename().string();

    ArchiveBuilder next(Path("out.zip"), {});
    next.AddDirectory("suivant/", kTime);
    ASSERT_EQ(next.Finish(), ZipResult::eOk);
    ASSERT_EQ(next.Commit(), ZipResult::eOk);
    std::vector<std::string> kept = {"other.zip.zav-tmp-CCCCCC", "out.zip", liveName, "out.zip.zav-tmp-NOTZIP",
                                     "out.zip.zav-tmp-toolong"};
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(NamesIn(dir_.Root()), kept);
    EntryTable table;
    ASSERT_EQ(table.Open(live.TemporaryPath()), ZipResult::eOk) << "the live run's archive is whole";
    EXPECT_EQ(table.Name(0), "vivant/");
}

// A file to store is held as the layer holds it without sharing: a second holder is
// refused while it lasts (on Windows any other opener too), and only regular files open.
TEST_F(ArchiveApi, AHeldFileIsRefusedToAnotherHolder) {
    const std::string file = Path("f");
    WriteAll(file, "contenu");
    const int held = OpenHeldFile(file);
    ASSERT_GE(held, 0);
    errno = 0;
    EXPECT_EQ(OpenHeldFile(file), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
#ifdef _WIN32
    EXPECT_FALSE(std::ofstream(file, std::ios::app)) << "share modes keep every writer out";
#endif
    unsigned char bytes[7];
    EXPECT_TRUE(ReadHeldFile(held, bytes, sizeof bytes, 0));
    EXPECT_FALSE(ReadHeldFile(held, bytes, sizeof bytes, 1)) << "past the end";
    EXPECT_EQ(errno, EIO);
    CloseDescriptor(held);
    const int again = OpenHeldFile(file);
    EXPECT_GE(again, 0) << "released with its descriptor";
    CloseDescriptor(again);

    EXPECT_EQ(OpenHeldFile(Path("absent")), -1);
    EXPECT_EQ(OpenHeldFile(dir_.Root().string()), -1);
#ifndef _WIN32
    fs::create_symlink(file, Path("link"));
    EXPECT_EQ(OpenHeldFile(Path("link")), -1);
    EXPECT_EQ(errno, ELOOP);
    ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(OpenHeldFile(Path("fifo")), -1);  // at once, no writer needed
    EXPECT_EQ(errno, EINVAL);
#endif
}

// Names as the commands give them: Windows-1252 when every character has its form there
// (the euro sign too), marked lossy when one has none, cleaned of empty and "." parts.
TEST_F(ArchiveApi, DecodedNamesAreWindows1252AndMarkedWhenTheyCannotBe) {
    const std::string archive = Path("noms.zip");
    ASSERT_EQ(Build(archive,
                    {{"Durand/\xE2\x82\xACuros.txt", "1"},
                     {"Durand/\xC5\x81\xC3\xB3"
                      "d\xC5\xBA.txt",
                      "2"},
                     {"Durand//./a.btr", "3"}},
                    {}),
              ZipResult::eOk);
    EntryTable table;
    ASSERT_EQ(table.Open(archive), ZipResult::eOk);
    struct Case {
        std::size_t entry;
        const char* decoded;  // Windows-1252
        bool lossless;
    };
    for (const Case c :
         {Case{0, "Durand/\x80uros.txt", true}, Case{1, nullptr, false}, Case{2, "Durand/a.btr", true}}) {
        bool lossless = !c.lossless;
        const Chaine decoded = table.DecodedName(c.entry, lossless);
        EXPECT_EQ(lossless, c.lossless) << c.entry;
        if (c.decoded != nullptr) {
            EXPECT_EQ(decoded, Chaine(c.decoded)) << c.entry;
        }
    }
    EXPECT_TRUE(table.At(0).NameIsUtf8());
}
