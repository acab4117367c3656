/*
 * Gets a password from a file, else the environment, else a terminal prompt, and tells through
 * Result how that went. Obtain asks FromOptions first and prompts when that answers kNone;
 * Optional and ForArchive build on Obtain and turn an empty password, or having no way to ask,
 * into a French error. For the file, ReadFirstLine opens and classifies the path, ReadBounded
 * collects the bytes, and the first line is then cut out of them. Callers must look at the result
 * before using password, which can hold characters after a failure too.
 */
#include "Passwords.h"

#include "CommandLine.h"
#include "Console.h"
#include "Interrupt.h"

#include "host/inet/OnlineSecret.h"
#include "platform/InputFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace Passwords {

namespace {

// Closes the file on every return path of ReadFirstLine; -1 stands for nothing opened, so a failed
// open closes nothing.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// kEnd covers both the end of the data and a line end that was found; kFull means the limit was
// reached first.
enum class ReadEnd { kEnd, kFull, kNoWriter, kInterrupted, kFailed };

// Reads what the descriptor gives into text, up to limit bytes (or the first line end
// when stopAtLineEnd), waiting for a pipe's writer without ever blocking in a read.
ReadEnd ReadBounded(int fd, std::size_t limit, bool stopAtLineEnd, bool pipe, std::string& text) {
    char buffer[4096];
    bool gotAny = false;
    while (text.size() < limit) {
        const std::size_t want = std::min(sizeof buffer, limit - text.size());
        // One byte at a time when a line end stops the reading, so nothing after that line is
        // taken from a device.
        const ssize_t n = read(fd, buffer, stopAtLineEnd ? 1 : want);
        if (n > 0) {
            gotAny = true;
            if (stopAtLineEnd && buffer[0] == '\n') break;
            text.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            std::fill(buffer, buffer + sizeof buffer, '\0');
            // A FIFO whose reads end at once before any byte has no writer.
            return pipe && !gotAny ? ReadEnd::kNoWriter : ReadEnd::kEnd;
        }
        // EAGAIN means no data for now and EINTR a signal during the read: both lead to a wait and
        // another try, while other errors end the reading.
        if (errno != EAGAIN && errno != EINTR) return ReadEnd::kFailed;
        if (Interrupt::Take()) return ReadEnd::kInterrupted;
        InputFile::WaitReadable(fd, 100);
        if (Interrupt::Take()) return ReadEnd::kInterrupted;
    }
    std::fill(buffer, buffer + sizeof buffer, '\0');
    // A line end leaves the loop without being appended, so text is still below the limit and the
    // answer is kEnd.
    return text.size() >= limit ? ReadEnd::kFull : ReadEnd::kEnd;
}

}  // namespace

bool ReadFirstLine(const std::string& path, std::size_t maxLength, std::string& line, std::string& error) {
    line.clear();
    OnlineSecret::KeepOutOfCoreDumps();
    Interrupt::Install();
    Descriptor file;
    file.fd = InputFile::Open(path.c_str());  // never waits on a FIFO
    InputFile::Kind kind = InputFile::Kind::kFile;
    if (file.fd < 0 || !InputFile::KindOf(file.fd, kind)) {
        error = "Impossible de lire le fichier de mot de passe " + path;
        return false;
    }
    if (kind == InputFile::Kind::kDirectory) {
        error = "Le fichier de mot de passe " + path + " est un répertoire.";
        return false;
    }
    const bool pipe = kind == InputFile::Kind::kPipe;
    std::string text;
    text.reserve(pipe ? kMaxPipeBytes : maxLength + 1);  // no reallocation leaves a copy behind
    // A pipe is read to its end, so its writer never meets a closed pipe; a file or a
    // device only as far as the first line.
    const ReadEnd end = ReadBounded(file.fd, pipe ? kMaxPipeBytes : maxLength + 1, !pipe, pipe, text);
    switch (end) {
    case ReadEnd::kNoWriter:
        error = "Le tube " + path + " donné comme fichier de mot de passe n'a pas d'écrivain : rien à y lire.";
        return false;
    case ReadEnd::kInterrupted: error = "Lecture du fichier de mot de passe " + path + " interrompue."; return false;
    case ReadEnd::kFailed: error = "Impossible de lire le fichier de mot de passe " + path; return false;
    case ReadEnd::kFull:
        // A file or device that fills the limit is no error here: the overlong line goes on to the
        // caller, which sees from its size that it is too long.
        if (pipe) {
            std::fill(text.begin(), text.end(), '\0');
            error = "Le tube " + path + " donné comme fichier de mot de passe dépasse " +
                    std::to_string(kMaxPipeBytes) + " octets.";
            return false;
        }
        break;
    case ReadEnd::kEnd: break;
    }
    // Without a line end find gives npos, and the cap takes over. With maxLength 1024, a pipe
    // whose first line has 3000 bytes yields 1025, which FromOptions refuses; "abc" alone also
    // gives 1025 here, and the next line lowers it to 3.
    const std::size_t lineEnd = std::min(text.find('\n'), maxLength + 1);
    line.assign(text, 0, std::min(lineEnd, text.size()));
    std::fill(text.begin(), text.end(), '\0');
    // Accepts files with CR LF line ends. The extra byte of the limit matters here: 1024
    // characters and a '\r' make 1025 bytes, and dropping the '\r' brings the line back to an
    // accepted 1024.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
        error = "Le mot de passe est vide. Le fichier de mot de passe " + path +
                " n'en contient pas sur sa première ligne.";
        return false;
    }
    return true;
}

