// CPropertySheet: a property sheet, here in its wizard forms (wizard mode, and the
// wizard-97 style with a header band showing the active page's title and subtitle
// beside the header bitmap, and the watermark on pages that hide the header).
// Pages set the buttons by posting PSM_SETWIZBUTTONS; PSM_PRESSBUTTON, sent or posted
// from any thread, presses a button on the user-interface thread.
#pragma once

#include "classlib/core/CWnd.h"
#include "classlib/ui/CPropertyPage.h"

#include <memory>
#include <vector>

constexpr DWORD PSH_DEFAULT = 0x0;
constexpr DWORD PSH_WIZARDHASFINISH = 0x10;
constexpr DWORD PSH_WIZARD = 0x20;
constexpr DWORD PSH_NOAPPLYNOW = 0x80;
constexpr DWORD PSH_HASHELP = 0x200;
constexpr DWORD PSH_WATERMARK = 0x8000;
constexpr DWORD PSH_USEHBMWATERMARK = 0x10000;
constexpr DWORD PSH_HEADER = 0x80000;
constexpr DWORD PSH_USEHBMHEADER = 0x100000;
constexpr DWORD PSH_WIZARD97 = 0x01000000;

struct PROPSHEETHEADER {
    DWORD dwSize = 0;
    DWORD dwFlags = PSH_DEFAULT;
    HBITMAP hbmWatermark = nullptr;
    HPALETTE hplWatermark = nullptr;
    HBITMAP hbmHeader = nullptr;
    UINT nStartPage = 0;
};

class CPropertySheet : public CWnd {
public:
    explicit CPropertySheet(UINT captionId, CWnd* parent = nullptr, UINT selectPage = 0);
    explicit CPropertySheet(LPCTSTR caption, CWnd* parent = nullptr, UINT selectPage = 0);
    CPropertySheet(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette = nullptr,
                   HBITMAP header = nullptr);
    ~CPropertySheet() override;

    void AddPage(CPropertyPage* page);
    void RemovePage(int index);
    int GetPageCount() const { return static_cast<int>(pages_.size()); }
    CPropertyPage* GetPage(int index) const;
    CPropertyPage* GetActivePage() const { return GetPage(active_); }
    int GetActiveIndex() const { return active_; }
    int GetPageIndex(const CPropertyPage* page) const;
    BOOL SetActivePage(int index);
    BOOL SetActivePage(CPropertyPage* page);
    void SetWizardMode() { m_psh.dwFlags |= PSH_WIZARD; }
    bool IsWizard() const { return (m_psh.dwFlags & (PSH_WIZARD | PSH_WIZARD97)) != 0; }
    // Posts PSM_SETWIZBUTTONS, as the system's macro does.
    void SetWizardButtons(DWORD flags);
    // Posts PSM_PRESSBUTTON.
    BOOL PressButton(int button);
    void SetFinishText(LPCTSTR text);
    void SetTitle(LPCTSTR title);

    virtual std::intptr_t DoModal();
    virtual BOOL OnInitDialog() { return TRUE; }
    void EndDialog(int result);

    // The buttons as the last PSM_SETWIZBUTTONS set them.
    DWORD WizardButtons() const { return buttons_; }

    PROPSHEETHEADER m_psh;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DestroyNative() override;

private:
    // The window back end's part of a sheet (its native window, page places and buttons).
    friend class SheetWindow;
    friend class CPropertyPage;
    struct Native;
    struct NativeDelete {
        void operator()(Native* native) const;
    };
    static Native* NewNative();  // these two by the window back end
    void forgetPage(CPropertyPage* page);
    // The window and its chrome (header, watermark, buttons): the back end's.
    void build();
    void showChrome();
    // Shows page index (created at its first showing); a page whose OnSetActive refuses
    // is passed over in the direction of the move.
    bool activate(int index, int direction);
    void applyButtons();
    void press(int button);
    void next();
    void back();
    void finish();
    void cancel();
    int indexOfTemplate(LRESULT templateId) const;

    Chaine caption_;
    CWnd* parent_ = nullptr;
    std::vector<CPropertyPage*> pages_;
    int active_ = -1;
    DWORD buttons_ = PSWIZB_BACK | PSWIZB_NEXT;
    Chaine finishText_;
    int result_ = IDCANCEL;
    bool ending_ = false;
    bool inModalLoop_ = false;
    std::unique_ptr<Native, NativeDelete> native_;
};
