// Helpers of the backup tests: the module's texts, a recording progress sink,
// archive inspection with the system's zip tools, and a process that holds a file.
#pragma once

#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

#include <atomic>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <vector>

namespace backuptest {

// Registers the texts the backup uses (copied from the module's string table).
void InstallStrings();
// A text of that table in UTF-8, for comparisons.
std::string Utf8(Chaine const& text);

// Records every call; thread-safe (the worker reports, the test reads).
class RecordingSink : public IProgress {
public:
    void Reset() override;
    bool WantCancel() override { return cancel_; }
    void Cancel() override;
    void SetMaxValue(int const& value) override;
    void SetMinValue(int const& value) override;
    void SetCurrentPercentage(int const& value) override;
    void SetCurrentStatusMessage(Chaine const& text) override;
    void Start() override { Log("start"); }
    void End() override { Log("end"); }

    std::vector<std::string> Events() const;   // "min 0", "pct 40", "msg <utf-8 text>"...
    std::vector<std::string> Messages() const; // the status texts only
    int MessageCount() const { return messages_; }

    bool confirmCancel = true;        // the answer to the cancel confirmation
    int perMessageDelayMs = 0;        // slows the archive down, for cancel tests
    std::atomic<int> cancelCalls{0};

private:
    void Log(std::string event);
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::atomic<bool> cancel_{false};
    std::atomic<int> messages_{0};
};

// Runs a shell command; its standard output, and its exit status in *status.
std::string Run(std::string const& command, int* status = nullptr);
// Entry names of a ZIP archive (unzip -Z1), in archive order.
std::vector<std::string> ZipEntries(std::string const& posixArchive);
bool Contains(std::vector<std::string> const& names, std::string const& name);

// A child process holding the file open without sharing until Release().
class LockHolder {
public:
    explicit LockHolder(std::string const& posixPath);
    ~LockHolder() { Release(); }
    bool Held() const { return held_; }
    void Release();

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    bool held_ = false;
};

// Writes a file of size bytes (parents created).
void WriteSized(std::string const& posixPath, std::size_t size, char fill = 'x');

}  // namespace backuptest
