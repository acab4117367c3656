// EWizardRestore: the restore wizard's property sheet. It owns its ten pages, the
// restore engine and (through the engine) the restore data; the pages reach all of
// them, and each other, through the sheet.
#pragma once

#include "classlib/ui/CPropertySheet.h"
#include "foundation/IProgress.h"
#include "foundation/ZAVSaveRestoreExport.h"
#include "runtime/Chaine.h"

// Forward declarations are enough because this header only stores and returns pointers to these
// types; a source file that calls through one must include the full class itself.
class ERestoreData;
class ERestoreEngine;
class ERestorePagePresentation;
class ERestorePageSrc;
class ERestorePagePassWord;
class ERestorePageTypeRestore;
class ERestorePageSelection;
class ERestorePageRaison;
class ERestorePageDest;
class ERestorePageProgress;
class ESavePageError;
class ESavePageSucces;

class ZAVSR_API EWizardRestore : public CPropertySheet {
public:
    // Pages by index, the order of the sheet's default moves.
    enum _PageIndex {
        // Numbering starts at 0 and runs without gaps, so ePageCount comes out as 10; a page
        // inserted in the middle shifts the indices after it and the count with them.
        ePresentation = 0,
        eSrc,
        ePassWord,
        eTypeRestore,
        eSelection,
        eRaison,
        eDest,
        eProgress,
        eError,
        eSucces,
        ePageCount
    };

    EWizardRestore(UINT captionId, CWnd* parent, UINT selectPage, HBITMAP watermark, HPALETTE palette, HBITMAP header,
                   IProgress* progress);
    ~EWizardRestore() override;

    BOOL OnInitDialog() override;

    // The accessors lend pointers that the sheet goes on owning, so a caller must neither delete
    // them nor use them once the sheet is gone.
    ERestoreData* RestoreData() const { return restoreData; }
    ERestoreEngine* Engine() const { return engine; }
    bool UseProgressPage() const { return useProgressPage; }
    // Hands out a reference to the member, so a later SetOpenSociety changes what its holder sees;
    // take a copy to keep the old name.
    Chaine const& OpenSociety() const { return openSociety; }
    void SetOpenSociety(Chaine const& name) { openSociety = name; }

    ERestorePagePassWord* PagePassWord() const { return pagePassWord; }
    ERestorePageTypeRestore* PageTypeRestore() const { return pageTypeRestore; }
    ERestorePageSelection* PageSelection() const { return pageSelection; }
    ERestorePageDest* PageDest() const { return pageDest; }
    ERestorePageProgress* PageProgress() const { return pageProgress; }
    ESavePageError* PageError() const { return pageError; }
    ESavePageSucces* PageSucces() const { return pageSucces; }

private:
    // These pointers have no initialiser here, unlike useProgressPage, so the constructor must set
    // them before an accessor returns one.
    ERestorePagePresentation* pagePresentation;
    ERestorePageSrc* pageSrc;
    ERestorePagePassWord* pagePassWord;
    ERestorePageTypeRestore* pageTypeRestore;
    ERestorePageSelection* pageSelection;
    ERestorePageRaison* pageRaison;
    ERestorePageDest* pageDest;
    ERestorePageProgress* pageProgress;
    ESavePageError* pageError;
    ESavePageSucces* pageSucces;
    ERestoreData* restoreData;
    ERestoreEngine* engine;
    bool useProgressPage = false;
    Chaine openSociety;
};
