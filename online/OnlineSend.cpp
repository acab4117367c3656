#include "online/OnlineSend.h"

#include "backup/ESaveOnlineSend.h"
#include "online/ESaveWebSender.h"

bool SendOnlineArchive(ESaveData const& config, IProgress* progress, Chaine& error) {
    ESaveWebSender sender(config);
    if (sender.Send(progress)) {
        error.Empty();
        return true;
    }
    error = sender.GetErrorText();
    return false;
}

void RegisterOnlineSend() { SetOnlineSendFunction(&SendOnlineArchive); }

namespace {
// Runs when the component's shared library is loaded (its objects are all linked in).
struct OnlineSendRegistrar {
    OnlineSendRegistrar() { RegisterOnlineSend(); }
} registrar;
}  // namespace
