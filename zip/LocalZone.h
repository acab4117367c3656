// The local time zone read once for the process is the platform layer's (both
// implementations there).
#pragma once

#include "platform/LocalZone.h"
