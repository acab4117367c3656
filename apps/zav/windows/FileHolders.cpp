// Windows has no /proc/locks to name the program holding a file: nothing is added to
// the message, which already names the file.
#include "FileHolders.h"

namespace FileHolders {

std::vector<std::string> Said(const std::string&) { return {}; }

}  // namespace FileHolders
