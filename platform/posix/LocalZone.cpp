#include "platform/LocalZone.h"

#include <cstdlib>
#include <ctime>

namespace LocalZone {

bool KeepLoaded() {
    if (std::getenv("TZ") != nullptr) return false;
    // ":" + a file is what glibc reads when TZ is unset: the same zone, loaded once.
    setenv("TZ", ":/etc/localtime", 0);
    tzset();
    return true;
}

}  // namespace LocalZone
