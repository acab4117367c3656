// ESaveFilesEngineAll: selects every folder of the installation and the shared data.
#pragma once

#include "backup/ESaveFilesEngine.h"

class ZAVSR_API ESaveFilesEngineAll : public ESaveFilesEngine {
public:
    ESaveFilesEngineAll() = default;
    ESaveFilesEngineAll(ESaveFilesEngineAll const& other) = default;
    ESaveFilesEngineAll& operator=(ESaveFilesEngineAll const& other) = default;

    bool Run(ESaveData& data, ESavedFiles& files) override;
    // The complete selection; each folder goes through folderEngine, which collects it.
    bool Run(ESaveData& data, ESaveFilesEngine* folderEngine, ESavedFiles& files);

private:
    ZAVSR_LOCAL void ProcessSharedData(ESaveData const& data, ESavedFiles& files);
};
