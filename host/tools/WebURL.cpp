/*
 * Looks up a numbered address in the open installation, empty without one.
 */
#include "host/tools/WebURL.h"

#include "host/installation/Installation.h"

Chaine GetZAVWebURL(int number) {
    const Installation* inst = Installation::Current();
    return inst ? inst->WebURL(number) : Chaine();
}
