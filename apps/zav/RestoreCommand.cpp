/*
 * Defines both commands as stubs that return kExitFailed without reading their arguments.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "ExitCode.h"
int RunInspect(CommandLine&, ZavApplication&) { return kExitFailed; }
int RunRestore(CommandLine&, ZavApplication&) { return kExitFailed; }
