/*
 * Stands in on Windows for five command runners that main dispatches to; they ignore their
 * arguments and share one refusal, reached only once main has opened the installation.
 */
#include "Unavailable.h"

#include "Commands.h"
#include "Console.h"
#include "ExitCode.h"

// The text passed in starts the French sentence, so it needs its capital and article, and a
// singular subject to agree with the verb.
int NotOnWindows(const std::string& what) {
    Console::ErrUtf8(what + " n'est pas disponible sous Windows.");
    return kExitFailed;
}

int RunSchedule(CommandLine&, ZavApplication&) { return NotOnWindows("La commande « zav schedule »"); }
int RunGui(CommandLine&, ZavApplication&) { return NotOnWindows("La commande « zav gui »"); }
int RunArchives(CommandLine&, ZavApplication&) { return NotOnWindows("La commande « zav archives »"); }
int RunPrune(CommandLine&, ZavApplication&) { return NotOnWindows("La commande « zav prune »"); }
int RunExtract(CommandLine&, ZavApplication&) { return NotOnWindows("La commande « zav extract »"); }
