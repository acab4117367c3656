// CImageList: a row of equally wide images cut from a bitmap, with a colour made
// transparent. The list view draws its items' images from it.
#pragma once

#include "classlib/core/CBitmap.h"

#include <memory>
#include <vector>

constexpr UINT ILC_COLOR = 0x0;
constexpr UINT ILC_MASK = 0x1;
constexpr UINT ILC_COLOR24 = 0x18;
constexpr UINT ILC_COLOR32 = 0x20;

class CImageList {
public:
    CImageList();
    ~CImageList();
    CImageList(const CImageList&) = delete;
    CImageList& operator=(const CImageList&) = delete;

    // From bitmap resource id found through the resource chain: images cx pixels wide.
    BOOL Create(UINT bitmapId, int cx, int grow, COLORREF mask);
    BOOL Create(int cx, int cy, UINT flags, int initial, int grow);
    int Add(CBitmap* bitmap, COLORREF mask);
    int GetImageCount() const;
    BOOL DeleteImageList();
    HIMAGELIST GetSafeHandle() const {
        return GetImageCount() == 0 && !created_ ? nullptr
                                                 : reinterpret_cast<HIMAGELIST>(const_cast<CImageList*>(this));
    }
    operator HIMAGELIST() const { return GetSafeHandle(); }

private:
    // The window back end keeps the images in its own form.
    friend class ImageListImages;
    struct Native;
    struct NativeDelete {
        void operator()(Native* native) const;
    };
    static Native* NewNative();  // these two by the window back end
    // Adds the bitmap's images, cx_ wide (by the back end, as are GetImageCount and
    // DeleteImageList): answers the index of the first, -1 when it cannot.
    int addBitmapBytes(const std::vector<unsigned char>& bytes, COLORREF mask);
    std::unique_ptr<Native, NativeDelete> native_;
    int cx_ = 16;
    int cy_ = 16;
    bool created_ = false;
};
