/*
 * Forwards a send to the one function pointer currently registered.
 */
#include "backup/ESaveOnlineSend.h"

#include <atomic>

namespace {
std::atomic<OnlineSendFunction> g_send{nullptr};
}

void SetOnlineSendFunction(OnlineSendFunction send) { g_send = send; }

bool ESaveOnlineSend(ESaveData const& config, IProgress* progress, Chaine& error) {
    // Read once, so the pointer tested is the one called.
    OnlineSendFunction const send = g_send;
    if (!send) {
        error.Empty();
        return false;
    }
    return send(config, progress, error);
}
