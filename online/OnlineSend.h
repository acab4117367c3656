// Connects the online send to the backup engine's seam. The shared component registers
// it when it is loaded; a program that links the subsystems statically calls
// RegisterOnlineSend itself.
#pragma once

#include "backup/ESaveData.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

// Sends the configuration's archive; false with the sender's message on failure.
// Exported: the host sends an archive it kept (zav send) without a backup.
ZAVSR_API bool SendOnlineArchive(ESaveData const& config, IProgress* progress, Chaine& error);
// The same, with the technical reason of a failure apart from the French message
// (the loader's or the transfer's own text), for a log or a separate field.
ZAVSR_API bool SendOnlineArchive(ESaveData const& config, IProgress* progress, Chaine& error, Chaine& detail);
void RegisterOnlineSend();
