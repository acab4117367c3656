// Console: what zav says to the person and asks of them. Texts of the system are
// Windows-1252 (Chaine) and are written as UTF-8, with each path of the drive map in
// them in POSIX form (the component speaks Windows paths; the person has no C: drive).
// UTF-8 texts are zav's own, with POSIX paths already, and are written as they are.
// Questions are asked only when standard input and standard error are terminals;
// otherwise they are refused.
#pragma once

#include "runtime/Chaine.h"

#include <string>
#include <vector>

namespace Console {

// While one lives on a thread, the lines that thread's commands write on standard
// output and standard error are kept in it instead (a window shows them), and
// WroteOut and LastError are left as they were.
class Capture {
public:
    Capture();
    ~Capture();
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;
    const std::vector<std::string>& Out() const { return out_; }
    const std::vector<std::string>& Err() const { return err_; }

private:
    friend void OutUtf8(const std::string&);
    friend void ErrUtf8(const std::string&);
    Capture* outer_;
    std::vector<std::string> out_, err_;
};

// Standard input and standard error are both terminals.
bool IsInteractive();
// Standard error is a terminal (where progress is drawn).
bool ErrorIsTerminal();
// Width of the terminal on standard error, 80 when unknown.
int TerminalWidth();

// The text with every control character but line breaks and tabs (C0, DEL and the
// UTF-8 C1 range, which terminals take as escape sequences) written as "\u00HH".
std::string Printable(const std::string& utf8);
// The same for a text drawn on one line (a progress status): line breaks and tabs too.
std::string PrintableLine(const std::string& utf8);
// A text of the system as the person reads it: UTF-8, its drive-map paths in POSIX
// form. For texts put into zav's own lines and into JSON fields.
std::string Shown(const Chaine& text);
void Out(const Chaine& text);  // one line on standard output, as Shown
void OutUtf8(const std::string& text);
void Err(const Chaine& text);  // one line on standard error, as Shown
void ErrUtf8(const std::string& text);
// Whether anything was written on standard output, and the last line written on
// standard error (UTF-8, as given): a command that fails before it could write its
// JSON object is answered with one made of them.
bool WroteOut();
const std::string& LastError();

// A yes/no question on the terminal ("o" or "oui" answers yes). False at once
// without a terminal, and for any other answer or end of input.
bool AskYesNo(const Chaine& question);
// A numbered choice on the terminal: the number typed, or fallback without a terminal,
// for an empty answer, one out of 1..count or end of input.
int AskChoice(const Chaine& question, int count, int fallback);
// Reads one line without echo on the terminal; false without a terminal or at end of input.
bool ReadSecret(const Chaine& prompt, std::string& secret);

}  // namespace Console
