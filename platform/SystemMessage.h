// The system's message for a Win32 error as the engines show it in their texts.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"

// FormatMessageA's text for code (it ends with a line break, as on Windows) with every
// "\r\n", then every "\r", then every "\n" replaced by one blank; empty for an unknown code.
ZAV_LAYER_NAMESPACE_BEGIN
Chaine SystemMessageLine(DWORD code);
ZAV_LAYER_NAMESPACE_END
