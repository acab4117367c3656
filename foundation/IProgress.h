// IProgress: the progress sink of every long operation of the component.
// The slot order of the nine operations is part of the exported interface.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

class ZAVSR_API IProgress {
public:
    IProgress() = default;
    IProgress(const IProgress&) = default;
    IProgress& operator=(const IProgress&) = default;

    virtual void Reset() = 0;                                      // slot 0
    virtual bool WantCancel() = 0;                                 // slot 1
    virtual void Cancel() = 0;                                     // slot 2
    virtual void SetMaxValue(int const& value) = 0;                // slot 3
    virtual void SetMinValue(int const& value) = 0;                // slot 4
    virtual void SetCurrentPercentage(int const& value) = 0;       // slot 5
    virtual void SetCurrentStatusMessage(Chaine const& text) = 0;  // slot 6
    virtual void Start() = 0;                                      // slot 7
    virtual void End() = 0;                                        // slot 8

protected:
    // Not virtual, as the interface has always been: sinks are never deleted through it.
    ~IProgress() = default;
};
