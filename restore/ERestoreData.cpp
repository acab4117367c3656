#include "restore/ERestoreData.h"

// Out of line so that the class's virtual table lives in one place.
ERestoreData::~ERestoreData() = default;
