// The seam between the backup engine and the online send: the online subsystem
// registers its sender here, so the engine needs no link to it.
#pragma once

#include "backup/ESaveData.h"
#include "foundation/IProgress.h"
#include "runtime/Chaine.h"

// Sends the finished archive of the configuration; false with the error text on failure.
using OnlineSendFunction = bool (*)(ESaveData const& config, IProgress* progress, Chaine& error);

void SetOnlineSendFunction(OnlineSendFunction send);
// Runs the registered sender; without one the send fails with an empty text.
bool ESaveOnlineSend(ESaveData const& config, IProgress* progress, Chaine& error);
