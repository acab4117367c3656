/*
 * Writes ZIP entries one after the other through an ArchiveOutput and keeps a Record of each, from
 * which the central directory is built at the end. The order is Begin, Write as often as needed,
 * then End or Abandon, and Finish once no entry is open; open_ guards it. Begin keeps the name,
 * enters it in the name table and writes the local header; End checks that header against the data
 * or patches it. Failures go through Fail, which keeps the first error code.
 */
#include "zip/ZipWriter.h"

#include "zip/ArchiveOutput.h"
#include "zip/ZipFormat.h"

#include <cerrno>
#include <algorithm>
#include <functional>

namespace {

using namespace zipformat;

constexpr std::uint16_t kAesVersion = 2;        // AE-2
constexpr std::uint64_t kAesSmallEntry = 20;    // below it, AE-2 stores no CRC
constexpr std::uint16_t kMadeBy = 0x0300 | 63;  // Unix, 6.3
// The upper 16 bits hold the Unix mode, hence the shift.
constexpr std::uint32_t kFileAttributes = 0100666u << 16;
constexpr std::uint32_t kDirectoryAttributes = 0040777u << 16;
constexpr std::uint64_t kEntries16 = 0xFFFFu;
// Salt, password verifier and authentication code: with WinZip's 16, 2 and 10 bytes, 100 bytes of
// data are stored as 128.
constexpr std::size_t kAesOverhead = 16 + winzipaes::kVerifierLength + winzipaes::kCodeLength;

// Little-endian fields, appended.
struct Bytes {
    std::vector<unsigned char> data;
    // Keeps the low 16 bits, low byte first. U32 and U64 build on it: U32(0x12345678) appends 78
    // 56 34 12.
    void U16(std::uint64_t v) {
        data.push_back(static_cast<unsigned char>(v));
        data.push_back(static_cast<unsigned char>(v >> 8));
    }
    void U32(std::uint64_t v) {
        U16(v & 0xFFFF);
        U16((v >> 16) & 0xFFFF);
    }
    void U64(std::uint64_t v) {
        U32(v & k32);
        U32(v >> 32);
    }
    void Put(std::string_view text) { data.insert(data.end(), text.begin(), text.end()); }
    // The WinZip AES extra field, in local and central headers alike.
    void AesField(std::uint16_t method) {
        U16(kAesField);
        // The bytes that follow: version 2, "AE" 2, strength 1, method 2. With the 4 bytes of id
        // and length this makes the 11 that both headers count.
        U16(7);
        U16(kAesVersion);
        Put("AE");
        data.push_back(winzipaes::kWriteStrength);
        U16(method);
    }
};

bool IsAscii(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// DOS time and date in the local zone; times before 1980 become 1980.
void DosTime(std::time_t t, std::uint16_t& time, std::uint16_t& date) {
    struct tm local {};
    if (localtime_r(&t, &local) == nullptr) {
        date = (1 << 5) + 1;
        time = 0;
        return;
    }
    // Only the year is raised: 5 March 1975 is stored as 5 March 1980.
    if (local.tm_year < 80) local.tm_year = 80;
    // For 5 March 2024, 14:30:45: date is (44 << 9) + (3 << 5) + 5 = 22629, time is (14 << 11) +
    // (30 << 5) + 22 = 29654. Seconds are kept in steps of two, so 45 reads back as 44.
    date = static_cast<std::uint16_t>(((local.tm_year + 1900 - 1980) << 9) + ((local.tm_mon + 1) << 5) + local.tm_mday);
    time = static_cast<std::uint16_t>((local.tm_hour << 11) + (local.tm_min << 5) + (local.tm_sec >> 1));
}

// A value too large for its 32-bit field becomes 0xFFFFFFFF, which sends the reader to the ZIP64
// field.
std::uint32_t Saturated(std::uint64_t value) { return static_cast<std::uint32_t>(value >= k32 ? k32 : value); }

}  // namespace

// What the central directory needs of one entry; its name is in names_.
struct ZipWriter::Record {
    std::uint64_t offset = 0;          // of the local header
    std::uint64_t compressedSize = 0;  // the data as stored (with the AES salt, verifier and code)
    std::uint64_t size = 0;
    std::uint64_t nameOffset = 0;  // in names_, or with kSharedName in sharedNames_
    std::uint32_t crc = 0;
    std::uint16_t time = 0;
    std::uint16_t date = 0;
    std::uint16_t nameLength = 0;
    std::uint16_t flags = 0;
    std::uint8_t method = 0;  // 0 or 8: the compression under any encryption
    bool directory = false;
    bool encrypted = false;
    // Set once in Begin, so that the header keeps its length when End writes it again.
    bool zip64Local = false;  // the local header carries a ZIP64 field

