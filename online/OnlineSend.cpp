/*
 * Wraps one ESaveWebSender per call and hands the send to the backup engine as a function pointer.
 * Both texts are taken from the sender while it still exists, and a successful send empties them.
 */
#include "online/OnlineSend.h"

#include "backup/ESaveOnlineSend.h"
#include "online/ESaveWebSender.h"

bool SendOnlineArchive(ESaveData const& config, IProgress* progress, Chaine& error, Chaine& detail) {
    ESaveWebSender sender(config);
    detail.Empty();
    if (sender.Send(progress)) {
        error.Empty();
        return true;
    }
    error = sender.GetErrorText();
    detail = sender.GetErrorDetail();
    return false;
}

bool SendOnlineArchive(ESaveData const& config, IProgress* progress, Chaine& error) {
    Chaine detail;
    return SendOnlineArchive(config, progress, error, detail);
}

namespace {
bool SendForTheEngine(ESaveData const& config, IProgress* progress, Chaine& error) {
    return SendOnlineArchive(config, progress, error);
}
}  // namespace

void RegisterOnlineSend() { SetOnlineSendFunction(&SendForTheEngine); }

namespace {
// Runs when the component's shared library is loaded (its objects are all linked in).
struct OnlineSendRegistrar {
    // Runs during static initialisation, so the engine gets its function without an explicit call.
    OnlineSendRegistrar() { RegisterOnlineSend(); }
} registrar;
}  // namespace
