#include "ExitCode.h"

#include "Console.h"

int UsageError(const std::string& message) {
    Console::ErrUtf8("zav : " + message + " (zav --help)");
    return kExitUsage;
}

namespace {
Chaine lastFailure;
}

int Failed(const Chaine& message) {
    lastFailure = message;
    Console::Err(message);
    return kExitFailed;
}

const Chaine& LastFailure() { return lastFailure; }
