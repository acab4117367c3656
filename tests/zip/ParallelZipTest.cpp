// The ZIP writer's parallel deflate: chunked streams that inflate back to the
// file, and archives of multi-chunk and many small files that other tools read.
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"
#include "zip/ChunkDeflater.h"
#include "zip/ParallelDeflater.h"
#include "zip/ParallelEntries.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <thread>

using namespace ziptest;

namespace {

// Database-like data that defeats a naive chunking: text records, incompressible
// runs, zero-filled pages and copies of earlier data from a few bytes to nearly
// 32 KiB back, so that matches cross every chunk boundary.
std::string MixedData(std::size_t size, unsigned seed) {
    std::string data;
    data.reserve(size + 65536);
    unsigned x = seed * 2246822519u + 7;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    while (data.size() < size) {
        const unsigned kind = (next() >> 24) % 4;
        const std::size_t length = 200 + (next() >> 8) % 6000;
        if (kind == 0) {
            data += SampleData(length, next());
        } else if (kind == 1) {
            for (std::size_t i = 0; i < length; ++i) data += static_cast<char>(next() >> 24);
        } else if (kind == 2) {
            data.append(length, '\0');
        } else if (data.size() > 100) {
            const std::size_t back = 1 + (next() >> 8) % std::min<std::size_t>(data.size(), 32000);
            const std::size_t from = data.size() - back;
            for (std::size_t i = 0; i < length; ++i) data += data[from + i];
        }
    }
    data.resize(size);
    return data;
}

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

// Size of the data deflated as one stream (raw, level 9), the ratio to keep.
std::size_t OneStreamSize(const std::string& data) {
    z_stream stream{};
    EXPECT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, MAX_MEM_LEVEL, Z_DEFAULT_STRATEGY), Z_OK);
    std::vector<unsigned char> out(deflateBound(&stream, data.size()));
    stream.next_in = reinterpret_cast<unsigned char*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    const std::size_t size = stream.total_out;
    deflateEnd(&stream);
    return size;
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

struct Tree {
    std::string items;  // item list of the tree (directories end with '\')
    std::vector<std::string> files;
};

// A multi-chunk file and many small ones (some empty) below dir/src.
Tree MakeTree(const TempDir& dir) {
    Tree tree;
    tree.items = "\"" + dir.Win("src").Str() + "\\\"";
    auto add = [&](const std::string& name, const std::string& content) {
        WriteFile(dir.Posix("src/" + name), content);
        tree.files.push_back(name);
        tree.items += " \"" + dir.Win("src/" + name).Str() + "\"";
    };
    add("Compta.btr", MixedData((5 << 20) + 123457, 1));
    for (int i = 0; i < 300; ++i)
        add("ZAV.1/f" + std::to_string(i) + ".btr",
            i % 50 == 0 ? std::string() : MixedData(37 * i % 9000 + 1, 100 + i));
    tree.items += " \"" + dir.Win("src/ZAV.1").Str() + "\\\"";
    return tree;
}

