// EButtonEditPathDest: the destination box of the restore wizard; a directory that the
// engine refuses shows as not acceptable while it is typed.
#pragma once

#include "host/ui/EButtonEdit.h"

class ERestoreEngine;

class EButtonEditPathDest : public EButtonEdit {
public:
    void SetEngine(ERestoreEngine* value) { engine = value; }
    EditState Validate(Chaine const& text) override;

private:
    ERestoreEngine* engine = nullptr;  // not owned
};
