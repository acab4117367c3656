// The ZIP library's own pieces on every platform: the parallel deflater's chunks that
// join into one stream, the pool that runs entries in batches, the writer's ZIP64 fields,
// and the archive builder's bytes, the same as the reference archive's.
#include "zip/ArchiveBuilder.h"
#include "zip/HeldFile.h"
#include "zip/ArchiveOutput.h"
#include "zip/ChunkDeflater.h"
#include "zip/EntryTable.h"
#include "zip/ParallelDeflater.h"
#include "zip/ParallelEntries.h"
#include "zip/ZipWriter.h"

#include "ZipLibraryFixtures.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

using namespace ziplib;

namespace {

std::string Inflate(const std::vector<unsigned char>& deflated, std::size_t expected) {
    z_stream stream{};
    EXPECT_EQ(inflateInit2(&stream, -MAX_WBITS), Z_OK);
    std::string out(expected + 1, '\0');
    stream.next_in = const_cast<unsigned char*>(deflated.data());
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<unsigned char*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(inflate(&stream, Z_FINISH), Z_STREAM_END) << "the stream must end exactly once, at its end";
    EXPECT_EQ(stream.avail_in, 0u);
    out.resize(stream.total_out);
    inflateEnd(&stream);
    return out;
}

// Takes every chunk of file `index` and joins them; checks the CRC and the lengths.
std::vector<unsigned char> TakeAll(ParallelDeflater& deflater, std::size_t index, const std::string& data) {
    std::vector<unsigned char> joined;
    std::uint32_t crc = 0;
    std::uint64_t length = 0;
    DeflatedChunk chunk;
    do {
        EXPECT_TRUE(deflater.Take(index, chunk));
        EXPECT_EQ(chunk.error, 0);
        joined.insert(joined.end(), chunk.data.begin(), chunk.data.end());
        crc = static_cast<std::uint32_t>(crc32_combine(crc, chunk.crc, static_cast<z_off_t>(chunk.length)));
        length += chunk.length;
    } while (!chunk.last && chunk.error == 0);
    EXPECT_EQ(length, data.size());
    EXPECT_EQ(crc, crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    return joined;
}

}  // namespace

// Chunk sizes around the deflate window and the file sizes: the joined chunks
// inflate to the file, the combined CRC is the file's, and the ratio stays
// that of one stream.
TEST(ZipParallel, ChunksJoinIntoOneStreamOfTheFile) {
    struct Case {
        std::size_t size;
        std::size_t chunk;
        unsigned threads;
    };
    const Case cases[] = {
        {1, 4096, 2},                 // one byte
        {100000, 4096, 3},            // the window spans several earlier chunks
        {3 * 65536, 65536, 4},        // ends exactly on a chunk boundary
        {65537, 65536, 1},            // one byte past it
        {(3 << 20) + 5, 1 << 20, 0},  // the default chunk, one worker per processor
    };
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    for (const Case& c : cases) {
        const std::string data = MixedData(c.size, static_cast<unsigned>(c.size));
        WriteAll(dir.Path("f"), data);
        ParallelDeflater deflater(9, c.threads, c.chunk);
        ASSERT_EQ(deflater.Add(dir.Path("f"), data.size()), 0u);
        deflater.Start();
        const std::vector<unsigned char> joined = TakeAll(deflater, 0, data);
        EXPECT_EQ(Inflate(joined, data.size()), data) << c.size << " in chunks of " << c.chunk;
        if (c.size >= 100000) {
            EXPECT_LT(static_cast<double>(joined.size()), OneStreamSize(data) * 1.01) << c.size;
        }
    }
}

// Whole-buffer output made open: pieces of every kind (static, dynamic and stored
// blocks, one byte, nothing) join into one stream; a piece that is not a complete
// stream is refused.
TEST(ZipParallel, CompleteStreamsBecomeOpenPiecesThatJoin) {
    std::string random(70000, '\0');
    unsigned seed = 7;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 16);
    const std::string pieces[] = {MixedData(300000, 3), random, "x", "", MixedData(5000, 4), std::string(100000, 'a')};
    ChunkDeflater whole(9);
    std::vector<unsigned char> joined;
    std::string expected;
    for (std::size_t i = 0; i < std::size(pieces); ++i) {
        std::vector<unsigned char> out;
        const auto* data = reinterpret_cast<const unsigned char*>(pieces[i].data());
        const bool last = i + 1 == std::size(pieces);
        ASSERT_TRUE(whole.Deflate(nullptr, 0, data, pieces[i].size(), last, out)) << i;
        if (!last) {
            ASSERT_GE(out.size(), 4u);
            EXPECT_EQ(std::vector<unsigned char>(out.end() - 4, out.end()),
                      (std::vector<unsigned char>{0, 0, 0xFF, 0xFF}))
                << i;
        }
        joined.insert(joined.end(), out.begin(), out.end());
        expected += pieces[i];
    }
    EXPECT_EQ(Inflate(joined, expected.size()), expected);

