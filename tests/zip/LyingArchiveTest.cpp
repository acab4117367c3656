// Archives that lie: their central directory contradicts their local headers, two
// entries share data, an entry inflates past its declared size, an AES entry was
// changed after it was written. Each is built here by byte-patching an archive the
// test writes, and none may extract anything nor pass a test.
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"

#include "ZipTestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

using namespace ziptest;
namespace fs = std::filesystem;

namespace {

// argv[1] the source archive, argv[2] the patched one, argv[3] the change, argv[4]
// an entry name. Central records and local headers are found through zipfile.
const char* const kPatcher = R"PY(
import hashlib, struct, sys, zipfile
src, dst, change, name = sys.argv[1:5]
data = bytearray(open(src, 'rb').read())
infos = zipfile.ZipFile(src).infolist()
info = next(i for i in infos if i.filename == name)
eocd = data.rfind(b'PK\x05\x06')
cd_offset = struct.unpack_from('<I', data, eocd + 16)[0]
def central(n):
    at = cd_offset
    while True:
        nl, xl, cl = struct.unpack_from('<HHH', data, at + 28)
        if data[at + 46:at + 46 + nl].decode('utf-8', 'replace') == n:
            return at
        at += 46 + nl + xl + cl
def data_offset(i):
    nl, xl = struct.unpack_from('<HH', data, i.header_offset + 26)
    return i.header_offset + 30 + nl + xl
c = central(name)
if change == 'rename-local':
    at = info.header_offset + 30
    data[at] = ord('X')
elif change == 'crc-local':
    data[info.header_offset + 14] ^= 0x01
elif change == 'method-local':
    struct.pack_into('<H', data, info.header_offset + 8, 0)
elif change == 'same-data':
    # the entry becomes a second name for the first entry's data
    first = infos[0]
    f = central(first.filename)
    data[c + 16:c + 28] = data[f + 16:f + 28]
    data[c + 42:c + 46] = data[f + 42:f + 46]
elif change == 'declare-100':
    struct.pack_into('<I', data, info.header_offset + 22, 100)
    struct.pack_into('<I', data, c + 24, 100)
elif change == 'descriptor-crc':
    # the CRC of the data descriptor that follows the data (signature first)
    at = data_offset(info) + info.compress_size
    assert data[at:at + 4] == b'PK\x07\x08'
    data[at + 4] ^= 0x01
elif change == 'flip-ciphertext':
    data[data_offset(info) + 16 + 2 + 3] ^= 0x20
elif change == 'flip-code':
    data[data_offset(info) + info.compress_size - 3] ^= 0x20
elif change == 'verifier-of':
    # the verifier of another password: that password passes this entry's verifier
    other = sys.argv[5].encode()
    at = data_offset(info)
    keys = hashlib.pbkdf2_hmac('sha1', other, bytes(data[at:at + 16]), 1000, 66)
    data[at + 16:at + 18] = keys[64:66]
else:
    raise SystemExit('unknown change ' + change)
open(dst, 'wb').write(data)
)PY";

// An overlapping entry: "cache.txt" is stored, and its content is a whole local
// header with data for "evil.txt"; a second central record points into it.
const char* const kOverlap = R"PY(
import io, struct, sys, zipfile
dst = sys.argv[1]
inner = io.BytesIO()
with zipfile.ZipFile(inner, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('evil.txt', 'evil ' * 20)
inner = inner.getvalue()
ieocd = inner.rfind(b'PK\x05\x06')
icd = struct.unpack_from('<I', inner, ieocd + 16)[0]
local, record = inner[:icd], bytearray(inner[icd:ieocd])
outer = io.BytesIO()
with zipfile.ZipFile(outer, 'w', zipfile.ZIP_STORED) as z:
    z.writestr('ok.txt', 'fine')
    z.writestr('cache.txt', local)
data = bytearray(outer.getvalue())
eocd = data.rfind(b'PK\x05\x06')
count, size, cd = struct.unpack_from('<HII', data, eocd + 10)
cache = zipfile.ZipFile(outer).getinfo('cache.txt')
nl, xl = struct.unpack_from('<HH', data, cache.header_offset + 26)
struct.pack_into('<I', record, 42, cache.header_offset + 30 + nl + xl)
out = data[:eocd] + record + data[eocd:]
e = len(data[:eocd]) + len(record)
struct.pack_into('<HHI', out, e + 8, count + 1, count + 1, size + len(record))
open(dst, 'wb').write(out)
)PY";

