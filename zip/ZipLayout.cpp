#include "zip/ZipLayout.h"

#include "zip/ZipFormat.h"
#include "zip/ZipText.h"

#include "platform/ArchiveFiles.h"
#include "platform/HostFiles.h"
#include "runtime/Charset.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

#include <zlib.h>

namespace ziplayout {
namespace {

using namespace zipformat;

std::uint16_t U16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t U32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint64_t U64(const unsigned char* p) { return U32(p) | (static_cast<std::uint64_t>(U32(p + 4)) << 32); }

// The extra field of one header, by tag.
class Extras {
public:
    Extras(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    // The field's data and size; false when absent.
    bool Find(std::uint16_t tag, const unsigned char*& field, std::size_t& length) const {
        std::size_t at = 0;
        while (at + 4 <= size_) {
            const std::uint16_t id = U16(data_ + at);
            const std::size_t len = U16(data_ + at + 2);
            if (at + 4 + len > size_) return false;
            if (id == tag) {
                field = data_ + at + 4;
                length = len;
                return true;
            }
            at += 4 + len;
        }
        return false;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
};

struct Aes {
    int version = 0;
    int strength = 0;
    std::uint16_t method = 0;
};

bool ReadAes(const Extras& extras, Aes& aes) {
    const unsigned char* field = nullptr;
    std::size_t length = 0;
    if (!extras.Find(kAesField, field, length) || length < 7 || field[2] != 'A' || field[3] != 'E') return false;
    aes.version = U16(field);
    aes.strength = field[4];
    aes.method = U16(field + 5);
    return (aes.version == 1 || aes.version == 2) && aes.strength >= 1 && aes.strength <= 3;
}

// The central directory's place: offset, size and entry count.
struct Directory {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
    std::uint64_t count = 0;
    std::uint64_t end = 0;    // where the end records begin (the data must stop before)
    bool consistent = false;  // the records agree with each other and with the file
};

// Finds the end of central directory record (false when there is none: not a ZIP
// archive) and reads the directory's place and the archive comment from it.
bool FindDirectory(int fd, std::uint64_t fileSize, Directory& dir, Layout& layout) {
    if (fileSize < kEndSize) return false;
    const std::uint64_t tailSize = std::min<std::uint64_t>(fileSize, kEndSize + 0xFFFF);
    std::vector<unsigned char> tail(tailSize);
    if (!ReadAt(fd, fileSize - tailSize, tail.data(), tail.size())) return false;
    // The last end record whose comment reaches exactly the end of the file, else the last one.
    std::size_t found = std::string::npos;
    for (std::size_t at = tailSize - kEndSize + 1; at-- > 0;) {
        if (U32(tail.data() + at) != kEndSignature) continue;
        if (found == std::string::npos) found = at;
        if (at + kEndSize + U16(tail.data() + at + 20) == tailSize) {
            found = at;
            break;
        }
    }
    if (found == std::string::npos) return false;
    const unsigned char* end = tail.data() + found;
    const std::uint64_t endOffset = fileSize - tailSize + found;
    const std::size_t commentLength = std::min<std::size_t>(U16(end + 20), tailSize - found - kEndSize);
    layout.comment.assign(reinterpret_cast<const char*>(end + kEndSize), commentLength);
    // One disk only: the entries of this disk are all the entries.
    bool oneDisk = U16(end + 4) == 0 && U16(end + 6) == 0 && U16(end + 8) == U16(end + 10);
    dir.count = U16(end + 10);
    dir.size = U32(end + 12);
    dir.offset = U32(end + 16);
    dir.end = endOffset;
    if (endOffset >= 20 && (dir.count == 0xFFFF || dir.size == k32 || dir.offset == k32)) {
        unsigned char locator[20];
        if (ReadAt(fd, endOffset - 20, locator, sizeof locator) && U32(locator) == kZip64LocatorSignature) {
            const std::uint64_t at = U64(locator + 8);
            unsigned char record[56];
            if (at > fileSize || sizeof record > fileSize - at || !ReadAt(fd, at, record, sizeof record) ||
                U32(record) != kZip64EndSignature)
                return true;
            dir.count = U64(record + 32);
            dir.size = U64(record + 40);
            dir.offset = U64(record + 48);
            dir.end = at;
            oneDisk = U32(record + 16) == 0 && U32(record + 20) == 0 && U64(record + 24) == U64(record + 32);
        }
    }
    dir.consistent = oneDisk && dir.offset <= dir.end && dir.size <= dir.end - dir.offset;
    return true;
}

// The bytes of the archive at a given place, read through a window of the file: the
// local headers of many small entries come from a few large reads, not one read each.
class Window {
public:
    Window(int fd, std::uint64_t limit) : fd_(fd), limit_(limit) {}

    // size bytes at offset, all before the limit; nullptr when they cannot be read.
    const unsigned char* At(std::uint64_t offset, std::size_t size) {
        if (offset >= start_ && size <= length_ && offset - start_ <= length_ - size)
            return buffer_.data() + (offset - start_);
        if (offset > limit_ || size > limit_ - offset) return nullptr;
        const std::size_t want =
            static_cast<std::size_t>(std::max<std::uint64_t>(size, std::min<std::uint64_t>(kWindow, limit_ - offset)));
        buffer_.resize(want);
        length_ = 0;
        if (!ReadAt(fd_, offset, buffer_.data(), want)) return nullptr;
        start_ = offset;
        length_ = want;
        return buffer_.data();
    }

private:
    static constexpr std::size_t kWindow = 64 * 1024;
    int fd_;
    std::uint64_t limit_;
    std::uint64_t start_ = 0;
    std::size_t length_ = 0;
    std::vector<unsigned char> buffer_;
};

// The Info-ZIP Unicode path field: the name in UTF-8, valid while the CRC it carries is
// the stored name's.
bool ReadUnicodePath(const Extras& extras, std::string_view name, std::string_view& unicode) {
    const unsigned char* field = nullptr;
    std::size_t length = 0;
    if (!extras.Find(kUnicodePathField, field, length) || length < 5 || field[0] != 1) return false;
    const auto crc =
        static_cast<std::uint32_t>(crc32_z(0, reinterpret_cast<const unsigned char*>(name.data()), name.size()));
    if (U32(field + 1) != crc) return false;
    unicode = std::string_view(reinterpret_cast<const char*>(field + 5), length - 5);
    return IsValidUtf8(unicode);
}

// Bytes of each Windows-1252 character in UTF-8, the form a name takes on disk.
struct Utf8Sizes {
    unsigned char of[256];
    Utf8Sizes() {
        for (int c = 0; c < 256; ++c) {
            const char32_t code = Cp1252ToUnicode(static_cast<unsigned char>(c));
            of[c] = static_cast<unsigned char>(code < 0x80 ? 1 : code < 0x800 ? 2 : 3);
        }
    }
};

// True when the name, as it would be written to disk (decoded as the unzip command
// decodes it, in UTF-8), is longer than a file system takes: more than kNameLimit bytes
// in all, or more than kPartLimit bytes for one of its parts.
bool NameTooLong(std::string_view stored, bool utf8) {
    // Three bytes at most a character: a short name cannot be too long.
    if (stored.size() * 3 <= kPartLimit) return false;
    static const Utf8Sizes sizes;
    bool lossless = true;
    const Chaine decoded = ziptext::DecodeName(stored, utf8, lossless);
    std::size_t total = 0, part = 0;
    for (const char c : decoded.View()) {
        const auto byte = static_cast<unsigned char>(c);
        total += sizes.of[byte];
        part = byte == '/' || byte == '\\' ? 0 : part + sizes.of[byte];
        if (part > kPartLimit || total > kNameLimit) return true;
    }
    return false;
}

class Reader {
public:
    Reader(int fd, Layout& layout) : fd_(fd), layout_(layout) {}

    void Run() {
        FileIdentity file;
        if (!IdentityOfOpenFile(fd_, file) || !FindDirectory(fd_, file.size, dir_, layout_)) return;
        layout_.found = true;
        if (!dir_.consistent) return;
        // Read through a window, never whole: the directory of a hostile archive may be
        // gigabytes of names.
        Window central(fd_, dir_.offset + dir_.size);
        if (!ReadCentral(central)) return;
        layout_.readable = true;
        if (!layout_.problems.empty()) return;  // a name no file system takes: nothing of the archive is kept
        // The headers in the order they lie in the file: the reads go forward.
        std::vector<std::size_t> order(layout_.entries.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return layout_.entries[a].headerOffset < layout_.entries[b].headerOffset;
        });
        Window window(fd_, dir_.offset);
        std::vector<std::uint64_t> ends(layout_.entries.size(), 0);
        for (const std::size_t i : order) ends[i] = CheckLocal(i, window);
        CheckOverlaps(order, ends);
    }

private:
    void Report(std::size_t entry, Fault fault) { layout_.problems.push_back({entry, fault}); }

    bool ReadCentral(Window& central) {
        if (dir_.count > dir_.size / kCentralSize || dir_.count > UINT32_MAX)
            return false;  // more entries than the directory can hold
        layout_.entries.reserve(static_cast<std::size_t>(dir_.count));
        std::uint64_t at = dir_.offset;
        for (std::uint64_t n = 0; n < dir_.count; ++n) {
            const unsigned char* h = central.At(at, kCentralSize);
            if (h == nullptr || U32(h) != kCentralSignature) return false;
            const std::size_t nameLength = U16(h + 28), extraLength = U16(h + 30), commentLength = U16(h + 32);
            h = central.At(at, kCentralSize + nameLength + extraLength + commentLength);
            if (h == nullptr) return false;
            Entry entry;
            entry.system = h[5];
            entry.flags = U16(h + 8);
            entry.method = U16(h + 10);
            entry.dosTime = U16(h + 12);
            entry.dosDate = U16(h + 14);
            entry.crc = U32(h + 16);
            entry.compressedSize = U32(h + 20);
            entry.size = U32(h + 24);
            entry.attributes = U32(h + 38);
            entry.headerOffset = U32(h + 42);
            const std::string_view name(reinterpret_cast<const char*>(h + kCentralSize), nameLength);
            const Extras extras(h + kCentralSize + nameLength, extraLength);
            const unsigned char* zip64 = nullptr;
            std::size_t zip64Length = 0;
            if (extras.Find(kZip64Field, zip64, zip64Length)) {
                std::size_t used = 0;
                for (std::uint64_t* field : {&entry.size, &entry.compressedSize, &entry.headerOffset})
                    if (*field == k32 && used + 8 <= zip64Length) {
                        *field = U64(zip64 + used);
                        used += 8;
                    }
            }
            if (entry.method == kAesMethod) {
                Aes aes;
                if (ReadAes(extras, aes)) {
                    entry.method = aes.method;
                    entry.aesStrength = static_cast<std::uint8_t>(aes.strength);
                    entry.aesVersion = static_cast<std::uint8_t>(aes.version);
                }
            }
            std::string_view unicode;
            if (ReadUnicodePath(extras, name, unicode))
                entry.unicodeLength = static_cast<std::uint16_t>(unicode.size());
            if (NameTooLong(unicode.empty() ? name : unicode, !unicode.empty() || entry.NameIsUtf8())) {
                layout_.entries = {};
                layout_.names = {};
                Report(SIZE_MAX, Fault::eNameTooLong);
                return true;
            }
            if (layout_.names.size() + name.size() + unicode.size() > UINT32_MAX) return false;
            entry.nameAt = static_cast<std::uint32_t>(layout_.names.size());
            entry.nameLength = static_cast<std::uint16_t>(nameLength);
            layout_.names.append(name);
            layout_.names.append(unicode);
            layout_.entries.push_back(entry);
            at += kCentralSize + nameLength + extraLength + commentLength;
        }
        layout_.names.shrink_to_fit();
        return true;
    }

    // Checks entry i's local header and descriptor; returns the end of its data
    // (0 when the header could not be read).
    std::uint64_t CheckLocal(std::size_t i, Window& window) {
        Entry& entry = layout_.entries[i];
        const unsigned char* header = window.At(entry.headerOffset, kLocalSize);
        if (header == nullptr || U32(header) != kLocalSignature) {
            Report(i, Fault::eLocalHeaderMissing);
            return 0;
        }
        const std::uint16_t flags = U16(header + 6);
        std::uint16_t method = U16(header + 8);
        const std::uint32_t crc = U32(header + 14);
        std::uint64_t compressedSize = U32(header + 18), size = U32(header + 22);
        const std::size_t nameLength = U16(header + 26), extraLength = U16(header + 28);
        entry.dataOffset = entry.headerOffset + kLocalSize + nameLength + extraLength;
        if (entry.dataOffset > dir_.offset) {
            Report(i, Fault::eLocalHeaderTruncated);
            return 0;
        }
        header = window.At(entry.headerOffset, kLocalSize + nameLength + extraLength);
        if (header == nullptr) {
            Report(i, Fault::eLocalHeaderTruncated);
            return 0;
        }
        const unsigned char* rest = header + kLocalSize;
        const std::string_view name = layout_.Name(entry);
        if (nameLength != name.size() || std::memcmp(rest, name.data(), nameLength) != 0)
            Report(i, Fault::eLocalNameDiffers);
        const Extras extras(rest + nameLength, extraLength);
        const unsigned char* zip64 = nullptr;
        std::size_t zip64Length = 0;
        if (extras.Find(kZip64Field, zip64, zip64Length) && (size == k32 || compressedSize == k32)) {
            if (zip64Length >= 16) {
                size = U64(zip64);
                compressedSize = U64(zip64 + 8);
            } else if (zip64Length >= 8) {
                (size == k32 ? size : compressedSize) = U64(zip64);
            }
        }
        Aes aes;
        if (method == kAesMethod) {
            if (!ReadAes(extras, aes) || aes.strength != entry.aesStrength || aes.version != entry.aesVersion)
                Report(i, Fault::eLocalAesDiffers);
            method = aes.method;
        } else if (entry.aesStrength != 0) {
            Report(i, Fault::eLocalAesDiffers);
        }
        if (method != entry.method) Report(i, Fault::eLocalMethodDiffers);
        if ((flags & kFlagEncrypted) != (entry.flags & kFlagEncrypted)) Report(i, Fault::eLocalEncryptionDiffers);
        std::uint64_t end = entry.dataOffset + entry.compressedSize;
        if (end < entry.dataOffset || end > dir_.offset) {
            Report(i, Fault::eDataPastDirectory);
            return 0;
        }
        if ((flags & kFlagDescriptor) == 0 || (entry.flags & kFlagDescriptor) == 0) {
            if (crc != entry.crc || compressedSize != entry.compressedSize || size != entry.size)
                Report(i, Fault::eLocalSizesDiffer);
            return end;
        }
        // Sizes and CRC follow the data; a writer may also have set them in the header.
        if ((crc != 0 && crc != entry.crc) || (compressedSize != 0 && compressedSize != entry.compressedSize) ||
            (size != 0 && size != entry.size))
            Report(i, Fault::eLocalSizesDiffer);
        return CheckDescriptor(i, end, window);
    }

    // The data descriptor after entry i's data, with or without its signature, with
    // 32- or 64-bit sizes; returns the end of the entry.
    std::uint64_t CheckDescriptor(std::size_t i, std::uint64_t at, Window& window) {
        const Entry& entry = layout_.entries[i];
        const std::size_t available = static_cast<std::size_t>(std::min<std::uint64_t>(24, dir_.offset - at));
        const unsigned char* d = window.At(at, available);
        if (d == nullptr) {
            Report(i, Fault::eDescriptorUnreadable);
            return at;
        }
        const bool signed_ = available >= 4 && U32(d) == kDescriptorSignature;
        const std::size_t skip = signed_ ? 4 : 0;
        struct Form {
            std::size_t length;
            bool wide;
        };
        for (const Form form : {Form{12, false}, Form{20, true}}) {
            if (skip + form.length > available) continue;
            const unsigned char* p = d + skip;
            const std::uint64_t c = form.wide ? U64(p + 4) : U32(p + 4);
            const std::uint64_t s = form.wide ? U64(p + 12) : U32(p + 8);
            if (U32(p) == entry.crc && c == entry.compressedSize && s == entry.size) return at + skip + form.length;
        }
        Report(i, Fault::eDescriptorDiffers);
        return at;
    }

    // order: the entries by header offset.
    void CheckOverlaps(const std::vector<std::size_t>& order, const std::vector<std::uint64_t>& ends) {
        std::uint64_t reach = 0;
        std::size_t owner = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::size_t i = order[k];
            if (k > 0 && layout_.entries[i].headerOffset < reach) {
                Report(owner, Fault::eOverlap);
                Report(i, Fault::eOverlap);
            }
            const std::uint64_t end = std::max(ends[i], layout_.entries[i].headerOffset + kLocalSize);
            if (end > reach) {
                reach = end;
                owner = i;
            }
        }
    }

    int fd_;
    Layout& layout_;
    Directory dir_;
};

}  // namespace

bool ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t size) {
    return ReadExactlyAt(fd, buffer, size, offset);
}

Layout Read(int fd) {
    Layout layout;
    Reader(fd, layout).Run();
    return layout;
}

namespace {

std::mutex sharedLock;
FileIdentity sharedIdentity;
std::shared_ptr<const Layout> sharedLayout;

}  // namespace

std::shared_ptr<const Layout> ReadShared(int fd) {
    FileIdentity identity;
    if (!IdentityOfOpenFile(fd, identity)) return std::make_shared<const Layout>(Read(fd));
    {
        std::lock_guard<std::mutex> lock(sharedLock);
        if (sharedLayout && sharedIdentity == identity) return sharedLayout;
    }
    auto layout = std::make_shared<const Layout>(Read(fd));
    std::lock_guard<std::mutex> lock(sharedLock);
    sharedIdentity = identity;
    sharedLayout = layout;
    return layout;
}

}  // namespace ziplayout
