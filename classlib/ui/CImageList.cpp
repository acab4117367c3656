/*
 * Fills an image list from a bitmap resource or a bitmap object; both ways end in addBitmapBytes,
 * which cuts images cx_ wide, so the width must be set before it is called.
 */
#include "classlib/ui/CImageList.h"

#include "classlib/core/ResourceChain.h"

CImageList::CImageList() : native_(NewNative()) {}

CImageList::~CImageList() = default;

BOOL CImageList::Create(UINT bitmapId, int cx, int, COLORREF mask) {
    DeleteImageList();
    HINSTANCE module = AfxFindResourceHandle(MAKEINTRESOURCE(bitmapId), RT_BITMAP);
    const std::vector<unsigned char>* bytes =
        module ? ResourceModule::FromInstance(module)->FindBitmap(bitmapId) : nullptr;
    if (!bytes || cx <= 0) return FALSE;
    cx_ = cx;
    created_ = true;
    return addBitmapBytes(*bytes, mask) >= 0 ? TRUE : FALSE;
}

BOOL CImageList::Create(int cx, int cy, UINT, int, int) {
    DeleteImageList();
    cx_ = cx;
    cy_ = cy;
    // Makes GetSafeHandle answer a handle even though the list has no images yet.
    created_ = true;
    return TRUE;
}

int CImageList::Add(CBitmap* bitmap, COLORREF mask) {
    if (!bitmap || !bitmap->m_hObject) return -1;
    return addBitmapBytes(bitmap->m_hObject->bytes, mask);
}
