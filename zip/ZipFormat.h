// ZipFormat: the numbers of the ZIP format that both the writer and the reader of the
// archives use (record signatures, extra fields, methods, flags, fixed record sizes).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zipformat {

constexpr std::uint32_t kLocalSignature = 0x04034b50;
constexpr std::uint32_t kCentralSignature = 0x02014b50;
constexpr std::uint32_t kEndSignature = 0x06054b50;
constexpr std::uint32_t kZip64EndSignature = 0x06064b50;
constexpr std::uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr std::uint32_t kDescriptorSignature = 0x08074b50;

constexpr std::uint16_t kZip64Field = 0x0001;
constexpr std::uint16_t kAesField = 0x9901;
constexpr std::uint16_t kUnicodePathField = 0x7075;

constexpr std::uint16_t kStoredMethod = 0;
constexpr std::uint16_t kDeflatedMethod = 8;
constexpr std::uint16_t kAesMethod = 99;

constexpr std::uint16_t kFlagEncrypted = 0x0001;
constexpr std::uint16_t kFlagDescriptor = 0x0008;
constexpr std::uint16_t kFlagUtf8 = 0x0800;

constexpr std::size_t kLocalSize = 30;    // fixed part of a local header
constexpr std::size_t kCentralSize = 46;  // fixed part of a central directory record
constexpr std::size_t kEndSize = 22;      // end of central directory record, no comment

constexpr std::uint64_t k32 = 0xFFFFFFFFu;  // a 32-bit field that says "see the ZIP64 field"

}  // namespace zipformat
