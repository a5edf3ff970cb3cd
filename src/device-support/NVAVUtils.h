// The folders the engine side reads its data files from, and a loose path comparison.
//
// Threads: no state; any thread (not audio threads: they allocate and ask the file system).
#pragma once

#include <string>

// The folder that holds the running executable (its path as the platform gives it, without
// the last component).
std::string NVAVGetExecutableDirectory();
// "Contents/Resources" inside the engine's resource bundle "NVAVResources.bundle" among the
// main bundle's resources; exactly the relative text "Contents/Resources" without it.
std::string NVAVGetResourcesDirectory();
// Same text after lower-casing every byte and turning every "\" into "/"; nothing else is
// normalised.
bool NVAVIsSamePath(const std::string& a, const std::string& b);