    std::vector<unsigned char> truncated(joined.begin(), joined.begin() + 1000);
    EXPECT_FALSE(ChunkDeflater::EndWithSyncFlush(truncated));
}

TEST(ZipParallel, FilesComeBackInTurnAndAShortenedFileIsAnError) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    std::vector<std::string> data;
    ParallelDeflater deflater(9, 3, 8192);
    for (int i = 0; i < 40; ++i) {
        data.push_back(MixedData(1 + i * 1500, 500 + i));
        WriteAll(dir.Path("f" + std::to_string(i)), data.back());
        deflater.Add(dir.Path("f" + std::to_string(i)), data.back().size());
    }
    WriteAll(dir.Path("short"), MixedData(100000, 9));
    deflater.Add(dir.Path("short"), 100000);
    fs::resize_file(dir.Path("short"), 50000);
    deflater.Start();

    DeflatedChunk chunk;
    EXPECT_FALSE(deflater.Take(1, chunk)) << "file 1 before file 0";
    for (std::size_t i = 0; i < data.size(); ++i)
        EXPECT_EQ(Inflate(TakeAll(deflater, i, data[i]), data[i].size()), data[i]) << i;
    int error = 0;
    for (int i = 0; i < 13 && error == 0; ++i) {
        ASSERT_TRUE(deflater.Take(data.size(), chunk));
        error = chunk.error;
    }
    EXPECT_EQ(error, EIO) << "the missing half is reported, not stored short";
}

// Items handed out in batches of groups: every item runs once, a batch's items in order on
// one worker, and two batches of one group never at the same time, while other groups run
// beside them; a barrier item starts only after every earlier item.
TEST(ZipParallel, BatchesOfOneGroupNeverRunTogether) {
    // Long enough for the tasks to meet; Windows' sleeps shorter than its tick return at once.
#ifdef _WIN32
    constexpr auto kTaskTime = std::chrono::milliseconds(1);
#else
    constexpr auto kTaskTime = std::chrono::microseconds(50);
#endif
    constexpr std::size_t kItems = 3000;
    std::vector<std::size_t> order(kItems);
    for (std::size_t i = 0; i < kItems; ++i) order[i] = i;
    // Runs of 7 items in turn over 4 groups; group 0 items (every 50th) have no group.
    auto groupOf = [](std::size_t item) -> std::uint64_t { return item % 50 == 0 ? 0 : 1 + (item / 7) % 4; };
    std::atomic<int> running[5] = {};
    std::atomic<int> worst[5] = {};
    std::atomic<int> total{0}, concurrent{0};
    std::vector<std::atomic<int>> runs(kItems);
    std::atomic<std::size_t> finished{0};
    std::atomic<bool> barrierSeen{false};
    ParallelEntries pool(8);
    const ParallelEntries::Outcome outcome = pool.Run(
        order,
        [&](std::size_t item, unsigned) {
            const std::uint64_t group = groupOf(item);
            const int now = ++running[group];
            for (int seen = worst[group]; now > seen && !worst[group].compare_exchange_weak(seen, now);) {}
            concurrent = std::max(concurrent.load(), ++total);
            if (item == 2000) barrierSeen = finished.load() == 2000;
            std::this_thread::sleep_for(kTaskTime);
            --total;
            --running[group];
            ++runs[item];
            ++finished;
            return 0;
        },
        [](std::size_t) { return 0; }, [] { return true; }, 80, [](std::size_t item) { return item == 2000; },
        [&](std::size_t item, std::uint64_t& group) {
            group = groupOf(item);
            return item == 0 || groupOf(item - 1) != group;
        });
    EXPECT_EQ(outcome.result, 0);
    for (std::size_t i = 0; i < kItems; ++i) ASSERT_EQ(runs[i].load(), 1) << i;
    for (int g = 1; g <= 4; ++g) EXPECT_EQ(worst[g].load(), 1) << "group " << g;
    EXPECT_GT(concurrent.load(), 1) << "other groups run beside each other";
    EXPECT_TRUE(barrierSeen.load());
}

