// Passwords: a password never comes from the command line itself. It is the first
// line of --password-file F, else the ZAV_PASSWORD environment variable, else typed
// without echo on a terminal. Where a password is optional (a new protected folder,
// an encrypted backup) it is used only when --password-file or --password is given.
#pragma once

#include "runtime/Chaine.h"

#include <cstddef>
#include <string>

class CommandLine;

namespace Passwords {

enum Result { kNone, kGiven, kFailed };

// The longest password a password file may hold.
constexpr std::size_t kMaxPasswordLength = 1024;

// A pipe given as a password file (`<(...)`, /dev/stdin) is read to its end, at most this much.
constexpr std::size_t kMaxPipeBytes = 64 * 1024;

// The first line of the file at path (without its line end), read no further than
// maxLength + 1 bytes so that a device that never ends cannot fill the memory; a line
// longer than maxLength comes back cut at maxLength + 1 bytes, which the caller refuses.
// Opened without waiting: a pipe with a writer is read to its end (kMaxPipeBytes at
// most) while Ctrl-C still ends the wait; a FIFO nobody writes to, a directory, an
// empty first line, a file that cannot be opened are refused, with the French reason in
// error. The process is kept out of core dumps from here on (a secret is in memory), and
// every buffer but line is wiped.
bool ReadFirstLine(const std::string& path, std::size_t maxLength, std::string& line, std::string& error);

// From --password-file or ZAV_PASSWORD only; kFailed with error when the file
// cannot be read.
Result FromOptions(const CommandLine& args, std::string& password, Chaine& error);
// As FromOptions, then a prompt on a terminal (asked twice when confirm is set);
// kNone when there is no terminal to ask on.
Result Obtain(const CommandLine& args, const Chaine& prompt, bool confirm, std::string& password, Chaine& error);

// An optional password: kNone unless --password-file or --password is given; with
// --password, ZAV_PASSWORD or a prompt asked twice (kFailed without a terminal).
Result Optional(const CommandLine& args, std::string& password, Chaine& error);

// The password of a protected archive, which is required: as Obtain; false with
// the French text in error when it cannot be had or is empty.
bool ForArchive(const CommandLine& args, std::string& password, Chaine& error);

}  // namespace Passwords
