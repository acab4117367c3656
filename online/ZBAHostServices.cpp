/*
 * Gathers functions of this process in one table of plain function pointers, with thin wrappers
 * around most of them.
 */
#include "online/ZBAHostServices.h"

#include "classlib/core/WinMessages.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/tools/WebURL.h"
#include "platform/PathMap.h"
#include "runtime/FaultPoints.h"

namespace {

// SendMessage returns only once the window procedure has handled the message, so its answer
// reaches the library.
LRESULT Send(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(window, message, wParam, lParam);
}

bool ToPosix(const char* windowsPath, std::string& posixPath, DWORD* error) {
    return PathMap::ToPosix(windowsPath, posixPath, error);
}

bool ReadOnlineSettings(const char* path, ESaveInetConfig& config) { return ESaveInetFile(path).Read(config); }

int OpenSecret(const Chaine& stored, const Chaine& login, std::string& secret) {
    return OnlineSecret::Open(stored, login, secret);
}

int FaultNumber(const char* name, int fallback) { return FaultPoints::Number(name, fallback); }

}  // namespace

const ZBAHostServices& ZBAHostServicesOfThisProcess() {
    // Entries must follow the member order of ZBAHostServices. The table is built on the first
    // call and shared afterwards.
    static const ZBAHostServices services = {sizeof(ZBAHostServices), &Send,       &ToPosix,    &GetZAVWebURL,
                                             &ReadOnlineSettings,     &OpenSecret, &FaultNumber};
    return services;
}
