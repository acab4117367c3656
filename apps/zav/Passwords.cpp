/*
 * Looks for a password source by source and stops at the first that answers. FromOptions tries the
 * file and the environment, Obtain adds the prompt, and Optional and ForArchive wrap Obtain,
 * turning a missing or empty password into an error text. On kNone, FromOptions and Obtain leave
 * error unset, so the caller must supply the message.
 */
#include "Passwords.h"

#include "CommandLine.h"
#include "Console.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace Passwords {

bool ReadFirstLine(const std::string& path, std::size_t maxLength, std::string& line) {
    line.clear();
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    char c = 0;
    while (line.size() <= maxLength && file.get(c) && c != '\n') line += c;
    // Drops the CR of a CRLF line end. A 1024-byte password followed by CR is read as 1025 bytes
    // and returns to 1024, so it still passes the length test in FromOptions.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

Result FromOptions(const CommandLine& args, std::string& password, Chaine& error) {
    if (args.Has("password-file")) {
        const std::string path = args.Value("password-file");
        if (!ReadFirstLine(path, kMaxPasswordLength, password)) {
            error = Chaine::FromUtf8("Impossible de lire le fichier de mot de passe " + path);
            return kFailed;
        }
        if (password.size() > kMaxPasswordLength) {
            error = Chaine::FromUtf8("Le mot de passe du fichier " + path + " est trop long (plus de " +
                                     std::to_string(kMaxPasswordLength) + " octets).");
            return kFailed;
        }
        return kGiven;
    }
    // A variable that is set but empty counts as absent and lets Obtain go on to the prompt. An
    // empty password file, by contrast, gives kGiven with an empty password, which Optional and
    // ForArchive refuse.
    if (const char* env = std::getenv("ZAV_PASSWORD"); env && *env) {
        password = env;
        return kGiven;
    }
    return kNone;
}

Result Obtain(const CommandLine& args, const Chaine& prompt, bool confirm, std::string& password, Chaine& error) {
    const Result given = FromOptions(args, password, error);
    if (given != kNone) return given;
    if (!Console::IsInteractive()) return kNone;
    if (!Console::ReadSecret(prompt, password)) return kNone;
    if (confirm) {
        std::string again;
        if (!Console::ReadSecret(Chaine::FromUtf8("Confirmation du mot de passe : "), again) || again != password) {
            error = Chaine::FromUtf8("Les deux mots de passe saisis sont différents.");
            return kFailed;
        }
    }
    return kGiven;
}

Result Optional(const CommandLine& args, std::string& password, Chaine& error) {
    // Tested before Obtain, which would otherwise pick up ZAV_PASSWORD when neither option was
    // given.
    if (!args.Has("password-file") && !args.Has("password")) return kNone;
    const Result result = Obtain(args, Chaine::FromUtf8("Mot de passe : "), true, password, error);
    // A password was asked for by option, so finding none is a failure; passing kNone on would
    // read as no password wanted.
    if (result == kNone) {
        error = Chaine::FromUtf8("Mot de passe demandé sans terminal pour le saisir : utilisez --password-file "
                                 "ou ZAV_PASSWORD.");
        return kFailed;
    }
    if (result == kGiven && password.empty()) {
        error = Chaine::FromUtf8("Le mot de passe est vide.");
        return kFailed;
    }
    return result;
}

bool ForArchive(const CommandLine& args, std::string& password, Chaine& error) {
    const Result got = Obtain(args, Chaine::FromUtf8("Mot de passe de la sauvegarde : "), false, password, error);
    if (got == kNone)
        error = Chaine::FromUtf8("La sauvegarde est protégée par un mot de passe : utilisez --password-file ou "
                                 "ZAV_PASSWORD.");
    // An empty line (an empty password file) is a mistake, not a wrong password.
    if (got == kGiven && password.empty()) {
        error = Chaine::FromUtf8("Le mot de passe est vide.");
        return false;
    }
    // After kFailed, error still holds the text set by Obtain.
    return got == kGiven;
}

}  // namespace Passwords
