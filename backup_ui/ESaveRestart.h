// ESaveRestart: "&Recommencer" of the result pages: the engine goes back to idle (the
// backup engine of the backup wizard, or through the restore wizard's handler) and the
// sheet shows its page 1.
#pragma once

#include <functional>

class CPropertyPage;

class ESaveRestart {
public:
    static void Restart(CPropertyPage& page, bool restoreMode, std::function<void()> const& restoreHandler);
};
