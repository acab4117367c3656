// CommandLine: the words and options of one zav invocation.
//
// Options are "--name VALUE", "--name=VALUE" or plain flags "--name"; which names
// take a value is fixed here. A value option never takes the next option as its
// value: "--password-file --json" is a missing value, and a value that begins with
// "--" is written "--comment=--texte". "-h" is "--help" and "-V" is "--version".
// Everything else is a positional word (the command, its subcommand, paths).
#pragma once

#include <initializer_list>
#include <map>
#include <string>
#include <vector>

class CommandLine {
public:
    // False with Error() set for an unknown option or a missing value.
    bool Parse(int argc, char const* const* argv);
    const std::string& Error() const { return error_; }

    const std::vector<std::string>& Words() const { return words_; }
    bool Has(const std::string& name) const;
    // The option's value; fallback when it was not given.
    std::string Value(const std::string& name, const std::string& fallback = "") const;

    // False with Error() set when an option outside allowed was given, or when the
    // number of positional words after the first skip ones is not count.
    bool Check(std::initializer_list<const char*> allowed, std::size_t skip, std::size_t count);

private:
    std::vector<std::string> words_;
    std::map<std::string, std::string> values_;
    std::string error_;
};
