#include "restore_ui/EWizRestore.h"

#include "classlib/core/CBitmap.h"
#include "restore/ERestoreEngine.h"
#include "restore_ui/EWizardRestore.h"
#include "resources/resource.h"

namespace {
constexpr UINT kWatermarkBitmap = 10702;
constexpr UINT kHeaderBitmap = 10700;
}  // namespace

EWizRestore::EWizRestore(IProgress* progress) : progress(progress) {}

EWizRestore::~EWizRestore() { delete wizard; }

int EWizRestore::Run() {
    // Both bitmaps live until the sheet has been shown and closed.
    CBitmap watermark;
    CBitmap header;
    watermark.LoadBitmap(kWatermarkBitmap);
    header.LoadBitmap(kHeaderBitmap);
    // A second run replaces the first wizard: its engine is idle or ended by now, or
    // deletes itself when its thread ends.
    delete wizard;
    wizard = new EWizardRestore(IDS_RESTORE_WIZARD_CAPTION, nullptr, 0, watermark, nullptr, header, progress);
    wizard->SetOpenSociety(openSociety);
    const std::intptr_t result = wizard->DoModal();
    if (result < 0) {
        // The sheet could not be created: no wizard is left.
        delete wizard;
        wizard = nullptr;
        return 0;
    }
    return static_cast<int>(result);
}

ERestoreData* EWizRestore::GetRestoreData() { return wizard ? wizard->Engine()->Data() : nullptr; }