// Archives the tree at level 9 through the command (with AES-256 when a password is given).
int ZipTree(const Tree& tree, const Chaine& archive, const char* password = nullptr) {
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = tree.items.c_str();
    cmd.level = 9;
    if (password != nullptr) {
        cmd.encryptFlag = 1;
        cmd.password = password;
    }
    const int result = cmd.dzip();
    EXPECT_TRUE(result != 0 || cmd.EntryCount() == static_cast<int>(tree.files.size()) + 2);
    return result;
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
    TempDir dir;
    for (const Case& c : cases) {
        const std::string data = MixedData(c.size, static_cast<unsigned>(c.size));
        WriteFile(dir.Posix("f"), data);
        ParallelDeflater deflater(9, c.threads, c.chunk);
        ASSERT_EQ(deflater.Add(dir.Posix("f"), data.size()), 0u);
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
    TempDir dir;
    std::vector<std::string> data;
    ParallelDeflater deflater(9, 3, 8192);
    for (int i = 0; i < 40; ++i) {
        data.push_back(MixedData(1 + i * 1500, 500 + i));
        WriteFile(dir.Posix("f" + std::to_string(i)), data.back());
        deflater.Add(dir.Posix("f" + std::to_string(i)), data.back().size());
    }
    WriteFile(dir.Posix("short"), MixedData(100000, 9));
    deflater.Add(dir.Posix("short"), 100000);
    ASSERT_EQ(truncate(dir.Posix("short").c_str(), 50000), 0);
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

// Through the command: a multi-chunk file and 300 small ones, with and without a
// password, read back byte for byte by the unzip command, Info-ZIP and 7-Zip.
TEST(ZipParallel, ArchivesOfLargeAndManySmallFilesRoundTrip) {
    for (const char* password : {static_cast<const char*>(nullptr), "Mot de passe 9"}) {
        TempDir dir;
        const Tree tree = MakeTree(dir);
        const Chaine archive = dir.Win("out.zip");
        ASSERT_EQ(ZipTree(tree, archive, password), 0);

        const std::string zip = Quote(dir.Posix("out.zip"));
        std::string output;
        if (password == nullptr) {
            EXPECT_EQ(RunShell("unzip -tq " + zip, &output), 0) << output;
            EXPECT_EQ(RunShell("7z t " + zip, &output), 0) << output;
            // Stored as deflate at the ratio of one stream, with libzip's level flags.
            const std::string big = ReadFile(dir.Posix("src/Compta.btr"));
            EXPECT_EQ(RunPython("import sys, zipfile\n"
                                "i = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])\n"
                                "assert i.compress_type == zipfile.ZIP_DEFLATED\n"
                                "assert i.flag_bits & 6 == 2, i.flag_bits\n"
                                "assert i.compress_size < int(sys.argv[3]) * 1.01, i.compress_size\n",
                                {dir.Posix("out.zip"), dir.Posix("src/Compta.btr").substr(1),
                                 std::to_string(OneStreamSize(big))}),
                      0);
        } else {
            EXPECT_EQ(RunShell("7z t -p" + Quote(password) + " " + zip, &output), 0) << output;
            EXPECT_NE(RunShell("7z t -pwrong " + zip, &output), 0) << output;
            // Each entry's keys come from a salt of its own, wherever they were derived:
            // a salt met twice would reuse the keystream.
            EXPECT_EQ(RunPython("import sys, zipfile, struct\n"
                                "z = zipfile.ZipFile(sys.argv[1])\n"
                                "f = open(sys.argv[1], 'rb')\n"
                                "salts = []\n"
                                "for i in z.infolist():\n"
                                "    if i.is_dir(): continue\n"
                                "    f.seek(i.header_offset)\n"
                                "    n, e = struct.unpack('<HH', f.read(30)[26:30])\n"
                                "    f.seek(i.header_offset + 30 + n + e)\n"
                                "    salts.append(f.read(16))\n"
                                "assert len(salts) > 300 and len(set(salts)) == len(salts), len(salts)\n",
                                {dir.Posix("out.zip")}),
                      0);
        }

        EUnzipCmd unzip(archive, dir.Win("back"), "*");
        unzip.recurse = 1;
        unzip.decryptFlag = password != nullptr;
        unzip.password = password;
        ASSERT_EQ(unzip.Extract(), 0) << unzip.FailedEntry().Str();
        const std::string back = dir.Posix("back") + dir.Posix("src");
        EXPECT_EQ(ListTree(back), ListTree(dir.Posix("src")));
        for (const std::string& name : tree.files)
            ASSERT_EQ(ReadFile(back + "/" + name), ReadFile(dir.Posix("src/" + name))) << name;
    }
}

// The read-back check on every processor, and the extraction on several threads, still
// find one damaged entry among many, whether the damage is in a large entry, a small one
// or a local header, and name it.
TEST(ZipParallel, TheParallelCheckFindsTheDamagedEntry) {
    TempDir dir;
    const Tree tree = MakeTree(dir);
    const Chaine archive = dir.Win("out.zip");
    ASSERT_EQ(ZipTree(tree, archive), 0);
    EUnzipCmd good(archive, nullptr, nullptr);
    ASSERT_EQ(good.Test(), 0);

    struct Case {
        const char* entry;
        const char* where;
        int result;
    };
    const Case cases[] = {
        {"Compta.btr", "data", EUnzipCmd::eBadArchive},
        {"ZAV.1/f299.btr", "data", EUnzipCmd::eBadArchive},
        {"ZAV.1/f7.btr", "header", EUnzipCmd::eBadArchive},
    };
    const std::string original = ReadFile(dir.Posix("out.zip"));
    const std::string prefix = dir.Posix("src/").substr(1);
    for (const Case& c : cases) {
        // The offset to damage: the middle of the entry's data, or its local signature.
        const std::string offsetFile = dir.Posix("offset");
        ASSERT_EQ(
            RunPython("import sys, struct, zipfile\n"
                      "i = zipfile.ZipFile(sys.argv[1]).getinfo(sys.argv[2])\n"
                      "f = open(sys.argv[1], 'rb'); f.seek(i.header_offset); h = f.read(30)\n"
                      "n, e = struct.unpack('<HH', h[26:30])\n"
                      "at = i.header_offset + (30 + n + e + i.compress_size // 2 if sys.argv[3] == 'data' else 1)\n"
                      "open(sys.argv[4], 'w').write(str(at))\n",
                      {dir.Posix("out.zip"), prefix + c.entry, c.where, offsetFile}),
            0);
        std::string damaged = original;
        const std::size_t at = std::stoul(ReadFile(offsetFile));
        damaged[at] = static_cast<char>(damaged[at] ^ 0x5A);
        WriteFile(dir.Posix("damaged.zip"), damaged);
        EUnzipCmd check(dir.Win("damaged.zip"), nullptr, nullptr);
        EXPECT_EQ(check.Test(), c.result) << c.entry << " " << c.where;
        EXPECT_EQ(check.FailedEntry().Str(), prefix + c.entry);
        // Extracted on several threads, the damaged entry stops the run and leaves no file.
        std::filesystem::remove_all(dir.Posix("back"));
        EUnzipCmd extract(dir.Win("damaged.zip"), dir.Win("back"), "*");
        extract.recurse = 1;
        EXPECT_EQ(extract.Extract(), c.result) << c.entry << " " << c.where;
        EXPECT_EQ(extract.FailedEntry().Str(), prefix + c.entry);
        EXPECT_FALSE(Exists(dir.Posix("back/") + prefix + c.entry)) << c.entry;
    }
    WriteFile(dir.Posix("short.zip"), original.substr(0, original.size() - 1000));
    EUnzipCmd shortened(dir.Win("short.zip"), nullptr, nullptr);
    EXPECT_NE(shortened.Test(), 0);
}

TEST(ZipParallel, AStopInsideALargeFileEndsWithNineAndNoArchive) {
    for (const char* password : {static_cast<const char*>(nullptr), "secret"}) {
        TempDir dir;
        WriteFile(dir.Posix("src/a.btr"), MixedData(20000, 3));
        WriteFile(dir.Posix("src/big.btr"), MixedData(12 << 20, 4));
        WriteFile(dir.Posix("src/z.btr"), "last");
        const std::string items = "\"" + dir.Win("src").Str() + "\\\" \"" + dir.Win("src/a.btr").Str() + "\" \"" +
                                  dir.Win("src/big.btr").Str() + "\" \"" + dir.Win("src/z.btr").Str() + "\"";
        const Chaine archive = dir.Win("out.zip");
        struct Seen {
            std::string name;
            int percent = -1;
            std::thread::id caller;
            bool elsewhere = false;
        } seen;
        seen.caller = std::this_thread::get_id();
        EZipCmd cmd;
        cmd.operation = EZipCmd::eZipAddItems;
        cmd.archivePath = archive;
        cmd.itemList = items.c_str();
        cmd.level = 9;
        cmd.encryptFlag = password != nullptr;
        cmd.password = password;
        cmd.fileProgress = [](const char* name, int percent, void* user) {
            auto* s = static_cast<Seen*>(user);
            s->name = name;
            s->percent = percent;
            s->elsewhere |= std::this_thread::get_id() != s->caller;
            return std::strstr(name, "big.btr") != nullptr && percent >= 40 ? 1 : 0;
        };
        cmd.fileProgressData = &seen;
        EXPECT_EQ(cmd.dzip(), 9);
        EXPECT_NE(seen.name.find("big.btr"), std::string::npos);
        EXPECT_GE(seen.percent, 40);
        EXPECT_LT(seen.percent, 60) << "stopped as soon as asked";
        EXPECT_FALSE(seen.elsewhere) << "callbacks run on the thread that runs dzip()";
        EXPECT_EQ(ListTree(dir.Posix()), (std::vector<std::string>{"src/", "src/a.btr", "src/big.btr", "src/z.btr"}));
    }
}

// A file that loses data between its listing and its compression is never stored
// short: it is stored whole in the state its reads saw (read again from its start
// when they met the change), its entry declaring the size it has there.
TEST(ZipParallel, AFileShortenedAfterItsListingIsStoredInOneState) {
    TempDir dir;
    const std::string original = MixedData(3 << 20, 5);
    WriteFile(dir.Posix("src/big.btr"), original);
    const std::string path = dir.Posix("src/big.btr");
    const std::string items = "\"" + dir.Win("src/big.btr").Str() + "\"";
    const Chaine archive = dir.Win("out.zip");
    EZipCmd cmd;
    cmd.operation = EZipCmd::eZipAddItems;
    cmd.archivePath = archive;
    cmd.itemList = items.c_str();
    cmd.level = 9;
    cmd.nameProc = [](EZipNameRecord*, void* user) {  // called once the item's size is known
        return truncate(static_cast<std::string*>(user)->c_str(), 1 << 20);
    };
    cmd.nameData = const_cast<std::string*>(&path);
    ASSERT_EQ(cmd.dzip(), 0);
    std::string stored;
    ASSERT_EQ(RunShell("unzip -p " + Quote(dir.Posix("out.zip")), &stored), 0) << stored;
    EXPECT_TRUE(stored == original || stored == original.substr(0, 1 << 20)) << stored.size();
}

// Items handed out in batches of groups: every item runs once, a batch's items in order on
// one worker, and two batches of one group never at the same time, while other groups run
// beside them; a barrier item starts only after every earlier item.
TEST(ZipParallel, BatchesOfOneGroupNeverRunTogether) {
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
            std::this_thread::sleep_for(std::chrono::microseconds(50));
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
