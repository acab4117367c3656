// CDialog on the system's dialogs: the template windres compiled, run by
// DialogBoxIndirectParamW (modal) or CreateDialogIndirectParamW (modeless). The
// system's dialog manager gives the tab order, Enter on the default button, Escape as
// IDCANCEL and the mnemonics; each control gets an object so GetDlgItem answers.
#include "classlib/win32/DialogWindow.h"

#include "classlib/core/ResourceChain.h"
#include "classlib/ui/UiThread.h"
#include "classlib/winsys/CheckLists.h"
#include "classlib/winsys/SystemHandles.h"
#include "classlib/win32/TemplateBytes.h"

#include <mutex>

struct CDialog::Native {
    std::vector<std::unique_ptr<CWnd>> controls;
    std::unique_ptr<TemplateBytes> built;  // a template given in memory, in the system's form
};

CDialog::Native* CDialog::NewNative() { return new Native; }

void CDialog::NativeDelete::operator()(Native* native) const { delete native; }

namespace {

std::mutex& modulesMutex() {
    static auto* mutex = new std::mutex;
    return *mutex;
}
std::vector<void*>& templateModules() {
    static auto* modules = new std::vector<void*>;
    return *modules;
}

constexpr UINT kNcDestroy = 0x0082;  // WM_NCDESTROY
constexpr UINT kDrawItem = 0x002B;   // WM_DRAWITEM

}  // namespace

void DialogWindow::AddTemplateModule(void* module) {
    std::lock_guard<std::mutex> lock(modulesMutex());
    templateModules().push_back(module);
}

// The module of the resource chain that holds the template comes first, where its
// resources are compiled in.
const void* DialogWindow::FindTemplate(UINT id, void*& module) {
    std::vector<void*> modules;
    if (HINSTANCE chained = AfxFindResourceHandle(MAKEINTRESOURCE(id), RT_DIALOG))
        modules.push_back(const_cast<void*>(ResourceModule::FromInstance(chained)->Compiled()));
    {
        std::lock_guard<std::mutex> lock(modulesMutex());
        modules.insert(modules.end(), templateModules().begin(), templateModules().end());
    }
    modules.push_back(sysui::ProgramModule());
    modules.push_back(sysui::OwnModule());
    for (void* candidate : modules)
        if (const void* bytes =
                candidate ? sysui::FindDialogResource(candidate, id, ResourceModule::PreferredLanguage()) : nullptr) {
            module = candidate;
            return bytes;
        }
    return nullptr;
}

// A template given in memory is the one; else the compiled one of the id, else the
// script's template of the id in the system's form.
const void* DialogWindow::Bytes(CDialog& dialog, void*& module) {
    dialog.template_ = dialog.findTemplate();
    if (!dialog.indirect_)
        if (const void* compiled = FindTemplate(dialog.templateId_, module)) return compiled;
    if (!dialog.template_) return nullptr;
    dialog.native_->built = std::make_unique<TemplateBytes>(*dialog.template_);
    module = sysui::ProgramModule();
    return dialog.native_->built->Data();
}

BOOL DialogWindow::Start(CDialog& dialog, sysui::Handle window, bool notify) {
    SystemHandles::Attach(&dialog, window, true);
    dialog.template_ = dialog.findTemplate();
    dialog.native_->controls.clear();
    for (const sysui::Handle child : sysui::Children(window)) {
        auto control = std::make_unique<CWnd>();
        control->SubclassWindow(child);
        dialog.native_->controls.push_back(std::move(control));
    }
    const BOOL focusDefault = dialog.OnInitDialog();
    if (notify) CDialog::NotifyShown(&dialog);
    return focusDefault;
}

std::intptr_t DialogWindow::Procedure(sysui::Handle window, unsigned message, std::uintptr_t wParam,
                                      std::intptr_t lParam) {
    if (message == WM_INITDIALOG) return Start(*reinterpret_cast<CDialog*>(lParam), window, true);
    if (message == kNcDestroy) {
        SystemHandles::Release(window);
        return FALSE;
    }
    if (message == kDrawItem && CheckLists::Draw(lParam)) {
        sysui::SetDialogResult(window, TRUE);
        return TRUE;
    }
    bool reachedDefault = false;
    const LRESULT result = SystemHandles::Dispatch(window, message, wParam, lParam, reachedDefault);
    // An owner-drawn button the dialog does not draw itself is a web link (the templates'
    // only owner-drawn buttons are the addresses' buttons).
    if (reachedDefault && message == kDrawItem && sysui::DrawLinkButton(lParam)) reachedDefault = false;
    if (reachedDefault) return FALSE;
    sysui::SetDialogResult(window, result);
    return TRUE;
}

std::intptr_t CDialog::DoModal() {
    UiThread::Init();
    void* module = nullptr;
    const void* bytes = DialogWindow::Bytes(*this, module);
    if (!bytes) return -1;
    modal_ = true;
    ending_ = false;
    result_ = IDCANCEL;
    inModalLoop_ = true;
    sysui::RunModal(module, bytes, parent_ ? parent_->m_hWnd : HWND(), &DialogWindow::Procedure,
                    reinterpret_cast<std::intptr_t>(this));
    inModalLoop_ = false;
    native_->controls.clear();
    ReleaseHandle();
    return result_;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
    if (m_hWnd) return FALSE;
    UiThread::Init();
    templateId_ = templateId;
    parent_ = parent;
    void* module = nullptr;
    const void* bytes = DialogWindow::Bytes(*this, module);
    if (!bytes) return FALSE;
    modal_ = false;
    ending_ = false;
    return sysui::CreateModeless(module, bytes, parent ? parent->m_hWnd : HWND(), &DialogWindow::Procedure,
                                 reinterpret_cast<std::intptr_t>(this))
               ? TRUE
               : FALSE;
}

void CDialog::EndDialog(int result) {
    result_ = result;
    ending_ = true;
    if (!m_hWnd) return;
    if (modal_)
        sysui::EndModal(m_hWnd, result);
    else
        sysui::Show(m_hWnd, SW_HIDE);
}

void CDialog::NextDlgCtrl() {
    if (m_hWnd) sysui::NextControl(m_hWnd);
}

LRESULT CDialog::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CWnd::DefWindowProc(message, wParam, lParam);
}

// A modal dialog ends its loop; the window itself goes with the system's DestroyWindow.
void CDialog::DestroyNative() {
    if (modal_ && inModalLoop_ && m_hWnd) sysui::EndModal(m_hWnd, result_);
    template_ = nullptr;
}
