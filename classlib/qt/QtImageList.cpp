#include "classlib/qt/ImageListImages.h"

#include "classlib/ui/UiThread.h"

#include <QImage>

#include <vector>

struct CImageList::Native {
    std::vector<QPixmap> images;
};

CImageList::Native* CImageList::NewNative() { return new Native; }

void CImageList::NativeDelete::operator()(Native* native) const { delete native; }

int CImageList::GetImageCount() const { return static_cast<int>(native_->images.size()); }

// Cuts the bitmap into cx-wide images; pixels of the mask colour become transparent.
int CImageList::addBitmapBytes(const std::vector<unsigned char>& bytes, COLORREF mask) {
    // Pixmaps need the Qt application: a dialog's or page's constructor builds its image
    // list before any window exists, perhaps as the host's first call.
    UiThread::Init();
    QImage image;
    if (!image.loadFromData(bytes.data(), static_cast<int>(bytes.size()), "BMP")) return -1;
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb transparent = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < image.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0x00FFFFFF) == (transparent & 0x00FFFFFF)) line[x] = 0;
    }
    cy_ = image.height();
    const int first = static_cast<int>(native_->images.size());
    for (int x = 0; x + cx_ <= image.width(); x += cx_)
        native_->images.push_back(QPixmap::fromImage(image.copy(x, 0, cx_, cy_)));
    return first;
}

BOOL CImageList::DeleteImageList() {
    const bool had = created_;
    native_->images.clear();
    created_ = false;
    return had ? TRUE : FALSE;
}

QPixmap ImageListImages::Pixmap(const CImageList& list, int index) {
    const std::vector<QPixmap>& images = list.native_->images;
    if (index < 0 || index >= static_cast<int>(images.size())) return QPixmap();
    return images[static_cast<std::size_t>(index)];
}
