// ZAVSaveRestoreApp: what the host application implements, beside its application
// class, so that the component can ask it to let go of the data it has open before a
// backup or restore touches that data. The component never keeps a pointer to it: at
// each use it cross-casts the class library's application object.
#pragma once

#include "foundation/ZAVSaveRestoreExport.h"

class ZAVSR_API ZAVSaveRestoreApp {
public:
    ZAVSaveRestoreApp() = default;
    ZAVSaveRestoreApp(const ZAVSaveRestoreApp&) = default;
    ZAVSaveRestoreApp& operator=(const ZAVSaveRestoreApp&) = default;

    virtual void ReleaseOpenData() = 0;  // first slot of the virtual table

protected:
    // Not virtual: the interface has a single slot; the host deletes its application
    // object through its own class.
    ~ZAVSaveRestoreApp() = default;
};

// Asks the current application object to release its open data when it implements
// ZAVSaveRestoreApp; does nothing otherwise. Answers whether the host was asked.
// Called on the user-interface thread.
ZAVSR_API bool ReleaseHostOpenData();
