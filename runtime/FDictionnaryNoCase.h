// FDictionnaryNoCase<V>: an FSortedMap with Chaine keys compared without regard to
// case (Windows-1252 capitalisation, signed bytes); iterating gives that order.
#pragma once

#include "runtime/Chaine.h"
#include "runtime/FSortedMap.h"

template <typename V>
class FDictionnaryNoCase : public FSortedMap<Chaine, V, ChaineLessNoCase> {
public:
    using FSortedMap<Chaine, V, ChaineLessNoCase>::FSortedMap;
};