Result FromOptions(const CommandLine& args, std::string& password, Chaine& error) {
    // Once --password-file is given it decides alone: an unreadable or overlong file is kFailed,
    // with no fall back to ZAV_PASSWORD.
    if (args.Has("password-file")) {
        const std::string path = args.Value("password-file");
        std::string why;
        if (!ReadFirstLine(path, kMaxPasswordLength, password, why)) {
            error = Chaine::FromUtf8(why);
            return kFailed;
        }
        if (password.size() > kMaxPasswordLength) {
            error = Chaine::FromUtf8("Le mot de passe du fichier " + path + " est trop long (plus de " +
                                     std::to_string(kMaxPasswordLength) + " octets).");
            return kFailed;
        }
        return kGiven;
    }
    // A variable that is set but empty counts as not set.
    if (const char* env = std::getenv("ZAV_PASSWORD"); env && *env) {
        password = env;
        return kGiven;
    }
    return kNone;
}

Result Obtain(const CommandLine& args, const Chaine& prompt, bool confirm, std::string& password, Chaine& error) {
    const Result given = FromOptions(args, password, error);
    // kFailed returns here as well, so a bad password file is reported rather than replaced by a
    // prompt.
    if (given != kNone) return given;
    if (!Console::IsInteractive()) return kNone;
    if (!Console::ReadSecret(prompt, password)) return kNone;
    if (confirm) {
        std::string again;
        // A second entry that could not be read is reported like one that differs.
        if (!Console::ReadSecret(Chaine::FromUtf8("Confirmation du mot de passe : "), again) || again != password) {
            error = Chaine::FromUtf8("Les deux mots de passe saisis sont différents.");
            return kFailed;
        }
    }
    return kGiven;
}

Result Optional(const CommandLine& args, std::string& password, Chaine& error) {
    if (!args.Has("password-file") && !args.Has("password")) return kNone;
    const Result result = Obtain(args, Chaine::FromUtf8("Mot de passe : "), true, password, error);
    if (result == kNone) {
        error = Chaine::FromUtf8(
            "Mot de passe demandé sans terminal pour le saisir : utilisez --password-file "
            "ou ZAV_PASSWORD.");
        return kFailed;
    }
    // FromOptions does not give an empty password, so an empty one comes from the prompt.
    if (result == kGiven && password.empty()) {
        error = Chaine::FromUtf8("Le mot de passe est vide.");
        return kFailed;
    }
    return result;
}

bool ForArchive(const CommandLine& args, std::string& password, Chaine& error) {
    // Asked once, without confirmation: the password already exists. On kFailed the error text set
    // by Obtain is kept.
    const Result got = Obtain(args, Chaine::FromUtf8("Mot de passe de la sauvegarde : "), false, password, error);
    if (got == kNone)
        error = Chaine::FromUtf8(
            "La sauvegarde est protégée par un mot de passe : utilisez --password-file ou "
            "ZAV_PASSWORD.");
    // An empty line (an empty password file) is a mistake, not a wrong password.
    if (got == kGiven && password.empty()) {
        error = Chaine::FromUtf8("Le mot de passe est vide.");
        return false;
    }
    return got == kGiven;
}

}  // namespace Passwords
