/*
 * Carries the program's terminal traffic: results go to standard output, messages and questions to
 * standard error, with control characters turned into visible escapes. While a Capture lives on a
 * thread, that thread's OutUtf8 and ErrUtf8 fill it instead of the streams. Questions bypass it
 * and need a terminal on both input and standard error, so redirecting standard output does not
 * silence them.
 */
#include "Console.h"

#include "platform/PathMap.h"
#include "platform/Terminal.h"

#include <cctype>
#include <cstdio>
#include <unistd.h>

namespace Console {

namespace {

// One line from standard input, without its line break; false at end of input
// or when a signal interrupted the read.
bool readLine(std::string& line) {
    line.clear();
    char c = 0;
    while (true) {
        // Reading one byte at a time leaves whatever follows the line break for the next reader.
        // Input that ends before a line break counts as a failure, though line keeps the part
        // already read.
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n <= 0) return false;
        if (c == '\n') return true;
        line += c;
    }
}

}  // namespace

bool IsInteractive() {
    return Terminal::IsTerminal(Terminal::Stream::kInput) && Terminal::IsTerminal(Terminal::Stream::kError);
}

bool ErrorIsTerminal() { return Terminal::IsTerminal(Terminal::Stream::kError); }

int TerminalWidth() {
    const int columns = Terminal::ErrorColumns();
    return columns > 10 ? columns : 80;
}

namespace {

std::string escapedText(const std::string& utf8, bool keepBreaks) {
    std::string shown;
    shown.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        const bool c1 = c == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0x80 &&
                        static_cast<unsigned char>(utf8[i + 1]) <= 0x9F;
        if ((c < 0x20 && !(keepBreaks && (c == '\n' || c == '\t'))) || c == 0x7F || c1) {
            const unsigned code = c1 ? static_cast<unsigned char>(utf8[++i]) : c;
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", code);  // also valid inside JSON text
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace

std::string Printable(const std::string& utf8) { return escapedText(utf8, true); }
std::string PrintableLine(const std::string& utf8) { return escapedText(utf8, false); }

namespace {
bool wroteOut = false;
std::string lastError;
thread_local Capture* capturing = nullptr;
}  // namespace

// Captures nest: the newest takes the text, and its end gives the place back to outer_, so they
// must end in reverse order, on the thread that began them.
Capture::Capture() : outer_(capturing) { capturing = this; }
Capture::~Capture() { capturing = outer_; }

bool WroteOut() { return wroteOut; }
const std::string& LastError() { return lastError; }

void OutUtf8(const std::string& raw) {
    if (capturing) {
        capturing->out_.push_back(raw);
        return;
    }
    wroteOut = true;
    const std::string text = Printable(raw);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void ErrUtf8(const std::string& raw) {
    if (capturing) {
        capturing->err_.push_back(raw);
        return;
    }
    // Kept raw, before escaping. Captured messages do not get this far, so lastError does not
    // reflect them.
    lastError = raw;
    const std::string text = Printable(raw);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

std::string Shown(const Chaine& text) { return PathMap::ShownText(text.ToUtf8()); }

void Out(const Chaine& text) { OutUtf8(Shown(text)); }
void Err(const Chaine& text) { ErrUtf8(Shown(text)); }

bool AskYesNo(const Chaine& question) {
    if (!IsInteractive()) return false;
    const std::string text = Printable(Shown(question)) + " [o/N] ";
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!readLine(answer)) {
        std::fputc('\n', stderr);
        return false;
    }
    for (char& c : answer) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return answer == "o" || answer == "oui" || answer == "y" || answer == "yes";
}

int AskChoice(const Chaine& question, int count, int fallback) {
    if (!IsInteractive()) return fallback;
    const std::string text = Printable(Shown(question));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    std::string answer;
    if (!readLine(answer)) {
        std::fputc('\n', stderr);
        return fallback;
    }
    // Only a single digit counts: "3" gives 3 if count allows it, while "12", "0" or an empty line
    // gives fallback. A list should therefore stay within 9 choices.
    const int chosen = answer.size() == 1 ? answer[0] - '0' : 0;
    return chosen >= 1 && chosen <= count ? chosen : fallback;
}

bool ReadSecret(const Chaine& prompt, std::string& secret) {
    if (!IsInteractive()) return false;
    const std::string text = Printable(Shown(prompt));
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
    const bool hidden = Terminal::HideInput(true);
    const bool ok = readLine(secret);
    // Runs after a failed read too, so that the terminal gets its echo back.
    if (hidden) Terminal::HideInput(false);
    return ok;
}

}  // namespace Console