    // Marks a name kept in the caller's pool; a bit of the offset keeps the record at 48 bytes.
    static constexpr std::uint64_t kSharedName = std::uint64_t{1} << 63;

    // The highest need wins, so the tests run from the top: an encrypted entry with ZIP64 fields
    // says 51, not 45.
    std::uint16_t VersionNeeded(bool zip64) const {
        if (encrypted) return 51;
        if (zip64 || zip64Local) return 45;
        return method == kDeflated || directory ? 20 : 10;
    }
    // The crc member keeps the real value, since End compares with it; only the headers show 0.
    std::uint32_t StoredCrc() const { return encrypted && size < kAesSmallEntry ? 0 : crc; }
};

// The entry names already taken: open addressing over record indices, 8 bytes an
// entry at most, the names themselves staying in the pool.
struct ZipWriter::NameTable {
    static constexpr std::uint32_t kRemoved = 0xFFFFFFFFu;  // a name taken back: lookups go past it
    std::vector<std::uint32_t> slots;                       // record index + 1; 0 is free
    // Counts removed slots too until the next rebuild, because searches must walk over them like
    // taken ones.
    std::size_t used = 0;

    static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    template <class NameOfIndex>
    bool Contains(std::string_view name, const NameOfIndex& nameOf) const {
        if (slots.empty()) return false;
        // The size is a power of two (64, then doubled), so the mask wraps the index round. At
        // least half of the slots are free, which is what ends the search for a missing name.
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = Hash(name) & mask;; at = (at + 1) & mask) {
            if (slots[at] == 0) return false;
            if (slots[at] != kRemoved && nameOf(slots[at] - 1) == name) return true;
        }
    }

    void Remove(std::uint32_t index, std::string_view name) {
        const std::size_t mask = slots.size() - 1;
        for (std::size_t at = Hash(name) & mask; slots[at] != 0; at = (at + 1) & mask)
            if (slots[at] == index + 1) {
                // Writing 0 here would break the chain: a name placed further on after a collision
                // would no longer be found.
                slots[at] = kRemoved;
                return;
            }
    }

    template <class NameOfIndex>
    void Add(std::uint32_t index, const NameOfIndex& nameOf) {
        // Grows before the table gets more than half full: 64 slots for the first name, 128 at the
        // 33rd. The rebuild leaves removed slots out and hashes the names again, as no hash is
        // stored.
        if (2 * (used + 1) > slots.size()) {
            std::vector<std::uint32_t> old(std::max<std::size_t>(64, 2 * slots.size()), 0);
            old.swap(slots);
            used = 0;
            for (const std::uint32_t slot : old)
                if (slot != 0 && slot != kRemoved) Place(slot, nameOf(slot - 1));
        }
        Place(index + 1, nameOf(index));
    }

    // Takes the first free slot without looking for an equal name; removed slots are not used
    // again.
    void Place(std::uint32_t slot, std::string_view name) {
        const std::size_t mask = slots.size() - 1;
        std::size_t at = Hash(name) & mask;
        while (slots[at] != 0) at = (at + 1) & mask;
        slots[at] = slot;
        ++used;
    }
};

ZipWriter::ZipWriter(ArchiveOutput& output, std::string password, std::size_t expectedEntries)
    : output_(output), password_(std::move(password)), nameTable_(std::make_unique<NameTable>()) {
    static_assert(sizeof(Record) <= 48, "one record per entry of archives of a million entries");
    records_.reserve(expectedEntries);
}

