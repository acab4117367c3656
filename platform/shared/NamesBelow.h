// The names of a Windows path below a root, as both platforms' DirectoryBelow walk them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace namesbelow {

// A character Windows refuses in a file name (and the control characters).
bool IsForbiddenInName(unsigned char c);

// The names of path below the root whose folded form (FoldedPathKey) is rootFolded, empty
// and "." names dropped; false when path is not below the root ("C:\dest2" is not below
// "C:\dest") or climbs out with "..". invalid: a name holds a character no file name can.
bool Split(std::string_view rootFolded, std::string_view path, std::vector<std::string>& names, bool& invalid);

}  // namespace namesbelow