// A writer that keeps places in its caller's names writes the same bytes as one that
// copies them, names from elsewhere mixed in, and an entry taken back (a shared name,
// then a copied one) frees its name without disturbing the others.
TEST(ZipWriter, SharedNamesWriteTheSameArchiveAsCopiedOnes) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string pool =
        "a.txt"
        "Soci\xC3\xA9t\xC3\xA9/"
        "Soci\xC3\xA9t\xC3\xA9/b.bin"
        "again";
    const std::string_view names(pool);
    const std::string_view a = names.substr(0, 5), folder = names.substr(5, 10), b = names.substr(15, 15),
                           again = names.substr(30);
    auto write = [&](const std::string& file, bool share) {
        ArchiveOutput output(dir.Path(file));
        EXPECT_TRUE(output.Create());
        ZipWriter writer(output, "");
        if (share) writer.ShareNames(names);
        unsigned char data[] = {'x', 'y', 'z'};
        auto entry = [&](std::string_view name, bool directory, bool keep) {
            ZipWriter::Entry e;
            e.name = name;
            e.directory = directory;
            e.size = directory ? 0 : sizeof data;
            e.mtime = 1700000000;
            EXPECT_TRUE(writer.Begin(e));
            if (!directory) {
                EXPECT_TRUE(writer.Write(data, sizeof data));
            }
            if (keep) {
                EXPECT_TRUE(writer.End(0x12345678u));
            } else {
                EXPECT_TRUE(writer.Abandon());
            }
        };
        const std::string outside = "outside/c.txt";  // not in the pool: copied
        entry(a, false, true);
        entry(again, false, false);    // a shared name taken back
        entry(outside, false, false);  // a copied one taken back
        entry(folder, true, true);
        entry(outside, false, true);
        entry(b, false, true);
        EXPECT_TRUE(writer.Contains("a.txt"));
        EXPECT_TRUE(writer.Contains(b));
        EXPECT_TRUE(writer.Contains("outside/c.txt"));
        EXPECT_FALSE(writer.Contains("again"));
        EXPECT_EQ(writer.Count(), 4u);
        EXPECT_TRUE(writer.Finish("comment"));
        EXPECT_TRUE(output.Flush());
        return ReadAll(output.TemporaryPath());
    };
    const std::string copied = write("copied.zip", false);
    const std::string shared = write("shared.zip", true);
    ASSERT_FALSE(copied.empty());
    EXPECT_EQ(shared, copied);
    EXPECT_NE(copied.find("outside/c.txt"), std::string::npos);
    EXPECT_EQ(copied.find("again"), std::string::npos);
}