// Defaulted here, where Record and NameTable are complete types, which destroying the members
// needs.
ZipWriter::~ZipWriter() = default;

std::size_t ZipWriter::Count() const { return records_.size(); }

// Turns 0 into EIO, so that Error() is not 0 after a failure. The result is false in every case,
// which lets callers write "done || Fail(code)".
bool ZipWriter::Fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
    return false;
}

bool ZipWriter::Put(const void* data, std::size_t size) { return output_.Append(data, size) || Fail(output_.Error()); }

// The view points into names_ or the shared pool. Appending to names_ may move its text, so do not
// hold a view across a Begin.
std::string_view ZipWriter::NameOf(const Record& record) const {
    if ((record.nameOffset & Record::kSharedName) != 0)
        return sharedNames_.substr(record.nameOffset & ~Record::kSharedName, record.nameLength);
    return std::string_view(names_).substr(record.nameOffset, record.nameLength);
}

std::uint64_t ZipWriter::KeepName(std::string_view name) {
    // std::less_equal orders unrelated pointers consistently, which the built-in <= does not
    // promise.
    const std::less_equal<const char*> notAfter;
    // The whole name must lie inside the pool. One that starts 100 bytes into it gives 100 with
    // the top bit set.
    if (!sharedNames_.empty() && notAfter(sharedNames_.data(), name.data()) &&
        notAfter(name.data() + name.size(), sharedNames_.data() + sharedNames_.size()))
        return static_cast<std::uint64_t>(name.data() - sharedNames_.data()) | Record::kSharedName;
    const std::uint64_t offset = names_.size();
    names_.append(name);
    return offset;
}

bool ZipWriter::Contains(std::string_view name) const {
    return nameTable_->Contains(name, [this](std::uint32_t i) { return NameOf(records_[i]); });
}

// Built in Begin and, when the sizes were not known, again in End, where it overwrites the first
// one in place. Both must have the same length, so name, encrypted and zip64Local must not change
// in between.
std::vector<unsigned char> ZipWriter::LocalHeader(const Record& record) const {
    const std::string_view name = NameOf(record);
    Bytes h;
    h.data.reserve(kLocalSize + name.size() + 11 + 20);
    h.U32(kLocalSignature);
    h.U16(record.VersionNeeded(record.compressedSize >= k32 || record.size >= k32));
    h.U16(record.flags);
    h.U16(record.encrypted ? kAesMethod : record.method);
    h.U16(record.time);
    h.U16(record.date);
    h.U32(record.StoredCrc());
    // One value at the limit marks both, because the local ZIP64 field carries both sizes. Below
    // the limit the plain fields hold the real sizes and the ZIP64 field repeats them.
    if (record.zip64Local && (record.compressedSize >= k32 || record.size >= k32)) {
        h.U32(k32);
        h.U32(k32);
    } else {
        h.U32(Saturated(record.compressedSize));
        h.U32(Saturated(record.size));
    }
    h.U16(name.size());
    h.U16((record.encrypted ? 11 : 0) + (record.zip64Local ? 20 : 0));
    h.Put(name);
    if (record.encrypted) h.AesField(record.method);
    if (record.zip64Local) {
        h.U16(kZip64Field);
        h.U16(16);
        h.U64(record.size);
        h.U64(record.compressedSize);
    }
    // A plain return would copy, since h.data is a member and not itself a local variable.
    return std::move(h.data);
}

