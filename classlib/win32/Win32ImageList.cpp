// CImageList on the system's image lists: the bitmap cut into images, the mask colour
// transparent; a list view given the library's list shows the system's.
#include "classlib/ui/CImageList.h"

#include "classlib/winsys/SystemWindow.h"

struct CImageList::Native {
    void* list = nullptr;
    int count = 0;
};

CImageList::Native* CImageList::NewNative() { return new Native; }

void CImageList::NativeDelete::operator()(Native* native) const {
    if (native) sysui::DestroyImageList(native->list);
    delete native;
}

int CImageList::GetImageCount() const { return native_->count; }

// One system list holds one bitmap's images: a later bitmap replaces the earlier ones.
int CImageList::addBitmapBytes(const std::vector<unsigned char>& bytes, COLORREF mask) {
    int count = 0;
    void* list = sysui::ImageListFromBitmap(bytes, cx_, mask, &count);
    if (!list) return -1;
    sysui::DestroyImageList(native_->list);
    native_->list = list;
    native_->count = count;
    sysui::SetImageListHandle(this, list);
    return 0;
}

BOOL CImageList::DeleteImageList() {
    const bool had = created_;
    sysui::SetImageListHandle(this, nullptr);
    sysui::DestroyImageList(native_->list);
    native_->list = nullptr;
    native_->count = 0;
    created_ = false;
    return had ? TRUE : FALSE;
}
