/*
 * Reads an entry in pieces of bounded size and passes the stored or inflated bytes to the sink,
 * while counting them and computing their CRC-32. Read is ReadSpan over the whole data of the
 * entry, with the CRC checked and no transform. The zlib stream and both buffers belong to the
 * object and are reused from call to call, so one reader can serve only one call at a time.
 */
#include "zip/RawEntryReader.h"

#include "zip/ZipFormat.h"

#include <algorithm>

namespace {

constexpr std::size_t kInputPiece = 256 * 1024;   // compressed bytes read at a time
constexpr std::size_t kOutputPiece = 128 * 1024;  // uncompressed bytes handed over at a time

}  // namespace

// Negative window bits select raw deflate, without zlib header or trailer, which is how ZIP holds
// it. ready_ keeps the destructor from ending a stream that was not set up.
RawEntryReader::RawEntryReader() { ready_ = inflateInit2(&stream_, -MAX_WBITS) == Z_OK; }

RawEntryReader::~RawEntryReader() {
    if (ready_) inflateEnd(&stream_);
}

RawEntryReader::Result RawEntryReader::Read(int fd, ziplayout::Entry const& entry, Sink& sink) {
    std::uint64_t consumed = 0;
    return ReadSpan(fd, entry, entry.dataOffset, entry.compressedSize, true, Transform(), sink, consumed);
}

RawEntryReader::Result RawEntryReader::ReadSpan(int fd, ziplayout::Entry const& entry, std::uint64_t offset,
                                                std::uint64_t length, bool checkCrc, const Transform& transform,
                                                Sink& sink, std::uint64_t& consumed) {
    consumed = 0;
    if (!ready_ || inflateReset(&stream_) != Z_OK) return eNoMemory;
    const bool stored = entry.method == zipformat::kStoredMethod;
    // Stored bytes are the output, so equal lengths here also bound what the sink receives.
    if (stored && length != entry.size) return eDamaged;
    if (!stored && entry.method != zipformat::kDeflatedMethod) return eDamaged;
    // A deflated entry without any data: an empty file to some writers.
    if (length == 0) return entry.size == 0 && (!checkCrc || entry.crc == 0) ? eOk : eDamaged;
    std::uint64_t left = length;
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    // Stored data has no end marker, so it counts as ended from the start.
    bool streamEnded = stored;
    input_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(kInputPiece, std::max<std::uint64_t>(left, 1))));
    output_.resize(kOutputPiece);
    while (left > 0) {
        const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(left, input_.size()));
        if (!ziplayout::ReadAt(fd, offset, input_.data(), piece)) return eTruncated;
        offset += piece;
        left -= piece;
        consumed += piece;
        // Must precede both the CRC and inflate, which work on the transformed bytes.
        if (transform) transform(input_.data(), piece);
        if (stored) {
            crc = static_cast<std::uint32_t>(crc32_z(crc, input_.data(), piece));
            produced += piece;
            if (!sink.Write(input_.data(), piece)) return eWriteFailed;
            if (!sink.Progress(piece)) return eStopped;
            continue;
        }
        if (streamEnded) return eDamaged;  // data after the end of the deflate stream
        stream_.next_in = input_.data();
        stream_.avail_in = static_cast<uInt>(piece);
        do {
            stream_.next_out = output_.data();
            stream_.avail_out = static_cast<uInt>(output_.size());
            const int result = inflate(&stream_, Z_NO_FLUSH);
            // Z_BUF_ERROR only means that no progress was possible, for instance when the output
            // filled just as the input ran out and the loop asked once more.
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return result == Z_MEM_ERROR ? eNoMemory : eDamaged;
            const std::size_t out = output_.size() - stream_.avail_out;
            // produced never exceeds entry.size, so the subtraction cannot wrap; testing before
            // Write keeps surplus bytes from the sink.
            if (out > entry.size - produced) return eDamaged;  // more data than the entry declares
            crc = static_cast<std::uint32_t>(crc32_z(crc, output_.data(), out));
            produced += out;
            if (out > 0 && !sink.Write(output_.data(), out)) return eWriteFailed;
            if (out > 0 && !sink.Progress(out)) return eStopped;
            if (result == Z_STREAM_END) {
                streamEnded = true;
                if (stream_.avail_in != 0 || left != 0) return eDamaged;
                break;
            }
            if (result == Z_BUF_ERROR && stream_.avail_in == 0) break;
        } while (stream_.avail_in > 0 || stream_.avail_out == 0);
    }
    // A deflate stream cut short uses up its input without Z_STREAM_END and is caught here.
    if (!streamEnded || produced != entry.size || (checkCrc && crc != entry.crc)) return eDamaged;
    return eOk;
}
