// CommandHelp: what zav's commands are, said once. `zav --help`, `zav COMMAND --help`,
// the manual page zav.1 and the bash completion are all written from this table, so
// they cannot disagree.
#pragma once

#include <string>
#include <vector>

namespace CommandHelp {

struct Option {
    const char* spelling;  // "--out ZIP"
    const char* text;
};

struct Command {
    const char* name;      // "backup", "folder create"
    const char* synopsis;  // after "zav ", continuation lines indented
    const char* summary;   // one sentence
    std::vector<Option> options;
    std::vector<const char*> example;  // command lines, shown after "$ "
};

const std::vector<Command>& Commands();
// The command that words name: "backup", or "folder" / "folder create" alike; nullptr
// when they name none.
const Command* Find(const std::vector<std::string>& words);

// zav --help: every command's synopsis and the rules common to all.
std::string Usage();
// zav COMMAND --help: the command's synopsis, options and example.
std::string Usage(const Command& command);
// The manual page zav.1 (roff, UTF-8).
std::string ManPage(const std::string& version);
// A bash completion script for zav.
std::string BashCompletion();

}  // namespace CommandHelp
