// CDialog: a dialog built from a dialog template found through the resource chain.
// DoModal runs it modally and answers the code given to EndDialog; Create makes it
// modeless. OK and Cancel (the IDOK and IDCANCEL commands, Enter and Escape, the
// close box) reach OnOK and OnCancel, which end the dialog unless overridden.
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/core/DialogTemplate.h"
#include "classlib/ui/CDataExchange.h"

#include <QWidget>

#include <QPointer>
#include <memory>
#include <vector>

class QWidget;
class DialogFont;

class CDialog : public CWnd {
public:
    explicit CDialog(UINT templateId, CWnd* parent = nullptr);
    CDialog();
    ~CDialog() override;

    virtual std::intptr_t DoModal();
    virtual BOOL Create(UINT templateId, CWnd* parent = nullptr);
    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();
    void EndDialog(int result);
    // Uses a template given in memory instead of one found by id.
    void InitModalIndirect(const DialogTemplate& dialogTemplate, CWnd* parent = nullptr);
    BOOL UpdateData(BOOL saveAndValidate = TRUE);
    void GotoDlgCtrl(CWnd* control);
    void NextDlgCtrl();

    UINT TemplateId() const { return templateId_; }
    bool IsModal() const { return modal_; }
    // The widget of the dialog (null before creation).
    QWidget* Widget() const { return widget_; }

    // Hooks a test harness may set: called once a dialog has run OnInitDialog.
    using ShownHook = void (*)(CWnd* window);
    static void SetShownHook(ShownHook hook);
    static void NotifyShown(CWnd* window);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DestroyNative() override;
    // Builds the template's controls into container and registers the dialog's handle
    // (child of parent). False when the template is not found.
    bool BuildWidgets(QWidget* container, CWnd* parent);
    void setTemplate(UINT templateId) { templateId_ = templateId; }

    DECLARE_MESSAGE_MAP()

private:
    friend class DialogWidget;
    void escapePressed();
    void showActive();
    void enterPressed();
    int defaultButtonId() const;

    UINT templateId_ = 0;
    CWnd* parent_ = nullptr;
    QPointer<QWidget> widget_;
    std::vector<std::unique_ptr<CWnd>> controls_;
    const DialogTemplate* template_ = nullptr;
    std::unique_ptr<DialogTemplate> indirect_;
    bool modal_ = false;
    bool inModalLoop_ = false;
    bool ending_ = false;
    int result_ = 0;
};
