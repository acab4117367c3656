// SelectFolder (tools library): the folder picker. True with path set to the chosen
// directory; path is also the starting directory.
#pragma once

#include "classlib/core/CWnd.h"

bool SelectFolder(Chaine& path, Chaine const& title, Chaine const& rootPath, CWnd* parent, Chaine const& filter,
                  bool allowCreate);