// Runs kPatcher on a copy of the source and returns the path of the result, which is named after
// the change. Two calls with the same change in one directory therefore write the same file. extra
// becomes argv[5], which the script reads for "verifier-of" alone.
std::string Patch(const TempDir& dir, const std::string& source, const std::string& change, const std::string& entry,
                  const std::string& extra = "") {
    const std::string patched = dir.Posix(change + ".zip");
    std::vector<std::string> args{source, patched, change, entry};
    if (!extra.empty()) args.push_back(extra);
    // An entry name that is not in the archive, or an unknown change, makes the script end with an
    // error, and the message says which change it was. The check is an EXPECT because ASSERT
    // returns without a value and cannot be used in a function that returns a string.
    EXPECT_EQ(RunPython(kPatcher, args), 0) << change;
    return patched;
}

// A backup-like archive of the writer, AES-256 when a password is given.
std::string WriterArchive(const TempDir& dir, const char* name, const char* password) {
    WriteFile(dir.Posix("src/Infos.btr"), SampleData(40000, 21));
    WriteFile(dir.Posix("src/Durand.cpt"), SampleData(900, 22));
    WriteFile(dir.Posix("src/Notes.txt"), SampleData(3000, 23));
    std::string items;
    // The list is made of Windows paths in double quotes, each followed by a space:
    // "<dir>\src\Infos.btr" "<dir>\src\Durand.cpt" and so on.
    for (const char* file : {"Infos.btr", "Durand.cpt", "Notes.txt"})
        items += "\"" + dir.Win("src").Str() + "\\" + file + "\" ";
    const Chaine archive = dir.Win(name);
    EZipCmd zip;
    zip.operation = EZipCmd::eZipAddItems;
    zip.archivePath = archive;
    zip.itemList = items.c_str();
    zip.level = 9;
    // Declared outside the if so that the password text is still alive when dzip() runs, however
    // the command keeps it.
    const Chaine secret(password != nullptr ? password : "");
    if (password != nullptr) {
        zip.encryptFlag = 1;
        zip.password = secret;
    }
    EXPECT_EQ(zip.dzip(), 0);
    return dir.Posix(name);
}

// The writer names its entries after the full path of the source file, temporary directory
// included, so a test cannot spell a name in advance and looks it up by its end. Without a match
// the test is marked as failed and the result is empty.
std::string EntryEndingWith(const std::string& archive, const std::string& suffix) {
    EUnzipCmd list(ToWin(archive), nullptr, nullptr);
    for (const std::string& name : EntryNames(list))
        if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            return name;
    // ADD_FAILURE records the failure but does not leave the function, hence the return that
    // follows.
    ADD_FAILURE() << "no entry ending with " << suffix;
    return {};
}

// What the three operations gave for one archive. The three codes have no initial value: TryAll
// sets one of them in each of its three turns. The problems come from Verify, the tree from the
// output directory.
struct Outcome {
    int extract, test, verify;
    std::vector<EUnzipProblem> problems;
    std::vector<std::string> written;
};

// Runs Extract, Test and Verify in that order, each on a new command, so that nothing a command
// remembers from one operation can influence the next.
Outcome TryAll(const TempDir& dir, const std::string& archive, const char* password) {
    Outcome outcome;
    // The directory is emptied first, so what is listed at the end comes from this archive and not
    // from the previous case.
    fs::remove_all(dir.Posix("out"));
    fs::create_directories(dir.Posix("out"));
    for (int op = 0; op < 3; ++op) {
        EUnzipCmd unzip(ToWin(archive), dir.Win("out"), "*");
        // The entries lie below directories such as Durand/, and "*" reaches them only with
        // recursion.
        unzip.recurse = 1;
        // A null password means an archive that is not encrypted: decryption then stays off.
        unzip.decryptFlag = password != nullptr;
        unzip.password = password;
        if (op == 0)
            outcome.extract = unzip.Extract();
        else if (op == 1)
            outcome.test = unzip.Test();
        else
            outcome.verify = unzip.Verify(outcome.problems);
    }
    // Listed after the three operations, so a file left behind by Test or Verify would show up as
    // well as one left by Extract.
    outcome.written = ListTree(dir.Posix("out"));
    return outcome;
}

}  // namespace

