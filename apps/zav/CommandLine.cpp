#include "CommandLine.h"

#include <set>

namespace {

// Options that take a value; any other known option is a flag.
const std::set<std::string> kValueOptions = {"root",   "company",   "software",   "exercises",   "password-file",
                                             "folder", "out",       "comment",    "exercise",    "dest",
                                             "reason", "site",      "login",      "ca-file",     "dialog",
                                             "dir",    "keep-last", "keep-daily", "keep-weekly", "keep-monthly",
                                             "at",     "days",      "keep",       "out-dir",     "schedule"};
const std::set<std::string> kFlagOptions = {"demo",          "json",    "all",     "last-year-only", "config",
                                            "yes",           "help",    "version", "password",       "online",
                                            "install-entry", "dry-run", "daily",   "cron",           "notify"};

// A word the parser reads as an option ("--x"), so never as the value of the one before.
bool LooksLikeOption(const std::string& word) { return word.size() >= 3 && word.compare(0, 2, "--") == 0; }

}  // namespace

bool CommandLine::Parse(int argc, char const* const* argv) {
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // The two short spellings people expect of any command.
        if (!optionsEnded && (arg == "-h" || arg == "-V")) {
            values_[arg == "-h" ? "help" : "version"];
            continue;
        }
        if (optionsEnded || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
            if (arg == "--")
                optionsEnded = true;
            else
                words_.push_back(arg);
            continue;
        }
        std::string name = arg.substr(2);
        std::string value;
        const std::size_t equal = name.find('=');
        const bool inlineValue = equal != std::string::npos;
        if (inlineValue) {
            value = name.substr(equal + 1);
            name.resize(equal);
        }
        // After a fault the rest is still read, so that the caller knows every flag
        // given (--json answers a usage error too); the first fault is the one told.
        std::string fault;
        if (kValueOptions.count(name)) {
            if (!inlineValue) {
                if (i + 1 >= argc || LooksLikeOption(argv[i + 1]))
                    fault = "l'option --" + name + " attend une valeur";
                else
                    value = argv[++i];
            }
        } else if (kFlagOptions.count(name)) {
            if (inlineValue) fault = "l'option --" + name + " ne prend pas de valeur";
        } else {
            fault = "option inconnue --" + name;
        }
        if (fault.empty())
            values_[name] = value;
        else if (error_.empty())
            error_ = fault;
    }
    return error_.empty();
}

bool CommandLine::Has(const std::string& name) const { return values_.count(name) != 0; }

std::string CommandLine::Value(const std::string& name, const std::string& fallback) const {
    auto const found = values_.find(name);
    return found == values_.end() ? fallback : found->second;
}

bool CommandLine::Check(std::initializer_list<const char*> allowed, std::size_t skip, std::size_t count) {
    for (auto const& [name, value] : values_) {
        // --root passes for every command, though no list has to name it.
        bool known = name == "root";
        for (const char* a : allowed) known = known || name == a;
        if (!known) {
            error_ = "option --" + name + " sans objet pour cette commande";
            return false;
        }
    }
    // Guards the unsigned subtraction, which would wrap when there are fewer words than skip.
    const std::size_t given = words_.size() > skip ? words_.size() - skip : 0;
    if (given != count) {
        error_ = given < count ? "argument manquant" : "argument en trop : " + words_[skip + count];
        return false;
    }
    return true;
}
