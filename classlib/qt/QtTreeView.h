// The tree view of a dialog template ("SysTreeView32") on a Qt tree widget: a window
// of the library whose object is a CTreeCtrl, answering the tree view's messages.
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/core/DialogTemplate.h"

#include <memory>

class QTreeWidget;

std::unique_ptr<CWnd> CreateQtTreeView(QTreeWidget* tree, CWnd* owner, const DialogControl& control);
