#include "zip/EntryDecoder.h"

#include "zip/ZipFormat.h"

#include "zip/TraditionalCrypto.h"
#include "zip/WinZipAes.h"

#include "platform/ArchiveFiles.h"

#include <zip.h>

#include <cerrno>
#include <cstdint>
#include <utility>
#include <vector>

using ziplayout::ReadAt;

namespace {

constexpr std::size_t kReadBuffer = 128 * 1024;

ZipResult WriteErrorCode(int error) { return IsNoSpaceError(error) ? ZipResult::eDiskFull : ZipResult::eWriteError; }

// Result code of a libzip error met while an entry is opened or read (entries of
// methods other than store and deflate).
ZipResult LibzipErrorCode(int zipError, bool traditional) {
    switch (zipError) {
    case ZIP_ER_WRONGPASSWD: return ZipResult::eWrongPassword;
    case ZIP_ER_NOPASSWD: return ZipResult::eNoPassword;
    case ZIP_ER_MEMORY: return ZipResult::eNoMemory;
    case ZIP_ER_COMPNOTSUPP:
    case ZIP_ER_ENCRNOTSUPP: return ZipResult::eUnsupported;
    case ZIP_ER_CRC:
    case ZIP_ER_ZLIB:
        // A wrong traditional password passes its one-byte check about once in
        // 256 tries and then yields garbage: that is still a wrong password.
        return traditional ? ZipResult::eWrongPassword : ZipResult::eBadArchive;
    case ZIP_ER_EOF:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK: return ZipResult::eTruncated;
    default: return ZipResult::eBadArchive;
    }
}

ZipResult CodeOf(RawEntryReader::Result result, const RawEntryReader::Sink& sink) {
    switch (result) {
    case RawEntryReader::eOk: return ZipResult::eOk;
    case RawEntryReader::eTruncated: return ZipResult::eTruncated;
    case RawEntryReader::eNoMemory: return ZipResult::eNoMemory;
    case RawEntryReader::eStopped: return ZipResult::eCancelled;
    case RawEntryReader::eWriteFailed: return WriteErrorCode(sink.error);
    case RawEntryReader::eDamaged: break;
    }
    return ZipResult::eBadArchive;
}

}  // namespace

EntryDecoder::EntryDecoder(int fd, std::string path, const ziplayout::Layout& layout,
                           const std::vector<std::string>& passwords)
    : fd_(fd), path_(std::move(path)), layout_(layout), passwords_(passwords) {}

EntryDecoder::~EntryDecoder() {
    if (libzip_ != nullptr) zip_discard(libzip_);
}

bool EntryDecoder::DecodesHere(const Entry& entry) {
    return (entry.method == zipformat::kStoredMethod || entry.method == zipformat::kDeflatedMethod) &&
           (!entry.Encrypted() || entry.aesStrength != 0 || entry.Traditional());
}

ZipResult EntryDecoder::Read(std::size_t index, RawEntryReader& reader, RawEntryReader::Sink& sink) {
    const Entry& entry = layout_.entries[index];
    if (!DecodesHere(entry))
        return entry.Encrypted() && !entry.Traditional() ? ZipResult::eUnsupported : ReadWithLibzip(index, sink);
    if (entry.aesStrength != 0) return ReadAes(entry, reader, sink);
    if (entry.Traditional()) return ReadTraditional(entry, reader, sink);
    return CodeOf(reader.Read(fd_, entry, sink), sink);
}

ZipResult EntryDecoder::CheckPassword(std::size_t index) const {
    const Entry& entry = layout_.entries[index];
    if (passwords_.empty()) return ZipResult::eNoPassword;
    bool passes = false;
    unsigned char head[32];
    if (entry.aesStrength != 0) {
        const std::size_t saltLength = winzipaes::SaltLength(entry.aesStrength);
        if (entry.compressedSize < saltLength + winzipaes::kVerifierLength ||
            !ReadAt(fd_, entry.dataOffset, head, saltLength + winzipaes::kVerifierLength))
            return ZipResult::eOk;
        for (const std::string& password : passwords_)
            passes =
                passes || winzipaes::Decryptor::PasswordPasses(password, entry.aesStrength, head, head + saltLength);
    } else {
        if (entry.compressedSize < traditionalcrypto::kHeaderLength ||
            !ReadAt(fd_, entry.dataOffset, head, traditionalcrypto::kHeaderLength))
            return ZipResult::eOk;
        traditionalcrypto::Decryptor decryptor;
        for (const std::string& password : passwords_)
            passes = passes || decryptor.Start(password, head, static_cast<std::uint8_t>(entry.crc >> 24),
                                               static_cast<std::uint8_t>(entry.dosTime >> 8));
    }
    return passes ? ZipResult::eOk : ZipResult::eWrongPassword;
}