// An entry declared at 3.75 GiB or more may pass 4 GiB once compressed: its local
// header carries both sizes in a ZIP64 field from the start (patched with the real
// ones), and at 4 GiB and more the 32-bit fields say 0xFFFFFFFF, the central
// directory holds the sizes in its ZIP64 field and the ZIP64 end records follow.
// The declared sizes are not backed by data here: only the layout is read.
TEST(ZipWriter, EntriesDeclaredTooLargeFor32BitsGetZip64Fields) {
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::uint64_t big = 0x100000010ull;
    std::string bytes;
    {
        ArchiveOutput output(dir.Path("big.zip"));
        ASSERT_TRUE(output.Create());
        ZipWriter writer(output, "");
        unsigned char data[] = {1, 2, 3};
        ZipWriter::Entry near;
        near.name = "near";
        near.size = ZipWriter::kZip64Declared;
        near.method = ZipWriter::kDeflated;
        ASSERT_TRUE(writer.Begin(near));
        ASSERT_TRUE(writer.Write(data, sizeof data));
        ASSERT_TRUE(writer.End(0x12345678u));
        ZipWriter::Entry over = near;
        over.name = "over";
        over.size = big;
        ASSERT_TRUE(writer.Begin(over));
        ASSERT_TRUE(writer.Write(data, sizeof data));
        ASSERT_TRUE(writer.End(0x9abcdef0u));
        ASSERT_TRUE(writer.Finish(""));
        ASSERT_TRUE(output.Flush());
        bytes = ReadAll(output.TemporaryPath());
    }
    // First local header: sizes in the 32-bit fields (they fit) and in the ZIP64 field.
    ASSERT_EQ(U32(bytes, 0), 0x04034b50u);
    EXPECT_EQ(U16(bytes, 4), 45);
    EXPECT_EQ(U32(bytes, 14), 0x12345678u);
    EXPECT_EQ(U32(bytes, 18), 3u);
    EXPECT_EQ(U32(bytes, 22), static_cast<std::uint32_t>(ZipWriter::kZip64Declared));
    EXPECT_EQ(U16(bytes, 28), 20);  // extra length
    EXPECT_EQ(U16(bytes, 34), 0x0001);
    EXPECT_EQ(U16(bytes, 36), 16);
    EXPECT_EQ(U64(bytes, 38), ZipWriter::kZip64Declared);
    EXPECT_EQ(U64(bytes, 46), 3u);
    // Second: 0xFFFFFFFF in both 32-bit fields.
    const std::size_t second = 30 + 4 + 20 + 3;
    ASSERT_EQ(U32(bytes, second), 0x04034b50u);
    EXPECT_EQ(U32(bytes, second + 18), 0xFFFFFFFFu);
    EXPECT_EQ(U32(bytes, second + 22), 0xFFFFFFFFu);
    EXPECT_EQ(U64(bytes, second + 38), big);
    EXPECT_EQ(U64(bytes, second + 46), 3u);
    // Central records: the first without a ZIP64 field (nothing reaches 4 GiB) but
    // still needing 4.5; the second with its uncompressed size only.
    const std::size_t central = second + 30 + 4 + 20 + 3;
    ASSERT_EQ(U32(bytes, central), 0x02014b50u);
    EXPECT_EQ(U16(bytes, central + 6), 45);
    EXPECT_EQ(U16(bytes, central + 30), 0);
    const std::size_t central2 = central + 46 + 4;
    ASSERT_EQ(U32(bytes, central2), 0x02014b50u);
    EXPECT_EQ(U32(bytes, central2 + 20), 3u);
    EXPECT_EQ(U32(bytes, central2 + 24), 0xFFFFFFFFu);
    EXPECT_EQ(U16(bytes, central2 + 30), 12);
    EXPECT_EQ(U16(bytes, central2 + 46 + 4), 0x0001);
    EXPECT_EQ(U16(bytes, central2 + 46 + 6), 8);
    EXPECT_EQ(U64(bytes, central2 + 46 + 8), big);
    EXPECT_EQ(U32(bytes, central2 + 46 + 4 + 12), 0x06064b50u);  // the ZIP64 end record follows
}

namespace {

// The local time zone set to UTC for one test (DOS times are local).
class UtcZone {
public:
    UtcZone() {
        const char* tz = std::getenv("TZ");
        hadZone_ = tz != nullptr;
        if (hadZone_) zone_ = tz;
        Set("UTC0");
    }
    ~UtcZone() { Set(hadZone_ ? zone_.c_str() : ""); }

private:
    static void Set(const char* zone) {
#ifdef _WIN32
        _putenv_s("TZ", zone);
        _tzset();
#else
        if (*zone != '\0')
            setenv("TZ", zone, 1);
        else
            unsetenv("TZ");
        tzset();
#endif
    }
    bool hadZone_ = false;
    std::string zone_;
};

}  // namespace

