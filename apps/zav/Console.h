// Console: what zav says to the person and asks of them. Texts of the system are
// Windows-1252 (Chaine) and are written as UTF-8. Questions are asked only when
// standard input and standard error are terminals; otherwise they are refused.
#pragma once

#include "runtime/Chaine.h"

#include <string>

namespace Console {

// Standard input and standard error are both terminals.
bool IsInteractive();
// Standard error is a terminal (where progress is drawn).
bool ErrorIsTerminal();
// Width of the terminal on standard error, 80 when unknown.
int TerminalWidth();

// The text with every control character but line breaks and tabs (C0, DEL and the
// UTF-8 C1 range, which terminals take as escape sequences) written as "\u00HH".
std::string Printable(const std::string& utf8);
void Out(const Chaine& text);            // one line on standard output
void OutUtf8(const std::string& text);
void Err(const Chaine& text);            // one line on standard error
void ErrUtf8(const std::string& text);

// A yes/no question on the terminal ("o" or "oui" answers yes). False at once
// without a terminal, and for any other answer or end of input.
bool AskYesNo(const Chaine& question);
// Reads one line without echo on the terminal; false without a terminal or at end of input.
bool ReadSecret(const Chaine& prompt, std::string& secret);

}  // namespace Console