// Does not refuse a name that is already taken; a caller that needs unique names asks Contains
// first.
bool ZipWriter::Begin(const Entry& entry, bool known, std::uint32_t crc, std::uint64_t compressedSize,
                      winzipaes::Encryptor* aes) {
    // The limit on records keeps index + 1 below kRemoved in the name table.
    if (open_ || entry.name.empty() || entry.name.size() > 0xFFFF || records_.size() >= 0xFFFFFFFEu)
        return Fail(EINVAL);
    Record record;
    record.offset = output_.Size();
    record.size = entry.directory ? 0 : entry.size;
    record.nameOffset = KeepName(entry.name);
    record.nameLength = static_cast<std::uint16_t>(entry.name.size());
    record.directory = entry.directory;
    record.method = static_cast<std::uint8_t>(entry.directory ? kStored : entry.method);
    record.encrypted = !entry.directory && !password_.empty();
    record.zip64Local = !entry.directory && entry.size >= kZip64Declared;
    record.flags =
        static_cast<std::uint16_t>((entry.directory ? 0 : entry.levelFlags) | (IsAscii(entry.name) ? 0 : kFlagUtf8) |
                                   (record.encrypted ? kFlagEncrypted : 0));
    DosTime(entry.mtime, record.time, record.date);
    // A directory has no data, so its zero sizes and CRC are final and End has nothing to patch.
    known_ = known || entry.directory;
    if (known_) {
        record.crc = entry.directory ? 0 : crc;
        record.compressedSize = entry.directory ? 0 : compressedSize + (record.encrypted ? kAesOverhead : 0);
    }
    // Must come before Add, which reads the new entry's name through records_.
    records_.push_back(record);
    nameTable_->Add(static_cast<std::uint32_t>(records_.size() - 1),
                    [this](std::uint32_t i) { return NameOf(records_[i]); });

    const std::vector<unsigned char> header = LocalHeader(record);
    if (!Put(header.data(), header.size())) return false;
    // Taken before the salt and verifier are written, so that End counts them in the compressed
    // size.
    dataStart_ = output_.Size();
    open_ = true;
    if (record.encrypted) {
        if (aes != nullptr && aes->Started())
            encryptor_ = std::move(*aes);
        else if (!encryptor_.Start(password_, winzipaes::kWriteStrength))
            return Fail(ENOMEM);
        if (!Put(encryptor_.Lead(), encryptor_.LeadLength())) return false;
    }
    return true;
}

bool ZipWriter::Write(unsigned char* data, std::size_t size) {
    if (!open_) return Fail(EINVAL);
    // Encrypts in the caller's buffer, which no longer holds the plain data afterwards. An
    // encryptor that is already finished means the data came encrypted, and a second pass would
    // spoil it.
    if (records_.back().encrypted && !encryptor_.Finished()) encryptor_.Update(data, size);
    return Put(data, size);
}

bool ZipWriter::End(std::uint32_t crc) {
    if (!open_) return Fail(EINVAL);
    open_ = false;
    Record& record = records_.back();
    if (record.encrypted) {
        if (!encryptor_.Finished() && !encryptor_.Finish()) return Fail(ENOMEM);
        if (!Put(encryptor_.Code(), winzipaes::kCodeLength)) return false;
    }
    const std::uint64_t written = output_.Size() - dataStart_;
    if (record.directory) return written == 0 || Fail(EIO);
    // The header is already out and is not patched for such an entry, so a mismatch is reported as
    // a failure.
    if (known_) return (written == record.compressedSize && crc == record.crc) || Fail(EIO);
    record.crc = crc;
    record.compressedSize = written;
    // Only the CRC and compressed size are new here; the uncompressed size stays as declared to
    // Begin.
    const std::vector<unsigned char> header = LocalHeader(record);
    return output_.Patch(record.offset, header.data(), header.size()) || Fail(output_.Error());
}

bool ZipWriter::Abandon() {
    if (!open_) return Fail(EINVAL);
    open_ = false;
    const Record& record = records_.back();
    // Must run while the record and its name still exist, as the search starts from the name's
    // hash.
    nameTable_->Remove(static_cast<std::uint32_t>(records_.size() - 1), NameOf(record));
    // Copied, because pop_back destroys the record that the reference points to.
    const std::uint64_t offset = record.offset;
    // The open entry's name is the last one in names_, so cutting at its offset removes nothing
    // else.
    if ((record.nameOffset & Record::kSharedName) == 0) names_.resize(record.nameOffset);
    records_.pop_back();
    return output_.Truncate(offset) || Fail(output_.Error());
}

