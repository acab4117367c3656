// The host process's functions as the library calls them, on Windows: a DLL cannot leave
// them to be found when it is loaded, so the module hands over its table (ZBASetHost)
// and each call goes through it. Before that, or with a table of another size, every
// call answers as a host without the service would: no window, no address, no settings.
#include "classlib/core/WinMessages.h"
#include "host/inet/ESaveInetFile.h"
#include "host/inet/OnlineSecret.h"
#include "host/tools/WebURL.h"
#include "online/ZBAHostServices.h"
#include "online/service/ZBAExport.h"
#include "platform/PathMap.h"
#include "runtime/FaultPoints.h"

#include <atomic>

namespace {

std::atomic<const ZBAHostServices*> host{nullptr};

}  // namespace

ZBA_EXPORT std::int32_t ZBASetHost(const ZBAHostServices* services) {
    if (!services || services->size != sizeof(ZBAHostServices)) return 0;
    host.store(services);
    return 1;
}

LRESULT SendMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const ZBAHostServices* const services = host.load();
    return services ? services->sendMessage(window, message, wParam, lParam) : 0;
}

bool PathMap::ToPosix(const char* windowsPath, std::string& posixPath, DWORD* error) {
    const ZBAHostServices* const services = host.load();
    return services && services->toPosix(windowsPath, posixPath, error);
}

Chaine GetZAVWebURL(int number) {
    const ZBAHostServices* const services = host.load();
    return services ? services->webUrl(number) : Chaine();
}

ESaveInetFile::ESaveInetFile(char const* path) : path_(path ? path : "") {}

bool ESaveInetFile::Read(ESaveInetConfig& config) const {
    const ZBAHostServices* const services = host.load();
    return services && services->readOnlineSettings(path_.c_str(), config);
}

OnlineSecret::Result OnlineSecret::Open(const Chaine& stored, const Chaine& login, std::string& secret) {
    const ZBAHostServices* const services = host.load();
    return services ? static_cast<Result>(services->openSecret(stored, login, secret)) : kFailed;
}

int FaultPoints::Number(char const* name, int fallback) {
    const ZBAHostServices* const services = host.load();
    return services ? services->faultNumber(name, fallback) : fallback;
}