// Four untouched archives are built first (deflated, streamed, AES from the writer, AES from
// 7-Zip), then one patched archive for each lie. Each lie must give eBadArchive from the three
// operations and be reported under the right entry. The untouched ones are tried last, to show
// that the refusals come from the patched bytes.
TEST(LyingArchive, NoneIsExtractedNorPassesTheTest) {
    TempDir dir;
    const std::string plain = dir.Posix("plain.zip");
    // The order of the entries matters: "same-data" copies the CRC, sizes and header offset of the
    // first entry, Infos.btr, into the central record of a.btr.
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('Durand/Infos.btr', 'infos ' * 500)\n"
                        "    z.writestr('Durand/Durand.cpt', 'marker ' * 50)\n"
                        "    z.writestr('Durand/ZAV.1/a.btr', 'year ' * 300)\n",
                        {plain}),
              0);
    // Written to a pipe-like stream, zipfile puts sizes and CRC in data descriptors.
    const std::string streamed = dir.Posix("streamed.zip");
    // RawIOBase gives no working seek, so zipfile cannot go back to fill in the local header. It
    // writes a descriptor after the data, starting with the signature that "descriptor-crc"
    // asserts before it changes the CRC behind it.
    ASSERT_EQ(RunPython("import io, sys, zipfile\n"
                        "class Stream(io.RawIOBase):\n"
                        "    def __init__(self, f): self.f = f\n"
                        "    def writable(self): return True\n"
                        "    def write(self, b): return self.f.write(b)\n"
                        "with open(sys.argv[1], 'wb') as f:\n"
                        "    with zipfile.ZipFile(Stream(f), 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "        z.writestr('Durand/Infos.btr', 'infos ' * 500)\n"
                        "        z.writestr('Durand/Durand.cpt', 'marker ' * 50)\n",
                        {streamed}),
              0);
    const std::string aes = WriterArchive(dir, "aes.zip", "Secret9");
    // Must outlive the cases below, which keep infos.c_str() and not a copy.
    const std::string infos = EntryEndingWith(aes, "Infos.btr");
    // A directory of its own: the table makes its patched archives before the first case runs, and
    // "flip-ciphertext" and "flip-code" are used for both AES archives. In one directory the
    // second patch would replace the first.
    TempDir seven;
    WriteFile(seven.Posix("src/Common/param.ewg"), SampleData(6000, 24));
    WriteFile(seven.Posix("src/Common/banques.ewg"), SampleData(2000, 25));
    const std::string sevenZip = seven.Posix("7z.zip");
    std::string output;
    // Stored (-mx0): a changed byte changes one byte of content, and the CRC is 0.
    ASSERT_EQ(RunShell("cd " + Quote(seven.Posix("src")) + " && 7z a -tzip -mx0 -mem=AES256 -pSecret7 " +
                           Quote(sevenZip) + " Common",
                       &output),
              0)
        << output;

    // A null password marks a structural lie, for which the loop also demands an empty output
    // directory. entry is the name that must be reported and must not be found on disk.
    struct Case {
        const char* what;
        std::string archive;
        const char* password;
        const char* entry;
    };
    // In an AES-256 entry the data is a 16-byte salt, a 2-byte verifier, the ciphertext and a
    // 10-byte code. "flip-ciphertext" changes offset 16 + 2 + 3 = 21, the fourth encrypted byte;
    // "flip-code" changes the third byte from the end, inside the code. The password verifier
    // stays intact in both, so the password itself is accepted.
    const Case cases[] = {
        {"local header renamed", Patch(dir, plain, "rename-local", "Durand/Durand.cpt"), nullptr, "Durand/Durand.cpt"},
        {"local CRC differs", Patch(dir, plain, "crc-local", "Durand/ZAV.1/a.btr"), nullptr, "Durand/ZAV.1/a.btr"},
        {"local method differs", Patch(dir, plain, "method-local", "Durand/Infos.btr"), nullptr, "Durand/Infos.btr"},
        {"data descriptor differs", Patch(dir, streamed, "descriptor-crc", "Durand/Infos.btr"), nullptr,
         "Durand/Infos.btr"},
        {"two entries, one data", Patch(dir, plain, "same-data", "Durand/ZAV.1/a.btr"), nullptr, "Durand/ZAV.1/a.btr"},
        {"entry inside another's data",
         [&] {
             // Made by its own script, since Patch needs an existing archive. cache.txt is stored,
             // so its content lies in the file byte for byte and the added central record can
             // point at the local header within it. The entry count goes from 2 to 3.
             const std::string path = dir.Posix("overlap.zip");
             EXPECT_EQ(RunPython(kOverlap, {path}), 0);
             return path;
         }(),
         nullptr, "evil.txt"},
        {"AES ciphertext changed", Patch(dir, aes, "flip-ciphertext", infos), "Secret9", infos.c_str()},
        {"AES code changed", Patch(dir, aes, "flip-code", infos), "Secret9", infos.c_str()},
        {"7-Zip AES entry with CRC 0 changed", Patch(seven, sevenZip, "flip-ciphertext", "Common/param.ewg"), "Secret7",
         "Common/param.ewg"},
        {"7-Zip AES code changed", Patch(seven, sevenZip, "flip-code", "Common/banques.ewg"), "Secret7",
         "Common/banques.ewg"},
    };
    for (const Case& c : cases) {
        const Outcome o = TryAll(dir, c.archive, c.password);
        // EXPECT and not ASSERT, so that one failing lie does not hide the results of those after
        // it.
        EXPECT_EQ(o.extract, EUnzipCmd::eBadArchive) << c.what;
        EXPECT_EQ(o.test, EUnzipCmd::eBadArchive) << c.what;
        EXPECT_EQ(o.verify, EUnzipCmd::eBadArchive) << c.what;
        // A structural lie stops everything before the first write; a changed AES entry
        // is found at its end, and only its own file is removed (the caller drops the rest).
        if (c.password == nullptr) {
            // TryAll creates the directory itself, so an empty listing means that not even a
            // subdirectory was made.
            EXPECT_TRUE(o.written.empty()) << c.what << ": " << o.written.size() << " written";
        }
        // A search within the path, so a leftover with something added to the entry's name is
        // caught too.
        for (const std::string& file : o.written) EXPECT_EQ(file.find(c.entry), std::string::npos) << c.what;
        // Verify may report several problems; it is enough that one of them carries the name of
        // the patched entry.
        bool named = false;
        for (const EUnzipProblem& p : o.problems) named |= p.entry.Str() == c.entry;
        EXPECT_TRUE(named) << c.what;
    }
    // The untouched archives are sound.
    for (const auto& [archive, password] :
         {std::pair{plain, (const char*)nullptr}, std::pair{streamed, (const char*)nullptr}, std::pair{aes, "Secret9"},
          std::pair{sevenZip, "Secret7"}}) {
        // These are the very files the patches were made from, so a fault in how they were built
        // would show here.
        const Outcome o = TryAll(dir, archive, password);
        EXPECT_EQ(o.extract, 0) << archive;
        EXPECT_EQ(o.verify, 0) << archive;
        EXPECT_TRUE(o.problems.empty()) << archive;
    }
}

