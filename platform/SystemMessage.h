// The system's message for a Win32 error as the engines show it in their texts.
#pragma once

#include "platform/Win32.h"
#include "runtime/Chaine.h"

// FormatMessageA's text for code (it ends with a line break, as on Windows) with every
// "\r\n", then every "\r", then every "\n" replaced by one blank; empty for an unknown code.
Chaine SystemMessageLine(DWORD code);
