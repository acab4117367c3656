// EResultList: the result list of the backup's error dialog and of the wizards' error
// page: full-row selection, the two marks, the columns "Tâche" and "Résultat", and
// rows of a task, a mark and a result text.
#pragma once

#include "classlib/core/CListCtrl.h"
#include "classlib/ui/CImageList.h"

class EResultList {
public:
    enum _Mark { eMarkSuccess = 1, eMarkError = 2 };  // images of bitmap 10701

    // The image list of the marks: 16-pixel images of bitmap 10701, magenta transparent.
    static bool CreateMarks(CImageList& marks);
    // Full-row selection (other extended styles kept), the marks, the two columns.
    static void Prepare(CListCtrl& list, CImageList& marks);
    // One row at the end: task and mark in column 0, then the result in column 1.
    static void AddRow(CListCtrl& list, Chaine const& task, _Mark mark, Chaine const& result);
    // One row per line of text (split at line feeds, a carriage return at either end of
    // a line removed), in text order.
    static void AddLines(CListCtrl& list, Chaine const& task, _Mark mark, Chaine const& text);
};
