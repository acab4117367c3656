// FileHolders: who holds the files a message names. When a backup finds a file in
// exclusive use, the open files of each process (/proc/PID/fd) and the locks held
// through them (/proc/PID/fdinfo) tell which program it is, when this user may read them.
#pragma once

#include <string>
#include <vector>

namespace FileHolders {

// For each file locked by another process whose path appears in text (a UTF-8 message
// with POSIX paths): "Le fichier P est ouvert par le programme « NAME » (processus N)."
// Empty when /proc tells nothing.
std::vector<std::string> Said(const std::string& text);

}  // namespace FileHolders
