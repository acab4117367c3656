// ArchiveAnalysis: what a restore learns of its archive before the user chooses, from one
// open of it: its names and the kind of content they show (Read), then its folders, each
// with its marker file extracted and its exercises (Analyse: only the candidate markers
// are extracted, not the data). The open goes with Release, or with the analysis.
#pragma once

#include "restore/ERestoreEngine.h"

#include <memory>

class EUnzipCmd;

class ArchiveAnalysis {
public:
    using Folder = ERestoreEngine::sInfosBtrSociete;
    // What Analyse found.
    struct Folders {
        FDictionnaryNoCase<Folder> byKey;
        bool atRoot = false;    // one folder stored at the archive's root
        int count = 0;          // folder markers found (duplicates included)
        int databaseError = 0;  // the folder engine's status when it could not read a marker
    };

    // applications: the installation's folder file extensions and their software names.
    explicit ArchiveAnalysis(FDictionnaryNoCase<Chaine> const& applications);
    ~ArchiveAnalysis();
    ArchiveAnalysis(ArchiveAnalysis const&) = delete;
    ArchiveAnalysis& operator=(ArchiveAnalysis const&) = delete;

    // ERestoreEngine::ReadArchive's content code (1: nothing restorable, with error's text)
    // and the archive's names when it is restorable.
    int Read(Chaine const& archive, PTableau<Chaine>& names, bool& isProtected, Chaine& error);
    // ERestoreEngine::AnalyseArchive's result for the names Read gave, the markers
    // extracted below temp.
    int Analyse(Chaine const& archive, Chaine const& password, PTableau<Chaine> const& names, Chaine const& temp,
                Folders& found, Chaine& error);
    // The archive is closed.
    void Release();

    // The software a folder's marker belongs to.
    static bool SoftwareOf(FDictionnaryNoCase<Chaine> const& applications, Folder const& record, Chaine& software);

private:
    int ExamineFolder(Chaine const& tempDirectory, Chaine const& directory, Chaine const& extension,
                      PTableau<Chaine>& duplicatedKeys, PTableau<Chaine>& seenMarkers, Folders& found, Chaine& error);
    void CollectExercices(PTableau<Chaine> const& names, Folders& found) const;
    int ExtractCandidates(Chaine const& specification);

    FDictionnaryNoCase<Chaine> const& applications_;
    std::unique_ptr<EUnzipCmd> archive_;
    Chaine password_;
};
