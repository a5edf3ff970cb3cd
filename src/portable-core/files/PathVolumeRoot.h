// Shared by the path texts and the file system: a path that ends in a volume root (":\") names
// a drive, which has no parent to create or to split off.
#pragma once

#include "portable-core/text/NplString.h"

#include <string>

inline bool NplPath_EndsWithVolumeRoot(const std::string& path)
{
    return NplString_HasSuffix(path, ":\\");
}
