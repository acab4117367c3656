// ESaveFilesEngineFolder: selects the files of one data folder.
#pragma once

#include "backup/ESaveFilesEngine.h"

// The class adds no data members: the roots used, the exclusions and the folders collected live in
// the base, so a copy starts with those of its source.
class ZAVSR_API ESaveFilesEngineFolder : public ESaveFilesEngine {
public:
    ESaveFilesEngineFolder() = default;
    ESaveFilesEngineFolder(ESaveFilesEngineFolder const& other) = default;
    ESaveFilesEngineFolder& operator=(ESaveFilesEngineFolder const& other) = default;

    bool Run(ESaveData& data, ESavedFiles& files) override;

private:
    ZAVSR_LOCAL Chaine TakeRoot(Chaine const& name);
    ZAVSR_LOCAL void ExamineDescriptionFiles(Chaine const& folderDir, Chaine const& folderPath);
};