// Unlike the local header, the ZIP64 field here holds just the values that reach the limit, in the
// order size, compressed size, offset; their 0xFFFFFFFF marks tell the reader which are there. A
// small entry placed past 4 GiB has the offset alone: 8 bytes, or 12 with id and length.
bool ZipWriter::WriteCentralRecord(const Record& record) {
    const bool bigSize = record.size >= k32;
    const bool bigCompressed = record.compressedSize >= k32;
    const bool bigOffset = record.offset >= k32;
    const bool zip64 = bigSize || bigCompressed || bigOffset;
    const std::string_view name = NameOf(record);
    Bytes c;
    c.data.reserve(kCentralSize + name.size() + 11 + 28);
    c.U32(kCentralSignature);
    c.U16(kMadeBy);
    c.U16(record.VersionNeeded(zip64));
    c.U16(record.flags);
    c.U16(record.encrypted ? kAesMethod : record.method);
    c.U16(record.time);
    c.U16(record.date);
    c.U32(record.StoredCrc());
    c.U32(Saturated(record.compressedSize));
    c.U32(Saturated(record.size));
    c.U16(name.size());
    const std::size_t zip64Length = 8 * (bigSize + bigCompressed + bigOffset);
    c.U16((record.encrypted ? 11 : 0) + (zip64 ? 4 + zip64Length : 0));
    c.U16(0);  // comment
    c.U16(0);  // disk
    c.U16(0);  // internal attributes
    c.U32(record.directory ? kDirectoryAttributes : kFileAttributes);
    c.U32(Saturated(record.offset));
    c.Put(name);
    if (record.encrypted) c.AesField(record.method);
    if (zip64) {
        c.U16(kZip64Field);
        c.U16(zip64Length);
        if (bigSize) c.U64(record.size);
        if (bigCompressed) c.U64(record.compressedSize);
        if (bigOffset) c.U64(record.offset);
    }
    return Put(c.data.data(), c.data.size());
}

bool ZipWriter::WriteEndRecords(std::uint64_t directoryOffset, std::uint64_t directorySize, bool zip64Entries,
                                std::string_view comment) {
    const std::uint64_t count = records_.size();
    Bytes e;
    if (zip64Entries || directoryOffset > k32 || count > kEntries16) {
        // The ZIP64 end record directly follows the directory; the locator below gives readers
        // this position.
        const std::uint64_t zip64End = directoryOffset + directorySize;
        e.U32(kZip64EndSignature);
        // The length of the record after this field: 2 + 2 + 4 + 4 + 4 * 8 = 44.
        e.U64(44);
        e.U16(45);
        e.U16(45);
        e.U32(0);
        e.U32(0);
        e.U64(count);
        e.U64(count);
        e.U64(directorySize);
        e.U64(directoryOffset);
        e.U32(kZip64LocatorSignature);
        e.U32(0);
        e.U64(zip64End);
        e.U32(1);
    }
    e.U32(kEndSignature);
    // Two 16-bit disk numbers written at once, both 0.
    e.U32(0);
    // Exactly 65,535 entries still fit: the field holds the true count, and the count alone adds
    // no ZIP64 records.
    e.U16(count >= kEntries16 ? kEntries16 : count);
    e.U16(count >= kEntries16 ? kEntries16 : count);
    e.U32(Saturated(directorySize));
    e.U32(Saturated(directoryOffset));
    e.U16(comment.size());
    e.Put(comment);
    return Put(e.data.data(), e.data.size());
}

// The directory's size is the growth of the output while its records are written, so nothing else
// may be appended in between. With no entries, just the 22-byte end record and the comment are
// written.
bool ZipWriter::Finish(std::string_view comment) {
    if (open_ || comment.size() > 0xFFFF) return Fail(EINVAL);
    const std::uint64_t directoryOffset = output_.Size();
    bool zip64Entries = false;
    for (const Record& record : records_) {
        if (!WriteCentralRecord(record)) return false;
        zip64Entries = zip64Entries || record.size >= k32 || record.compressedSize >= k32 || record.offset >= k32;
    }
    return WriteEndRecords(directoryOffset, output_.Size() - directoryOffset, zip64Entries, comment);
}
