// CDialog: a dialog built from a dialog template found through the resource chain.
// DoModal runs it modally and answers the code given to EndDialog; Create makes it
// modeless. OK and Cancel (the IDOK and IDCANCEL commands, Enter and Escape, the
// close box) reach OnOK and OnCancel, which end the dialog unless overridden.
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/core/DialogTemplate.h"
#include "classlib/ui/CDataExchange.h"

#include <memory>
#include <vector>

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
    const DialogTemplate* Template() const { return template_; }

    // Hooks a test harness may set: called once a dialog has run OnInitDialog.
    using ShownHook = void (*)(CWnd* window);
    static void SetShownHook(ShownHook hook);
    static void NotifyShown(CWnd* window);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DestroyNative() override;
    void setTemplate(UINT templateId) { templateId_ = templateId; }
    // The template of this dialog: the one given in memory, else the one found by id.
    const DialogTemplate* findTemplate() const;
    // The id of the template's default push button (IDOK when it has none).
    int defaultButtonId() const;

    DECLARE_MESSAGE_MAP()

private:
    // The window back end's part of a dialog (its native window and controls).
    friend class DialogWindow;
    struct Native;
    struct NativeDelete {
        void operator()(Native* native) const;
    };
    static Native* NewNative();  // these two by the window back end

    UINT templateId_ = 0;
    CWnd* parent_ = nullptr;
    std::unique_ptr<Native, NativeDelete> native_;
    const DialogTemplate* template_ = nullptr;
    std::unique_ptr<DialogTemplate> indirect_;
    bool modal_ = false;
    bool inModalLoop_ = false;
    bool ending_ = false;
    int result_ = 0;
};
