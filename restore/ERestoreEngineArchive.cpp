// ERestoreEngine: reading and analysing the archive (ArchiveAnalysis), and what the
// analysis found.
#include "restore/ERestoreEngine.h"

#include "resources/resource.h"
#include "host/folders/EFolder.h"
#include "host/tools/TempDirectory.h"
#include "host/tools/Tools.h"
#include "restore/ArchiveAnalysis.h"

// Clearing the path after the delete makes a second call do nothing and makes
// TempExtractionDirectory answer empty. The test keeps the recursive delete from ever being given
// an empty path.
void ERestoreEngine::RemoveAnalysisDirectory() {
    if (!analysisDirectory.IsEmpty()) RecurseDeleteDirectory(analysisDirectory, true);
    analysisDirectory.Empty();
}

// Must come before AnalyseArchive and the filters, which work on the archiveEntries filled here.
// The ArchiveAnalysis is made on first use and then reused, and the content code it returns is
// also stored in the restore data.
int ERestoreEngine::ReadArchive(bool& isProtected, Chaine& error) {
    if (!analysis) analysis = std::make_unique<ArchiveAnalysis>(applications);
    int const content = analysis->Read(data->ArchivePath(), archiveEntries, isProtected, error);
    data->SetArchiveContent(content);
    return content;
}

int ERestoreEngine::AnalyseArchive(Chaine& error) {
    // Reset before anything can fail, so an early return leaves no folder of an earlier archive to
    // choose.
    folders.RemoveAll();
    folderAtRoot = false;
    folderCount = 0;
    error.Empty();

    // Each analysis has its own directory, so parallel restores and inspects of one
    // installation never see or remove each other's files.
    RemoveAnalysisDirectory();
    analysisDirectory = CreateTempAppSubdirectory("ResZav");
    Chaine const temp = analysisDirectory;
    if (temp.IsEmpty()) {
        error = Chaine(IDS_ANALYSIS_DIR_FAILED);
        return 0;
    }
    if (!analysis) analysis = std::make_unique<ArchiveAnalysis>(applications);
    ArchiveAnalysis::Folders found;
    int const result = analysis->Analyse(data->ArchivePath(), data->Password(), archiveEntries, temp, found, error);
    folders = found.byKey;
    folderAtRoot = found.atRoot;
    folderCount = found.count;
    if (found.databaseError != 0) errorCode = found.databaseError;
    // Only the folders found need their marker files afterwards; the run opens the archive
    // for itself.
    analysis->Release();
    // With result 1 or 2 the directory stays, because each record's markerPath is opened again
    // later, for instance by GetExerciceNames. After any other result nothing will read it.
    if (result != 1 && result != 2) RemoveAnalysisDirectory();
    return result;
}

bool ERestoreEngine::SoftwareOfMarker(sInfosBtrSociete const& record, Chaine& software) const {
    return ArchiveAnalysis::SoftwareOf(applications, record, software);
}

PTableau<Chaine> ERestoreEngine::GetFolderKeys() const {
    PTableau<Chaine> keys;
    for (auto const& folder : folders) keys.Add(folder.first);
    return keys;
}

// An empty key stands for the folder chosen in the restore data, and an unknown key answers false.
// As exercices has no duplicates, two entries are two different exercises.
bool ERestoreEngine::HasSeveralExercices(Chaine key) {
    if (key.IsEmpty()) key = data->FolderKey();
    sInfosBtrSociete record;
    if (!folders.Lookup(key, record)) return false;
    return record.exercices.GetSize() > 1;
}

PTableau<Chaine> ERestoreEngine::GetExerciceNames() {
    PTableau<Chaine> names;
    sInfosBtrSociete record;
    if (!folders.Lookup(data->FolderKey(), record)) return names;
    EFolder folder(record.markerPath);
    for (int number : record.exercices) {
        Chaine name;
        // A name that cannot be read is added as an empty text, not skipped, so that names[i]
        // still belongs to exercices[i]. Data()->Exercice() is an index into that same order.
        if (!folder.GetExerciceName(name, number)) name.Empty();
        names.Add(name);
    }
    return names;
}
