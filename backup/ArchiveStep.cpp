#include "backup/ArchiveStep.h"

#include "host/utility/ArchiveReplacement.h"
#include "host/utility/EUnzipCmd.h"
#include "host/utility/EZipCmd.h"
#include "host/utility/FileTests.h"
#include "host/utility/SpecialZAVPath.h"
#include "platform/Win32.h"

#include <cstring>

namespace {

constexpr int kVirtualKeyControl = 0x11;
constexpr int kResultCheckFailed = 3;
constexpr int kResultStopped = 9;
constexpr int kItemMissing = 12;               // the ZIP command's code of a skipped item that is gone
constexpr unsigned kVanishedReason = 10850;    // "supprimé depuis la sélection des fichiers : non sauvegardé"
constexpr unsigned kChangedWhileRead = 10851;  // "Le fichier %s a changé pendant sa lecture..."
constexpr unsigned kNotInPlace = 10854;        // "L'archive %s n'a pas pu être mise en place en sûreté..."

// Names never stored, whatever the list holds.
char const* const kExcludedPatterns =
    "\"*.old\" \"*.lst\" \"*.lck\" \"*.bak\" \"*.zip\" \"*.new\" \"*.bt_\"\"*.exe\"\"*.dll\"\"*.ocx\"";

Chaine WithoutTrailingSeparators(Chaine path) {
    // A drive root would keep its separator; entry names never end with one.
    while (!path.IsEmpty() && (path[path.Length() - 1] == '\\' || path[path.Length() - 1] == '/'))
        path.Truncate(path.Length() - 1);
    return path;
}

// Copies a text into a record field of the ZIP command, cut to the field.
void CopyTerminated(char* buffer, std::size_t size, Chaine const& text) {
    std::size_t const length = text.Length() < size - 1 ? text.Length() : size - 1;
    std::memcpy(buffer, text.c_str(), length);
    buffer[length] = '\0';
}

}  // namespace

ArchiveStep::ArchiveStep(ESaveData const& configuration, ESavedFiles const& files)
    : configuration_(configuration), savedFiles_(files) {
    displayDirectories_.Add(SpecialZAVPath::Get(3, 0));
    displayDirectories_.Add(SpecialZAVPath::Get(6, 0));
    displayDirectories_.Add(SpecialZAVPath::Get(2));
}

Chaine ArchiveStep::ErrorMessage() const {
    if (!refusal_.IsEmpty()) return refusal_;
    if (!changedFile_.IsEmpty() && result_ != 0) return Chaine::FormatId(kChangedWhileRead, changedFile_);
    if (!displacedArchive_.IsEmpty() && result_ != 0) return Chaine::FormatId(kNotInPlace, displacedArchive_);
    return MessageForResult(result_);
}

Chaine ArchiveStep::MessageForResult(int result) {
    switch (result) {
    case 0: return Chaine(10768);
    case kResultCheckFailed: return Chaine(10801);
    case 4: return Chaine(10766);
    case 7: return Chaine(10767);
    case kResultStopped: return Chaine(10765);
    case 14:
    case 15: return Chaine(10770);
    default: return Chaine(10769);
    }
}

