// ArchivePercentages: an archive builder's progress as the percentages a person sees:
// the current file's and the whole's (by bytes), each reported only when it moves
// forward, so neither goes back, not even while a file that changed is read again.
// A file's first report is its 0%, an empty file's next its 100%.
#pragma once

#include "zip/ArchiveBuilder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class ArchivePercentages : public ArchiveBuilder::Progress {
public:
    // Each entry's size as listed, in the builder's order, before Finish.
    void Listed(std::uint64_t size);
    // Reports the whole's 100% when the data did not (directories only, empty files);
    // false when asked to stop.
    bool Ended();

    bool Advanced(std::size_t entry, std::uint64_t done, std::uint64_t size) final;
    void Skipped(std::size_t entry) final;

protected:
    ~ArchivePercentages() override = default;
    // The entry whose reports follow.
    virtual void Began(std::size_t entry) = 0;
    // false stops the archive.
    virtual bool FileMoved(std::size_t entry, int percent) = 0;
    virtual bool WholeMoved(int percent) = 0;
    // Asked after each report that moved nothing: false stops the archive.
    virtual bool GoOn() = 0;

private:
    std::vector<std::uint64_t> sizes_;
    std::uint64_t total_ = 0;
    std::uint64_t finished_ = 0;  // bytes of the files before the current one
    std::size_t entry_ = static_cast<std::size_t>(-1);
    std::uint64_t size_ = 0;
    std::uint64_t done_ = 0;
    int lastFile_ = -1;
    int lastWhole_ = -1;
};
