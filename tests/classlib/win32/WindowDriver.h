// Driving the system's windows from a test: a script run inside whatever modal loop the
// user-interface thread is in, steps in turn, and pictures of a window once it is shown.
#pragma once

#include "WindowProbe.h"

#include "classlib/core/CWnd.h"
#include "classlib/ui/UiThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Runs a script inside whatever modal loop the user-interface thread is in: a timer of a
// message-only window calls it until it answers true (or the time is up).
class Driver : public CWnd {
public:
    explicit Driver(std::function<bool()> step, int timeoutMs = 10000) : step_(std::move(step)) {
        CreateMessageWindow();
        deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        SetTimer(1, 50);
    }
    ~Driver() override { DestroyWindow(); }
    bool Finished() const { return finished_; }
    bool TimedOut() const { return timedOut_; }

protected:
    void OnTimer(UINT_PTR) override {
        if (finished_ || running_) return;
        running_ = true;  // a step may run a modal loop of its own
        if (step_()) {
            finished_ = true;
            KillTimer(1);
        } else if (std::chrono::steady_clock::now() > deadline_) {
            timedOut_ = true;
            KillTimer(1);
        }
        running_ = false;
    }

private:
    std::function<bool()> step_;
    std::chrono::steady_clock::time_point deadline_;
    bool finished_ = false;
    bool timedOut_ = false;
    bool running_ = false;
};

inline std::filesystem::path pictures() {
    const char* place = std::getenv("ZAV_WINDOWS_PICTURES");
    std::filesystem::path dir = place && *place ? place : "pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

inline void photograph(HWND window, const char* name) {
    const std::string path = (pictures() / (std::string(name) + ".bmp")).string();
    bool saved = false;
    for (int attempt = 0; attempt < 40 && !saved; ++attempt) {
        probe::Repaint(window);
        UiThread::ProcessEvents(150);  // the X server shows what was painted
        saved = probe::SavePicture(window, path);
    }
    EXPECT_TRUE(saved) << name << ": nothing of the window on the screen";
}

// Steps run one after another, each until it answers true.
inline std::function<bool()> inTurn(std::vector<std::function<bool()>> steps) {
    auto at = std::make_shared<std::size_t>(0);
    return [steps = std::move(steps), at] {
        while (*at < steps.size() && steps[*at]()) ++*at;
        return *at == steps.size();
    };
}

}  // namespace
