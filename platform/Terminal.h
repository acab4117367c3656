// Not Win32: the console a command-line program runs in, and the requests to stop it.
//
// On Linux the terminal (isatty, TIOCGWINSZ, termios) and the signals SIGINT, SIGTERM and
// SIGHUP; on Windows the console (GetConsoleMode, the screen buffer, SetConsoleMode) and
// the console's control events (Ctrl+C; Ctrl+Break, the window closing, the session
// ending or the system shutting down).
#pragma once

namespace Terminal {

enum class Stream { kInput, kOutput, kError };

// True when the stream is an interactive terminal (a console on Windows).
bool IsTerminal(Stream stream);

// The width of the terminal the error stream writes to, in columns; 0 when unknown.
int ErrorColumns();

// Turns the input's echo off (true) for a typed secret, then puts the input's mode back
// (false). Answers false when the input is no terminal.
bool HideInput(bool hidden);

// Makes the console show UTF-8 output as such (Windows' console page); nothing on Linux.
void UseUtf8Output();

// What asked the program to stop: kInterrupt is Ctrl+C; kShutdown the terminal or window
// closing, the session ending or the system going down.
enum class Stop { kInterrupt, kShutdown };
using StopHandler = void (*)(Stop);

// Installs the handler, which may only set flags. A pending wait returns when it runs.
void OnStop(StopHandler handler);

// Sleeps up to milliseconds; a stop request ends the sleep early.
void Pause(int milliseconds);

}  // namespace Terminal
