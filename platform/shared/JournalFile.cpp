// What the restore journal's file does the same on both platforms: the lines kept until
// they are pushed, the bounded reading of lines, the test build's injected failures.
#include "platform/JournalFile.h"
#include "platform/shared/JournalFileFaults.h"

#include "runtime/FaultPoints.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace journalfile {

// A test-only injected failure of the nth journal write or sync of this process
// (ZAV_TEST_JOURNAL_FAIL=N[:ENOSPC|EIO]), counted from 1.
#if defined(ZAV_FAULT_POINTS)
bool InjectedFailure() {
    static char const* const text = FaultPoints::Text("ZAV_TEST_JOURNAL_FAIL");
    static int const failAt = [] {
        if (text == nullptr || *text == '\0') return -1;
        char* end = nullptr;
        long const value = std::strtol(text, &end, 10);
        return *end == '\0' || *end == ':' ? static_cast<int>(value) : -1;
    }();
    if (failAt < 0) return false;
    static int calls = 0;
    if (++calls != failAt) return false;
    errno = std::string(text).find(":EIO") != std::string::npos ? EIO : ENOSPC;
    return true;
}
#else
bool InjectedFailure() { return false; }
#endif

Writer::~Writer() { Close(); }

void Writer::Hold(int fd) {
    Close();
    fd_ = fd;
}

bool Writer::Append(std::string const& text) {
    if (fd_ < 0) return false;
    if (InjectedFailure()) return false;
    pending_ += text;
    return pending_.size() < kBlock || Push();
}

bool Reader::Next(std::string& line, bool& complete) {
    if (fd_ < 0) return false;
    for (;;) {
        std::size_t const end = buffer_.find('\n', position_);
        if (end != std::string::npos && end - position_ <= kMaxLine) {
            line.assign(buffer_, position_, end - position_);
            consumed_ += end + 1 - position_;
            position_ = end + 1;
            complete = true;
            return true;
        }
        if (buffer_.size() - position_ > kMaxLine || (!Fill() && buffer_.size() > position_)) {
            std::size_t const length = std::min(buffer_.size() - position_, kMaxLine);
            line.assign(buffer_, position_, length);
            position_ = buffer_.size();
            complete = false;  // AtEnd tells a cut tail from a line too long with more after it
            return true;
        }
        if (ended_ && buffer_.size() == position_) return false;
    }
}

int Reader::Release() {
    int const fd = fd_;
    fd_ = -1;
    return fd;
}

bool Reader::AtEnd() { return position_ == buffer_.size() && !Fill(); }

}  // namespace journalfile
