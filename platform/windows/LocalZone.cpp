// The local time zone on Windows: the C runtime reads it once by itself.
#include "platform/windows/Layer.h"

#include "platform/LocalZone.h"

namespace LocalZone {

bool KeepLoaded() { return false; }

}  // namespace LocalZone
