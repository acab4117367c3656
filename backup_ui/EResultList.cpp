/*
 * Builds the two-column result list: Prepare attaches the marks and adds the columns, which must
 * be there before AddRow fills them, and AddLines splits a text into AddRow calls.
 */
#include "backup_ui/EResultList.h"

#include "resources/resource.h"

bool EResultList::CreateMarks(CImageList& marks) {
    return marks.Create(IDB_RESULT_MARKS, 16, 0, RGB(255, 0, 255)) != FALSE;
}

void EResultList::Prepare(CListCtrl& list, CImageList& marks) {
    list.SetExtendedStyle(list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
    list.SetImageList(&marks, LVSIL_SMALL);
    list.InsertColumn(0, Chaine(IDS_COL_TASK), LVCFMT_LEFT, 120);
    list.InsertColumn(1, Chaine(IDS_COL_RESULT), LVCFMT_LEFT, 500);
}

void EResultList::AddRow(CListCtrl& list, Chaine const& task, _Mark mark, Chaine const& result) {
    // The result text goes to the row index InsertItem returns.
    int const row = list.InsertItem(list.GetItemCount(), task, mark);
    list.SetItemText(row, 1, result);
}

void EResultList::AddLines(CListCtrl& list, Chaine const& task, _Mark mark, Chaine const& text) {
    std::size_t start = 0;
    // The last piece has no line feed and ends the loop after its row. "a\r\nb" gives the rows "a"
    // and "b"; an empty text still gives one row, and a final line feed adds an empty one.
    while (true) {
        int const feed = text.Find('\n', start);
        std::size_t const end = feed < 0 ? text.Length() : static_cast<std::size_t>(feed);
        Chaine line = text.Mid(start, end - start);
        if (!line.IsEmpty() && line[0] == '\r') line = line.Mid(1);
        if (!line.IsEmpty() && line[line.Length() - 1] == '\r') line = line.Left(line.Length() - 1);
        AddRow(list, task, mark, line);
        if (feed < 0) break;
        start = end + 1;
    }
}
