/*
 * Turns the builder's byte counts into two percentages that only rise. The listed sizes make up
 * the total before the data moves; each advance then adds the current file's bytes to those of the
 * files before it and calls back only for a higher figure.
 */
#include "host/utility/ArchivePercentages.h"

#include <algorithm>

void ArchivePercentages::Listed(std::uint64_t size) {
    sizes_.push_back(size);
    total_ += size;
}

bool ArchivePercentages::Ended() {
    if (lastWhole_ >= 100) return GoOn();
    lastWhole_ = 100;
    return WholeMoved(100);
}

void ArchivePercentages::Skipped(std::size_t entry) {
    std::uint64_t const size = entry < sizes_.size() ? sizes_[entry] : 0;
    // An entry never listed takes nothing off, and the total stops at 0 instead of wrapping.
    total_ = total_ > size ? total_ - size : 0;
}

bool ArchivePercentages::Advanced(std::size_t entry, std::uint64_t done, std::uint64_t size) {
    if (entry != entry_) {
        if (entry_ != static_cast<std::size_t>(-1)) finished_ += size_;
        entry_ = entry;
        done_ = 0;
        lastFile_ = -1;
        Began(entry);
    }
    size_ = size;
    done_ = std::max(done_, done);
    bool moved = false;
    int filePercent = 100;
    if (size > 0)
        filePercent = done >= size ? 100 : static_cast<int>(done * 100 / size);
    else if (lastFile_ < 0)
        filePercent = 0;
    if (filePercent > lastFile_) {
        lastFile_ = filePercent;
        moved = true;
        if (!FileMoved(entry, filePercent)) return false;
    }
    if (total_ > 0) {
        // The cap holds the result at 100 when a file grew after listing. With 300 bytes finished,
        // 50 done and a total of 400, whole is 87.
        int const whole = static_cast<int>(std::min(finished_ + done_, total_) * 100 / total_);
        if (whole > lastWhole_) {
            lastWhole_ = whole;
            moved = true;
            if (!WholeMoved(whole)) return false;
        }
    }
    return moved || GoOn();
}
