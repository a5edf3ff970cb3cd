#pragma once
// The executable's path, as the platform's loader reports it.

#include <cstdint>

extern "C" {

// Copies the running executable's path (zero-terminated) into buf and returns 0; when
// *bufsize is too small, stores the size needed in *bufsize and returns -1. Backed by
// /proc/self/exe, so symbolic links are already resolved.
int _NSGetExecutablePath(char* buf, uint32_t* bufsize);

}  // extern "C"
