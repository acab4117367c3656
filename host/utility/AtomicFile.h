// The settings files' atomic rewrite is the platform layer's (both implementations there).
#pragma once

#include "platform/AtomicFile.h"
