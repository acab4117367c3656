// Web addresses of the installation by number (11: the online-backup site).
#pragma once

#include "runtime/Chaine.h"

// Empty when the installation gives no address with that number.
Chaine GetZAVWebURL(int number);
