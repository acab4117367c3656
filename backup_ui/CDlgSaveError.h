// CDlgSaveError: how a backup that did not succeed ended, step by step: a row for the
// archive and, when the archive was made, a row for the online send, each with its
// mark and result text, read from the finished engine.
#pragma once

#include "backup/ESaveEngine.h"
#include "classlib/core/CListCtrl.h"
#include "classlib/ui/CDialog.h"
#include "classlib/ui/CImageList.h"
#include "foundation/ZAVSaveRestoreExport.h"

class ZAVSR_API CDlgSaveError : public CDialog {
public:
    enum { IDD = 10716 };

    explicit CDlgSaveError(ESaveEngine* engine);

protected:
    void DoDataExchange(CDataExchange* dx) override;
    BOOL OnInitDialog() override;

private:
    CListCtrl m_list;
    CImageList m_marks;
    ESaveEngine* m_engine;
};
