// The images of an image list as the Qt back end keeps them.
#pragma once

#include "classlib/ui/CImageList.h"

#include <QPixmap>

class ImageListImages {
public:
    // The image at index; a null pixmap when there is none.
    static QPixmap Pixmap(const CImageList& list, int index);
};