bool ArchiveStep::Run(IProgress* sink) {
    if (!configuration_.IsValid()) {
        savedFiles_.UnlockFiles();
        return false;
    }
    sink_ = sink;
    Chaine const& destination = configuration_.DestinationPath();
    // The archive already there stays until a complete, checked one replaces it.
    if (!CanReplaceArchive(destination)) {
        savedFiles_.UnlockFiles();
        refusal_ = Chaine::FormatId(10794, destination.GetFileName());
        return false;
    }

    EZipCmd zip;
    zip.operation = EZipCmd::eZipAddItems;
    zip.archivePath = destination;
    Chaine const& items = savedFiles_.GetFullPathsList();
    zip.itemList = items;
    zip.overallProgress = &ArchiveStep::OnOverallProgress;
    zip.overallProgressData = this;
    zip.fileProgress = &ArchiveStep::OnFileProgress;
    zip.fileProgressData = this;
    zip.reserved36 = 0;
    zip.reserved40 = 0;
    zip.level = 9;
    zip.reserved48 = 1;
    for (int& field : zip.reserved60) field = 0;
    Chaine const& comment = configuration_.Commentaire();
    zip.commentFlag = comment.IsEmpty() ? 0 : 1;
    zip.comment = comment.IsEmpty() ? nullptr : comment.c_str();
    for (int& field : zip.reserved96) field = 0;
    zip.excludeFlag = 1;
    zip.excludeList = kExcludedPatterns;
    zip.reserved124 = 1;
    zip.reserved128 = 1;
    zip.reserved132 = 0;
    zip.reserved136 = 0;
    zip.reserved140 = GetKeyState(kVirtualKeyControl) < 0 ? 1 : 0;
    Chaine const& password = configuration_.Password();
    zip.encryptFlag = password.IsEmpty() ? 0 : 1;
    zip.password = password.IsEmpty() ? nullptr : password.c_str();
    zip.messageProc = &ArchiveStep::OnMessage;
    zip.bufferSize = 131072;
    zip.reserved164 = 0;
    zip.reserved168 = 0;
    zip.nameProc = &ArchiveStep::OnName;
    zip.nameData = this;
    for (int& field : zip.reserved180) field = 0;
    // The files are read through the handles held since the lock phase, so no other
    // program writes them meanwhile; the new archive is read back before it
    // replaces the destination.
    zip.openDescriptorProc = &ArchiveStep::OnOpen;
    zip.openData = this;  // the message callback finds the step here too
    zip.checkProc = &ArchiveStep::OnCheck;
    zip.checkData = this;

    result_ = zip.dzip();
    // The events prepared after the check become part of the logs only now that the
    // checked archive stands at its name; a run that failed after its check (the sync,
    // the rename) leaves no event of an archive that does not exist.
    if (result_ == 0)
        savedFiles_.CommitEventLog();
    else
        savedFiles_.DiscardEventLog();
    savedFiles_.UnlockFiles();  // when the run ended before its check
    if (result_ == kResultCheckFailed && checkResult_ != 0) result_ = checkResult_;
    return result_ == 0;
}

int ArchiveStep::OnOpen(char const* sourcePath, void* userData) {
    auto* step = static_cast<ArchiveStep*>(userData);
    return step->savedFiles_.HeldDescriptor(WithoutTrailingSeparators(Chaine(sourcePath)));
}

// Runs between the complete temporary archive and its rename over the destination:
// the check, then the events prepared in the logs (every wait on a busy log happens
// here), so that a cancel up to the rename leaves the earlier archive, the logs and
// the folders as they were.
int ArchiveStep::OnCheck(char const* temporaryArchive, void* userData) {
    auto* step = static_cast<ArchiveStep*>(userData);
    step->checkResult_ = CheckArchive(Chaine(temporaryArchive), step->configuration_.Password(), step->sink_);
    if (step->checkResult_ == 0) step->checkResult_ = step->RecordInEventLogs();
    return step->checkResult_;
}

int ArchiveStep::RecordInEventLogs() {
    // Every file is in the checked archive: releasing them also lists the event logs.
    savedFiles_.UnlockFiles();
    bool const complete = configuration_.GetSaveType() == ESaveData::eSaveTotale;
    return savedFiles_.PrepareEventLog(configuration_.DestinationPath(), complete, sink_) ? 0 : kResultStopped;
}

int ArchiveStep::OnCheckProgress(char const*, int, void* userData) {
    SafePoint();
    auto* sink = static_cast<IProgress*>(userData);
    return sink != nullptr && sink->WantCancel() ? 1 : 0;
}

int ArchiveStep::CheckArchive(Chaine const& archive, Chaine const& password, IProgress* sink) {
    // Reading the information of the constructor's entry index (none) reads every
    // entry back and checks it.
    EUnzipCmd unzip(archive, nullptr, nullptr);
    EUnzipEntryInfo info{};
    unzip.operation = EUnzipCmd::eUnzipInfo;
    unzip.entryInfo = &info;
    if (!password.IsEmpty()) {
        unzip.decryptFlag = 1;
        unzip.password = password;
    }
    unzip.fileProc = &ArchiveStep::OnCheckProgress;
    unzip.fileData = sink;
    int const result = unzip.dunzip();
    if (result == EUnzipCmd::eOk) return 0;
    return result == EUnzipCmd::eCancelled ? kResultStopped : kResultCheckFailed;
}

int ArchiveStep::OnOverallProgress(char const*, int percent, void* userData) {
    auto* step = static_cast<ArchiveStep*>(userData);
    SafePoint();
    step->sink_->SetCurrentPercentage(percent);
    if (percent == 100 && !step->finishing_) {
        // "Finalisation..." is shown once; per-file texts stop from here on.
        step->finishing_ = true;
        step->sink_->SetCurrentStatusMessage(Chaine(10725));
    }
    return step->sink_->WantCancel() ? 1 : 0;
}

