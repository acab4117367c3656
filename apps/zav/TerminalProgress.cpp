/*
 * Turns progress reports into either a bar redrawn in place or sparse plain lines on standard
 * error. The setters store range, position and status under one mutex; a new position or status
 * also redraws, while a new range only shows at the next draw. What was last written is remembered
 * so that repeated reports print nothing. drawn_ links drawing to clearing: it is set once a bar
 * is on screen and reset when the line is wiped.
 */
#include "TerminalProgress.h"

#include "Console.h"

#include <algorithm>
#include <cstdio>

namespace {

// The kind of work a status text names: its text before the first quote, so
// "Sauvegarde du fichier 'a' (40%)..." and its next report count as one.
std::string kindOf(const std::string& status) {
    const std::size_t quote = status.find('\'');
    return quote == std::string::npos ? status : status.substr(0, quote);
}

// Cuts a UTF-8 text to at most width characters.
std::string fitted(const std::string& text, std::size_t width) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so they are not counted and a cut never
        // falls inside one: "éa" at width 1 keeps both bytes of "é".
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars == width) return text.substr(0, i);
        ++chars;
    }
    return text;
}

}  // namespace

TerminalProgress::TerminalProgress(unsigned confirmId, bool quiet)
    : confirmId_(confirmId), quiet_(quiet), terminal_(Console::ErrorIsTerminal()) {}

void TerminalProgress::Reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = min_;
    draw();
}

void TerminalProgress::Cancel() {
    if (confirmId_ != 0 && Console::IsInteractive()) {
        {
            // The lock covers only the wiping, so it is not held while the question waits for an
            // answer.
            std::lock_guard<std::mutex> lock(mutex_);
            clearLine();
        }
        // Answering no stores false, which also withdraws an earlier request.
        wantCancel_ = Console::AskYesNo(Chaine(confirmId_));
        return;
    }
    wantCancel_ = true;
}

void TerminalProgress::SetMaxValue(int const& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    max_ = value;
}

void TerminalProgress::SetMinValue(int const& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    min_ = value;
}

void TerminalProgress::SetCurrentPercentage(int const& value) {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = value;
    draw();
}

void TerminalProgress::SetCurrentStatusMessage(Chaine const& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    status_ = Console::PrintableLine(Console::Shown(text));
    draw();
}

void TerminalProgress::Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    position_ = min_;
    draw();
}

void TerminalProgress::End() {
    Finish();
    ended_ = true;
}

void TerminalProgress::Finish() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
}

void TerminalProgress::draw() {
    if (quiet_) return;
    if (!terminal_) {
        plainLine();
        return;
    }
    // A span of at least 1 avoids dividing by zero when both bounds are equal. With bounds 50 and
    // 150, position 75 gives 25%.
    const int span = std::max(1, max_ - min_);
    const int percent = std::clamp((position_ - min_) * 100 / span, 0, 100);
    constexpr int kBar = 30;
    // Rounds down: 45% fills 13 of the 30 cells.
    const int filled = percent * kBar / 100;
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(kBar - filled), '.') + "] ";
    char number[8];
    std::snprintf(number, sizeof number, "%3d%% ", percent);
    line += number;
    // The text so far is plain ASCII, so its 38 bytes are 38 columns; 80 columns leave 41 for the
    // status. The spare column keeps the line from wrapping, since \r only returns to the start of
    // the current row.
    const int room = Console::TerminalWidth() - static_cast<int>(line.size()) - 1;
    if (room > 0) line += fitted(status_, static_cast<std::size_t>(room));
    // Without the drawn_ test, a line wiped by clearLine would not come back while its text stayed
    // the same.
    if (drawn_ && line == lastDrawn_) return;
    std::fprintf(stderr, "\r\033[K%s", Console::Printable(line).c_str());
    std::fflush(stderr);
    lastDrawn_ = line;
    drawn_ = true;
}

void TerminalProgress::plainLine() {
    const int span = std::max(1, max_ - min_);
    const int percent = std::clamp((position_ - min_) * 100 / span, 0, 100);
    const std::string kind = kindOf(status_);
    // Tenths are compared by integer division: 41 to 49 stays silent, 49 to 50 prints. The initial
    // -1 also divides to 0, so a first report below 10% gets through by its new kind.
    if (status_.empty() || (percent / 10 == lastPlainPercent_ / 10 && kind == lastPlainKind_)) return;
    lastPlainPercent_ = percent;
    lastPlainKind_ = kind;
    std::fprintf(stderr, "%3d%% %s\n", percent, status_.c_str());
    std::fflush(stderr);
}

void TerminalProgress::clearLine() {
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
}
