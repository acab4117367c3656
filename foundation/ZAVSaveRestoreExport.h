// The one export macro of the component: every class the component exports carries it;
// everything else stays hidden inside the component's library (libZAVSaveRestore.so,
// ZAVSaveRestore.dll). The component's own sources are built with ZAVSR_BUILDING; a host
// includes the same headers without it and imports the classes.
#pragma once

#include "platform/ModuleExport.h"

#if defined(ZAVSR_BUILDING)
#define ZAVSR_API ZAV_MODULE_EXPORT
#else
#define ZAVSR_API ZAV_MODULE_IMPORT
#endif
// A private member function of an exported class: the class's mark would export it
// too, and no host may call or depend on it.
#define ZAVSR_LOCAL ZAV_MODULE_LOCAL
