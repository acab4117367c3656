/*
 * Opens an archive and answers for its entries: names, times, damage, passwords and data. Open
 * starts with Close, reads the layout, sorts its problems into damage to the whole archive or to
 * single entries, then builds the decoder that Read and CheckPassword go through. That decoder
 * refers to the layout and password list held here, so both must stay in place while it lives.
 * Entries it decodes itself may be read at the same time, each with a reader from a shared pool;
 * the others take turns under a lock.
 */
#include "zip/EntryTable.h"

#include "zip/EntryDecoder.h"
#include "zip/RawEntryReader.h"
#include "zip/ZipText.h"

#include "platform/ArchiveFiles.h"

#include <cstdint>
#include <utility>

EntryTable::EntryTable() : layout_(std::make_shared<const ziplayout::Layout>()) {}

EntryTable::~EntryTable() { Close(); }

void EntryTable::Close() {
    // The decoder goes first, as it refers to the layout replaced below.
    decoder_.reset();
    CloseDescriptor(fd_);
    fd_ = -1;
    layout_ = std::make_shared<const ziplayout::Layout>();
    problems_.clear();
    damaged_.clear();
    wholeDamaged_ = false;
}

ZipResult EntryTable::Open(const std::string& systemPath) {
    Close();
    if (systemPath.empty()) return ZipResult::eCannotOpen;
    fd_ = OpenFileShared(systemPath);  // never waits on a FIFO
    if (fd_ < 0) return ZipResult::eCannotOpen;
    // Its own layout, freed with the table: no copy outlives it (ReadShared keeps the last one).
    layout_ = std::make_shared<const ziplayout::Layout>(ziplayout::Read(fd_));
    if (!layout_->found) {
        Close();
        return ZipResult::eCannotOpen;
    }
    path_ = systemPath;
    problems_ = layout_->problems;
    // SIZE_MAX lies past any entry, so the loop below marks the whole archive damaged. Open still
    // answers eOk, and Read then refuses each entry.
    if (!layout_->readable) problems_.assign(1, {SIZE_MAX, Fault::eDirectoryUnreadable});
    for (const Problem& problem : problems_) {
        if (problem.entry >= Count()) {
            wholeDamaged_ = true;
            continue;
        }
        // Left empty when no single entry has a problem, which is why Damaged checks the size
        // first.
        damaged_.resize(Count(), false);
        damaged_[problem.entry] = true;
    }
    decoder_ = std::make_unique<EntryDecoder>(fd_, path_, *layout_, passwords_);
    return ZipResult::eOk;
}

bool EntryTable::Damaged(std::size_t index) const {
    return wholeDamaged_ || index >= Count() || (index < damaged_.size() && damaged_[index]);
}

Chaine EntryTable::DecodedName(std::size_t index, bool& lossless) const {
    const Entry& entry = At(index);
    const bool unicode = entry.unicodeLength != 0;
    // Text from the Unicode field is decoded as UTF-8 whatever the entry's own flag says.
    return ziptext::CleanRelativeName(
        ziptext::DecodeName(unicode ? UnicodeName(index) : Name(index), unicode || entry.NameIsUtf8(), lossless));
}

bool EntryTable::IsDirectory(std::size_t index) const {
    const std::string_view name = Name(index);
    return !name.empty() && name.back() == '/';
}

std::time_t EntryTable::Modified(std::size_t index) const {
    const Entry& entry = At(index);
    struct tm tm {};
    tm.tm_isdst = -1;  // as mktime finds it for that day
    tm.tm_year = ((entry.dosDate >> 9) & 127) + 1980 - 1900;
    // The archive counts months from 1, tm from 0.
    tm.tm_mon = ((entry.dosDate >> 5) & 15) - 1;
    tm.tm_mday = entry.dosDate & 31;
    tm.tm_hour = (entry.dosTime >> 11) & 31;
    tm.tm_min = (entry.dosTime >> 5) & 63;
    // Seconds are stored in steps of two: 29 gives 58.
    tm.tm_sec = (entry.dosTime << 1) & 62;
    return mktime(&tm);
}

// The decoder sees the new list through its reference. No lock is taken, so this must not overlap
// a Read or CheckPassword.
void EntryTable::UsePasswords(std::vector<std::string> passwords) { passwords_ = std::move(passwords); }

ZipResult EntryTable::CheckPassword(std::size_t index) const {
    if (decoder_ == nullptr || index >= Count()) return ZipResult::eBadArchive;
    const Entry& entry = At(index);
    if (!entry.Encrypted()) return ZipResult::eOk;
    // The decoder's check does not cover these entries, so having a candidate is enough until the
    // read tries it.
    if (!EntryDecoder::DecodesHere(entry)) return passwords_.empty() ? ZipResult::eNoPassword : ZipResult::eOk;
    return decoder_->CheckPassword(index);
}

bool EntryTable::ReadsInParallel(std::size_t index) const {
    return index < Count() && EntryDecoder::DecodesHere(At(index));
}

ZipResult EntryTable::Read(std::size_t index, EntrySink& sink) {
    if (decoder_ == nullptr || Damaged(index)) return ZipResult::eBadArchive;
    if (!ReadsInParallel(index)) {
        const std::lock_guard<std::mutex> lock(libzipLock_);
        // Read requires a reader, but the path through libzip does not use it.
        RawEntryReader unused;
        return decoder_->Read(index, unused, sink);
    }
    std::unique_ptr<RawEntryReader> reader = TakeReader();
    const ZipResult result = decoder_->Read(index, *reader, sink);
    GiveBack(std::move(reader));
    return result;
}

std::unique_ptr<RawEntryReader> EntryTable::TakeReader() {
    {
        const std::lock_guard<std::mutex> lock(readersLock_);
        if (!readers_.empty()) {
            std::unique_ptr<RawEntryReader> reader = std::move(readers_.back());
            readers_.pop_back();
            return reader;
        }
    }
    // Reached with the lock released, so building a reader does not hold up other threads.
    return std::make_unique<RawEntryReader>();
}

void EntryTable::GiveBack(std::unique_ptr<RawEntryReader> reader) {
    const std::lock_guard<std::mutex> lock(readersLock_);
    readers_.push_back(std::move(reader));
}
