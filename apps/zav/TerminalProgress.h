// TerminalProgress: the progress sink of a command-line backup or restore.
//
// On a terminal it draws one line on standard error, redrawn in place: a bar, the
// percentage within the range and the status text. Otherwise it writes plain lines:
// one each time the percentage passes a tenth or the kind of work changes, so a
// log stays short.
// Cancel asks the confirmation question (given as a string id) on a terminal and
// cancels at once without one. The engine's worker calls every operation but
// Cancel, which runs on the main thread while the worker is paused.
#pragma once

#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

#include <atomic>
#include <mutex>
#include <string>

class TerminalProgress : public IProgress {
public:
    // confirmId: the question asked before cancelling (0: none).
    explicit TerminalProgress(unsigned confirmId, bool quiet = false);
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

    void Reset() override;
    bool WantCancel() override { return wantCancel_; }
    void Cancel() override;
    void SetMaxValue(int const& value) override;
    void SetMinValue(int const& value) override;
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override;
    void End() override;

    // Clears the drawn line, so that a message can follow on a line of its own.
    void Finish();
    bool Ended() const { return ended_; }

private:
    void draw();       // with mutex_ held
    void plainLine();  // with mutex_ held
    void clearLine();  // with mutex_ held

    const unsigned confirmId_;
    const bool quiet_;
    const bool terminal_;
    std::atomic<bool> wantCancel_{false};
    std::atomic<bool> ended_{false};
    std::mutex mutex_;
    int min_ = 0;
    int max_ = 100;
    int position_ = 0;
    std::string status_;
    int lastPlainPercent_ = -1;
    std::string lastPlainKind_;
    std::string lastDrawn_;
    bool drawn_ = false;
};
