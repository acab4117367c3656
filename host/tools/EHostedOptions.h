// EHostedOptions: the hosted-operation options of the installation.
#pragma once

class EHostedOptions {
public:
    bool hosted = false;  // the installation runs hosted (managed for the customer)
    bool exempt = false;  // this user is exempt from the hosted checks

    // A copy of the current installation's options (all false when none is open).
    static EHostedOptions Instance();
};