// A WinZip AES entry: one pass authenticates, decrypts, inflates and checks the CRC.
ZipResult EntryDecoder::ReadAes(const Entry& entry, RawEntryReader& reader, RawEntryReader::Sink& sink) {
    const std::size_t saltLength = winzipaes::SaltLength(entry.aesStrength);
    const std::size_t head = saltLength + winzipaes::kVerifierLength;
    if (entry.compressedSize < head + winzipaes::kCodeLength) return ZipResult::eBadArchive;
    if (passwords_.empty()) return ZipResult::eNoPassword;
    unsigned char salt[32];
    if (!ReadAt(fd_, entry.dataOffset, salt, head)) return ZipResult::eTruncated;
    winzipaes::Decryptor aes;
    const std::string* password = nullptr;
    for (const std::string& candidate : passwords_)
        if (aes.Start(candidate, entry.aesStrength, salt, salt + saltLength)) {
            password = &candidate;
            break;
        }
    if (password == nullptr) return ZipResult::eWrongPassword;
    const std::uint64_t at = entry.dataOffset + head;
    const std::uint64_t length = entry.compressedSize - head - winzipaes::kCodeLength;
    // An AE-2 entry stores no CRC: its code alone vouches for it.
    const bool crcStored = entry.aesVersion == 1 || entry.crc != 0;
    std::uint64_t consumed = 0;
    const RawEntryReader::Result read = reader.ReadSpan(
        fd_, entry, at, length, crcStored, [&aes](unsigned char* data, std::size_t size) { aes.Update(data, size); },
        sink, consumed);
    unsigned char code[winzipaes::kCodeLength];
    const bool authentic = read != RawEntryReader::eTruncated && consumed == length &&
                           ReadAt(fd_, at + length, code, sizeof code) && aes.Authentic(code);
    const ZipResult result = CodeOf(read, sink);
    if (result != ZipResult::eOk && result != ZipResult::eBadArchive)
        return result;  // stopped, not written, or the archive ends early
    if (!authentic || result != ZipResult::eOk) return JudgeAesFailure(entry, *password);
    return ZipResult::eOk;
}

// An AES entry whose code or content does not check, with a password that passed
// its verifier: the password is wrong when another AES entry's verifier rejects it
// (a wrong password passes one 2-byte verifier once in 65,536 tries), else the
// entry is damaged.
ZipResult EntryDecoder::JudgeAesFailure(const Entry& entry, const std::string& password) {
    for (const Entry& other : layout_.entries) {
        if (&other == &entry || other.aesStrength == 0) continue;
        const std::size_t saltLength = winzipaes::SaltLength(other.aesStrength);
        unsigned char head[32];
        if (other.compressedSize < saltLength + winzipaes::kVerifierLength ||
            !ReadAt(fd_, other.dataOffset, head, saltLength + winzipaes::kVerifierLength))
            continue;
        return winzipaes::Decryptor::PasswordPasses(password, other.aesStrength, head, head + saltLength)
                   ? ZipResult::eBadArchive
                   : ZipResult::eWrongPassword;
    }
    return ZipResult::eBadArchive;
}

