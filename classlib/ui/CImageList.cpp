#include "classlib/ui/CImageList.h"

CImageList::CImageList() : native_(NewNative()) {}

CImageList::~CImageList() = default;