// Both passwords must end as a wrong password and not as a damaged archive: "Secret9" no longer
// matches the replaced verifier of Infos.btr, while "Autre" matches it but does not give the keys
// the data was encrypted with.
TEST(LyingArchive, AWrongPasswordThatPassesTheVerifierIsAWrongPassword) {
    TempDir dir;
    const std::string aes = WriterArchive(dir, "aes.zip", "Secret9");
    const std::string infos = EntryEndingWith(aes, "Infos.btr");
    // "Autre" now passes the verifier of Infos.btr, but is not the archive's password.
    const std::string lying = Patch(dir, aes, "verifier-of", infos, "Autre");
    for (const char* password : {"Autre", "Secret9"}) {
        const Outcome o = TryAll(dir, lying, password);
        EXPECT_EQ(o.extract, EUnzipCmd::eWrongPassword) << password;
        EXPECT_EQ(o.test, EUnzipCmd::eWrongPassword) << password;
        EXPECT_EQ(o.verify, EUnzipCmd::eWrongPassword) << password;
        for (const std::string& file : o.written) EXPECT_EQ(file.find(infos), std::string::npos) << password;
    }
}

namespace {

// Follows the size of one file during an extraction. largest stays 0 if the file is not there at
// any callback.
struct Watch {
    std::string target;
    off_t largest = 0;
};

// Has the signature of both the file and the percent callback, so one function can serve as the
// two and look at the disk more often. It keeps the peak, because the file may be gone by the end.
// Returning 0 lets the run go on.
int WatchSize(const char*, int, void* user) {
    auto* watch = static_cast<Watch*>(user);
    struct stat st {};
    if (stat(watch->target.c_str(), &st) == 0 && st.st_size > watch->largest) watch->largest = st.st_size;
    return 0;
}

}  // namespace

