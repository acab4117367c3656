/*
 * Takes a snapshot of two installation flags, so a caller's copy does not follow later changes.
 */
#include "host/tools/EHostedOptions.h"

#include "host/installation/Installation.h"

EHostedOptions EHostedOptions::Instance() {
    EHostedOptions options;
    if (const Installation* inst = Installation::Current()) {
        options.hosted = inst->Hosted();
        options.exempt = inst->Exempt();
    }
    return options;
}