// A traditional PKWARE entry: decrypted as it is read, then inflated and checked. Data
// that does not check behind a header that passed is a wrong password (one in 256
// wrong passwords passes the header's one-byte check).
ZipResult EntryDecoder::ReadTraditional(const Entry& entry, RawEntryReader& reader, RawEntryReader::Sink& sink) {
    if (passwords_.empty()) return ZipResult::eNoPassword;
    if (entry.compressedSize < traditionalcrypto::kHeaderLength) return ZipResult::eBadArchive;
    unsigned char header[traditionalcrypto::kHeaderLength];
    if (!ReadAt(fd_, entry.dataOffset, header, sizeof header)) return ZipResult::eTruncated;
    traditionalcrypto::Decryptor decryptor;
    const auto crcCheck = static_cast<std::uint8_t>(entry.crc >> 24);
    const auto timeCheck = static_cast<std::uint8_t>(entry.dosTime >> 8);
    bool started = false;
    for (const std::string& candidate : passwords_)
        if ((started = decryptor.Start(candidate, header, crcCheck, timeCheck))) break;
    if (!started) return ZipResult::eWrongPassword;
    std::uint64_t consumed = 0;
    const ZipResult result = CodeOf(
        reader.ReadSpan(
            fd_, entry, entry.dataOffset + sizeof header, entry.compressedSize - sizeof header, true,
            [&decryptor](unsigned char* data, std::size_t size) { decryptor.Update(data, size); }, sink, consumed),
        sink);
    return result == ZipResult::eBadArchive ? ZipResult::eWrongPassword : result;
}

// libzip on the same file, for entries of methods this reader does not decode (bzip2,
// LZMA, XZ, Zstandard); its directory must be the one the layout read.
ZipResult EntryDecoder::OpenLibzip() {
    if (libzip_ != nullptr) return ZipResult::eOk;
    int error = 0;
    libzip_ = zip_open(path_.c_str(), ZIP_RDONLY, &error);
    if (libzip_ == nullptr) return error == ZIP_ER_MEMORY ? ZipResult::eNoMemory : ZipResult::eBadArchive;
    const zip_int64_t count = zip_get_num_entries(libzip_, 0);
    bool same = count >= 0 && static_cast<std::size_t>(count) == layout_.entries.size();
    for (zip_int64_t i = 0; same && i < count; ++i) {
        // libzip gives the Unicode path field's name in place of the stored one.
        const Entry& entry = layout_.entries[static_cast<std::size_t>(i)];
        const char* raw = zip_get_name(libzip_, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
        same = raw != nullptr &&
               (entry.unicodeLength != 0 ? layout_.UnicodeName(entry) : layout_.Name(entry)) == std::string_view(raw);
    }
    if (!same) {
        zip_discard(libzip_);
        libzip_ = nullptr;
        return ZipResult::eBadArchive;
    }
    return ZipResult::eOk;
}

// An entry of another method, read through libzip (one thread only: the handle is not
// shared between threads).
ZipResult EntryDecoder::ReadWithLibzip(std::size_t index, RawEntryReader::Sink& sink) {
    ZipResult result = OpenLibzip();
    if (result != ZipResult::eOk) return result;
    const Entry& entry = layout_.entries[index];
    zip_file_t* file = nullptr;
    if (!entry.Encrypted()) {
        file = zip_fopen_index(libzip_, index, 0);
    } else {
        if (passwords_.empty()) return ZipResult::eNoPassword;
        for (const std::string& password : passwords_) {
            file = zip_fopen_index_encrypted(libzip_, index, 0, password.c_str());
            if (file != nullptr || zip_error_code_zip(zip_get_error(libzip_)) != ZIP_ER_WRONGPASSWD) break;
        }
    }
    if (file == nullptr) return LibzipErrorCode(zip_error_code_zip(zip_get_error(libzip_)), entry.Traditional());
    std::vector<unsigned char> buffer(kReadBuffer);
    std::uint64_t produced = 0;
    for (;;) {
        const zip_int64_t n = zip_fread(file, buffer.data(), buffer.size());
        if (n < 0) {
            result = LibzipErrorCode(zip_error_code_zip(zip_file_get_error(file)), entry.Traditional());
            break;
        }
        if (n == 0) break;
        const auto piece = static_cast<std::size_t>(n);
        if (piece > entry.size - produced) {
            result = ZipResult::eBadArchive;  // more than the entry declares
            break;
        }
        produced += piece;
        if (!sink.Write(buffer.data(), piece)) {
            result = WriteErrorCode(sink.error);
            break;
        }
        if (!sink.Progress(piece)) {
            result = ZipResult::eCancelled;
            break;
        }
    }
    zip_fclose(file);
    // Shorter than declared (with a CRC made to match) is damaged too.
    if (result == ZipResult::eOk && produced != entry.size) result = ZipResult::eBadArchive;
    return result;
}