// data/stored-reference.zip, the tree the earlier libzip-based writer stored (see
// data/README.md), built again through the archive builder: every byte the same, on
// every platform.
TEST(ArchiveBuilderFormat, AStoredArchiveIsByteForByteTheReference) {
    UtcZone utc;
    ScratchDir dir;
    ASSERT_TRUE(dir.Ok());
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "ligne " + std::to_string(i) + " de l'exercice\n";
    const std::string infos = dir.Path("Infos.btr"), empty = dir.Path("vide.txt"), entries = dir.Path("Ecritures.btr");
    WriteAll(infos, "Soci\xC3\xA9t\xC3\xA9 Durand\n");
    WriteAll(empty, "");
    WriteAll(entries, lines);
    constexpr std::time_t kTime = 1700000000;  // 2023-11-14 22:13:20 UTC
    for (const std::string& path : {infos, empty, entries}) {
        std::error_code ec;
        fs::last_write_time(path, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(kTime)), ec);
        ASSERT_FALSE(ec) << path;
    }
    ArchiveBuilder::Options options;
    options.level = 0;
    options.readBuffer = 1024;  // the 7 KB file in several reads: its header is patched
    options.comment = "Sauvegarde de la soci\xC3\xA9t\xC3\xA9 Durand";
    const std::vector<std::string> files = {infos, empty, entries};
    ArchiveBuilder builder(dir.Path("out.zip"), options, [&files](std::size_t entry) {
        return OpenHeldFile(files[entry == 1 ? 0 : entry == 4 ? 1 : 2]);
    });
    const std::string root = "Dossiers/Soci\xC3\xA9t\xC3\xA9/";
    builder.AddDirectory(root, kTime);
    builder.Add(root + "Infos.btr", -1, 0, kTime);
    builder.AddDirectory(root + "ZAV.1/", kTime);
    builder.AddDirectory(root + "ZAV.1/Vide/", kTime);
    builder.Add(root + "ZAV.1/vide.txt", -1, 0, kTime);
    builder.Add(root +
                    "ZAV.1/\xC3\x89"
                    "critures.btr",
                -1, 0, kTime);
    ASSERT_EQ(builder.Finish(), ZipResult::eOk);
    ASSERT_EQ(builder.Commit(), ZipResult::eOk) << builder.Error() << " displaced " << builder.Displaced();
    EXPECT_EQ(builder.Count(), 6u);
    const std::string written = ReadAll(dir.Path("out.zip"));
    const std::string reference = ReadAll(ZAV_ZIP_TEST_DATA "/stored-reference.zip");
    ASSERT_FALSE(reference.empty());
    EXPECT_EQ(written.size(), reference.size());
    EXPECT_TRUE(written == reference) << "the archive differs from data/stored-reference.zip";
}

namespace {

class KeptSink : public EntrySink {
public:
    bool Write(const unsigned char* data, std::size_t length) override {
        bytes.append(reinterpret_cast<const char*>(data), length);
        return true;
    }
    bool Progress(std::uint64_t) override { return true; }
    std::string bytes;
};

}  // namespace

// The reference archives, one stored by the earlier writer and one encrypted by this one,
// both made on Linux, read back through the entry table on every build.
TEST(ArchiveBuilderFormat, ReferenceArchivesReadBackOnEveryPlatform) {
    std::string lines;
    for (int i = 0; i < 300; ++i) lines += "ligne " + std::to_string(i) + " de l'exercice\n";
    const std::string root = "Dossiers/Soci\xC3\xA9t\xC3\xA9/";
    const std::vector<std::pair<std::string, std::string>> expected = {
        {root, ""},
        {root + "Infos.btr", "Soci\xC3\xA9t\xC3\xA9 Durand\n"},
        {root + "ZAV.1/", ""},
        {root + "ZAV.1/Vide/", ""},
        {root + "ZAV.1/vide.txt", ""},
        {root + "ZAV.1/\xC3\x89"
                "critures.btr",
         lines},
    };
    for (const char* password : {"", "s\xC3\xA9same"}) {
        const std::string name = *password == '\0' ? "stored-reference.zip" : "aes-reference.zip";
        SCOPED_TRACE(name);
        EntryTable table;
        ASSERT_EQ(table.Open(ZAV_ZIP_TEST_DATA "/" + name), ZipResult::eOk);
        EXPECT_TRUE(table.Sound());
        EXPECT_EQ(table.Comment(), "Sauvegarde de la soci\xC3\xA9t\xC3\xA9 Durand");
        ASSERT_EQ(table.Count(), expected.size());
        if (*password != '\0') {
            table.UsePasswords({"sesame"});
            KeptSink refused;
            EXPECT_EQ(table.Read(1, refused), ZipResult::eWrongPassword);
            table.UsePasswords({password});
        }
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(table.Name(i), expected[i].first) << i;
            EXPECT_EQ(table.At(i).Encrypted(), *password != '\0' && !table.IsDirectory(i)) << i;
            KeptSink sink;
            EXPECT_EQ(table.Read(i, sink), ZipResult::eOk) << i;
            EXPECT_TRUE(sink.bytes == expected[i].second) << i;
        }
    }
}
