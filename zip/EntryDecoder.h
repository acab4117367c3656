// EntryDecoder: reads one entry of a checked archive (ZipLayout) to its end, its data
// handed to a sink piece by piece: stored or deflated, plain, WinZip AES (authenticated)
// or traditional PKWARE, straight from the archive's bytes on any thread, each thread
// with its own RawEntryReader. An entry of another method (bzip2) is read through
// libzip, opened only then, on one thread, after it has read the same directory.
#pragma once

#include "zip/RawEntryReader.h"
#include "zip/ZipResult.h"
#include "zip/ZipLayout.h"

#include <cstddef>
#include <string>
#include <vector>

struct zip;

class EntryDecoder {
public:
    // fd and path: the archive; passwords: the candidates, in the order they are tried.
    // The layout and the passwords must outlive the decoder.
    EntryDecoder(int fd, std::string path, const ziplayout::Layout& layout, const std::vector<std::string>& passwords);
    ~EntryDecoder();
    EntryDecoder(const EntryDecoder&) = delete;
    EntryDecoder& operator=(const EntryDecoder&) = delete;

    // True for an entry read straight from the archive (on any thread); false for one
    // libzip reads, or that nothing here reads.
    static bool DecodesHere(const ziplayout::Entry& entry);

    // Reads entry index to its end through reader, checking its size and CRC (and the
    // authentication code of an AES entry); nothing beyond the declared size is handed on.
    ZipResult Read(std::size_t index, RawEntryReader& reader, RawEntryReader::Sink& sink);

    // Whether a candidate opens encrypted entry index (its AES verifier, its traditional
    // check byte): ZipResult::eOk, eNoPassword or eWrongPassword; eOk too when its header cannot be
    // read (the reading then tells).
    ZipResult CheckPassword(std::size_t index) const;

private:
    using Entry = ziplayout::Entry;
    ZipResult ReadAes(const Entry& entry, RawEntryReader& reader, RawEntryReader::Sink& sink);
    ZipResult ReadTraditional(const Entry& entry, RawEntryReader& reader, RawEntryReader::Sink& sink);
    ZipResult JudgeAesFailure(const Entry& entry, const std::string& password);
    ZipResult OpenLibzip();
    ZipResult ReadWithLibzip(std::size_t index, RawEntryReader::Sink& sink);

    int fd_;
    std::string path_;
    const ziplayout::Layout& layout_;
    const std::vector<std::string>& passwords_;
    zip* libzip_ = nullptr;
};
