// The fuzzed bytes as the readers meet real input: an archive is a file descriptor, so
// each input is written to an anonymous in-memory file first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fuzzinput {

// A descriptor of an anonymous file holding the bytes (read position at 0); -1 on failure.
int MemoryFile(const std::uint8_t* data, std::size_t size);

}  // namespace fuzzinput
