// Fixtures of the ZIP library's own tests, which run on every platform: a scratch
// directory, whole-file reads and writes by system path, and data of the kinds backups
// hold. Header-only, on the standard library alone.
#pragma once

#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

namespace ziplib {

namespace fs = std::filesystem;

// A fresh directory of the system's temporary directory, removed with what it holds.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device random;
        std::error_code ec;
        for (int attempt = 0; attempt < 100 && root_.empty(); ++attempt) {
            const fs::path candidate = fs::temp_directory_path(ec) / ("zavzip-" + std::to_string(random()));
            if (fs::create_directory(candidate, ec)) root_ = candidate;
        }
    }
    ~ScratchDir() {
        std::error_code ec;
        if (!root_.empty()) fs::remove_all(root_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    bool Ok() const { return !root_.empty(); }
    const fs::path& Root() const { return root_; }
    // The system path of a name inside ('/' separators in relative are fine on Windows).
    std::string Path(const std::string& relative) const { return (root_ / relative).string(); }

private:
    fs::path root_;
};

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Creates the parent directories too.
inline void WriteAll(const std::string& path, const std::string& bytes) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Little-endian fields of archive bytes, as the ZIP format stores them.
inline std::uint32_t U32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                      static_cast<unsigned char>(b[at + 2]) << 16 |
                                      static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24);
}
inline std::uint16_t U16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8);
}
inline std::uint64_t U64(const std::string& b, std::size_t at) {
    return U32(b, at) | static_cast<std::uint64_t>(U32(b, at + 4)) << 32;
}

// Text that deflate compresses somewhat: words of an accounting file.
inline std::string WordData(std::size_t size, unsigned seed) {
    static const char* const words[] = {"Durand ", "facture ", "2023 ", "client ", "0042 ", "TVA ", "\n", "total "};
    std::string data;
    data.reserve(size + 16);
    unsigned x = seed * 2654435761u + 1;
    while (data.size() < size) {
        x = x * 1103515245u + 12345u;
        data += words[(x >> 16) & 7];
        data += static_cast<char>('a' + (x >> 8) % 26);
    }
    data.resize(size);
    return data;
}

// Database-like data that defeats a naive chunking: text records, incompressible
// runs, zero-filled pages and copies of earlier data from a few bytes to nearly
// 32 KiB back, so that matches cross every chunk boundary.
inline std::string MixedData(std::size_t size, unsigned seed) {
    std::string data;
    data.reserve(size + 65536);
    unsigned x = seed * 2246822519u + 7;
    auto next = [&x] { return x = x * 1664525u + 1013904223u; };
    while (data.size() < size) {
        const unsigned kind = (next() >> 24) % 4;
        const std::size_t length = 200 + (next() >> 8) % 6000;
        if (kind == 0) {
            data += WordData(length, next());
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

// Size of the data deflated as one stream (raw, level 9), the ratio to keep.
inline std::size_t OneStreamSize(const std::string& data) {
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

}  // namespace ziplib