int ArchiveStep::OnFileProgress(char const*, int percent, void* userData) {
    auto* step = static_cast<ArchiveStep*>(userData);
    SafePoint();
    if (!step->finishing_) {
        Chaine const percentText = Chaine::Format("%d%%", percent);
        step->sink_->SetCurrentStatusMessage(Chaine::FormatId(10729, step->currentEntry_, percentText));
    }
    return step->sink_->WantCancel() ? 1 : 0;
}

int ArchiveStep::OnName(EZipNameRecord* record, void* userData) {
    auto* step = static_cast<ArchiveStep*>(userData);
    Chaine const source(record->sourcePath, strnlen(record->sourcePath, sizeof record->sourcePath));
    Chaine display;
    Chaine const name = step->EntryName(source, display);
    // The ZIP command names each item just before it stores it: the display name
    // holds for the progress reports that follow.
    step->currentEntry_ = display;
    CopyTerminated(record->name, sizeof record->name, name);
    CopyTerminated(record->sourcePath, sizeof record->sourcePath, WithoutTrailingSeparators(source));
    record->flags &= ~1u;
    return 0;
}

int ArchiveStep::OnMessage(int number, std::intptr_t v1, std::intptr_t v2, std::intptr_t v3, std::intptr_t v4,
                           std::intptr_t v5, EZipCmd* command) {
    // The end of a run stopped by the sink needs no message of its own.
    if (number == EZipCmd::eMsgEnd && v2 == kResultStopped) return 1;
    // A file another program kept rewriting while it was read fails the run, named.
    if (number == EZipCmd::eMsgChanged && v3 != 0 && command->openData != nullptr)
        static_cast<ArchiveStep*>(command->openData)->changedFile_ =
            WithoutTrailingSeparators(Chaine(reinterpret_cast<char const*>(v3)));
    // Another file put at the archive's name or its temporary name fails the run, said so.
    if (number == EZipCmd::eMsgDisplaced && v3 != 0 && command->openData != nullptr)
        static_cast<ArchiveStep*>(command->openData)->displacedArchive_ = Chaine(reinterpret_cast<char const*>(v3));
    // An item deleted since the selection is left out, and said to be.
    if (number == EZipCmd::eMsgSkipped && v2 == kItemMissing && v3 != 0 && command->openData != nullptr) {
        auto* step = static_cast<ArchiveStep*>(command->openData);
        step->leftOut_.Add(ESaveWarning{WithoutTrailingSeparators(Chaine(reinterpret_cast<char const*>(v3))),
                                        Chaine(kVanishedReason), std::string()});
    }
    return command->Message(number, v1, v2, v3, v4, v5);
}

Chaine ArchiveStep::EntryName(Chaine const& sourcePath, Chaine& displayName) {
    Chaine source = WithoutTrailingSeparators(sourcePath);
    source.ReplaceSlashes();
    EFileBackup const* entry = savedFiles_.FindPath(source);
    if (!entry) {
        displayName = DisplayName(source, nullptr, Chaine());
        return Chaine();
    }
    Chaine name = entry->Root().IsEmpty() ? entry->PathRel() : entry->Root() + "/" + entry->PathRel();
    name = WithoutTrailingSeparators(name);
    name.Replace('\\', '/');
    displayName = DisplayName(source, entry, name);
    return name;
}

Chaine ArchiveStep::DisplayName(Chaine const& source, EFileBackup const* entry, Chaine const& name) const {
    Chaine display;
    if (entry && !entry->Root().IsEmpty()) {
        Chaine const& root = entry->Root();
        int const lastSeparator = root.ReverseFind('\\');
        Chaine const folder = Chaine("\\") + root.Mid(static_cast<std::size_t>(lastSeparator + 1)) + "\\";
        int const at = source.ReverseFindNoCase(folder);
        if (at >= 0) display = folder + source.Mid(static_cast<std::size_t>(at) + folder.Length());
    }
    if (display.IsEmpty()) {
        for (Chaine const& directory : displayDirectories_) {
            if (directory.IsEmpty()) continue;
            int const at = source.FindNoCase(directory);
            if (at < 0) continue;
            display = source;
            display.Delete(static_cast<std::size_t>(at), directory.Length());
            break;
        }
    }
    if (display.IsEmpty()) {
        display = name;
        display.Replace('/', '\\');
        if (display.StartsWithNoCase("Dossiers\\")) display = display.Mid(9);
    }
    if (display.StartsWith("\\")) display = display.Mid(1);
    return display;
}