TEST(LyingArchive, AnEntryStopsAtItsDeclaredSize) {
    // 50 MB of zeros declared as 100 bytes in both headers: the CRC would only tell
    // at the end, after the disk took it all.
    TempDir dir;
    const std::string source = dir.Posix("zeros.zip");
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                        "    z.writestr('bomb.bin', bytes(50 << 20))\n",
                        {source}),
              0);
    // The size is changed in the local header and in the central record alike, so comparing the
    // two finds no contradiction. The limit has to act while the data is inflated.
    const std::string lying = Patch(dir, source, "declare-100", "bomb.bin");
    Watch watch{dir.Posix("out/bomb.bin")};
    EUnzipCmd unzip(ToWin(lying), dir.Win("out"), "*");
    unzip.fileProc = WatchSize;
    unzip.fileData = &watch;
    unzip.percentProc = WatchSize;
    unzip.percentData = &watch;
    EXPECT_EQ(unzip.Extract(), EUnzipCmd::eBadArchive);
    // The peak seen by the callbacks, not the final size: the file is removed afterwards, which
    // the next check covers.
    EXPECT_LE(watch.largest, 100);
    EXPECT_FALSE(Exists(watch.target));
    // Test writes no file, yet it must come to the same verdict.
    EXPECT_EQ(unzip.Test(), EUnzipCmd::eBadArchive);
}

TEST(LyingArchive, AnExtractionTheDiskCannotHoldIsNotBegun) {
    // A consistent archive that declares 2^50 bytes (ZIP64 sizes in both headers).
    TempDir dir;
    const std::string huge = dir.Posix("huge.zip");
    // Built by hand so that both headers agree on the false size. The 32-bit size fields hold
    // 0xFFFFFFFF, which sends the reader to the ZIP64 extra field with its two 64-bit sizes. The
    // payload inflates to 1000 zeros and the CRC is left at 0; neither matters, as the refusal
    // comes before the data is read.
    ASSERT_EQ(RunPython(R"PY(
import struct, sys, zlib
name = b'huge.bin'
body = zlib.compressobj(9, zlib.DEFLATED, -15)
payload = body.compress(b'\0' * 1000) + body.flush()
size = 1 << 50
crc = 0
local_extra = struct.pack('<HHQQ', 1, 16, size, len(payload))
local = struct.pack('<IHHHHHIIIHH', 0x04034b50, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(local_extra)) + name + local_extra
central_extra = struct.pack('<HHQQ', 1, 16, size, len(payload))
central = struct.pack('<IHHHHHHIIIHHHHHII', 0x02014b50, 45, 45, 0, 8, 0, 0x21, crc, 0xFFFFFFFF, 0xFFFFFFFF, len(name), len(central_extra), 0, 0, 0, 0, 0) + name + central_extra
body = local + payload
end = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 1, 1, len(central), len(body), 0)
open(sys.argv[1], 'wb').write(body + central + end)
)PY",
                        {huge}),
              0);
    // Neither out nor out/sub exists, so the free space has to be found without creating the
    // destination.
    EUnzipCmd unzip(ToWin(huge), dir.Win("out/sub"), "*");
    EXPECT_EQ(unzip.Extract(), EUnzipCmd::eNoSpace);
    EXPECT_EQ(unzip.RequiredBytes(), std::uint64_t{1} << 50);
    EXPECT_GT(unzip.AvailableBytes(), 0u);
    EXPECT_FALSE(Exists(dir.Posix("out"))) << "nothing written, not even the directory";
    // The message of the command itself, which knows the figures of the failed run: 2^50 bytes are
    // 1024^5, shown as "1,0 Po" with a decimal comma.
    const std::string text = unzip.ErrorMessage(EUnzipCmd::eNoSpace).ToUtf8();
    EXPECT_NE(text.find("1,0 Po"), std::string::npos) << text;
    EXPECT_NE(text.find("de libre"), std::string::npos) << text;
}

TEST(LyingArchive, AnArchiveChangedInPlaceIsCheckedAgain) {
    // The headers' check is shared between commands on one unchanged file only.
    TempDir dir;
    const std::string archive = dir.Posix("a.zip");
    ASSERT_EQ(RunPython("import sys, zipfile\n"
                        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
                        "    z.writestr('Durand/Infos.btr', 'infos')\n",
                        {archive}),
              0);
    EUnzipCmd before(ToWin(archive), nullptr, nullptr);
    // This first check succeeds, so there is a good result for the next command to reuse wrongly.
    // The first command also stays alive until the end of the test.
    ASSERT_EQ(before.Test(), 0);
    // Changes one byte, the first of the local name: "Durand/Infos.btr" becomes "Xurand/Infos.btr"
    // there, while the central record keeps the true name.
    const std::string lying = Patch(dir, archive, "rename-local", "Durand/Infos.btr");
    WriteFile(archive, ReadFile(lying));  // same path, same size
    EUnzipCmd after(ToWin(archive), nullptr, nullptr);
    EXPECT_EQ(after.Test(), EUnzipCmd::eBadArchive);
}
