// The product names and the per-user application-data folder built from them.
// Threads: the names are set once at start-up before any reader runs; the folder function
// may run on any thread.
#pragma once

#include <string>

using NVAVUTF8String = std::string;

extern NVAVUTF8String PRODUCT_NAME_SHORT;
extern NVAVUTF8String PRODUCT_NAME_LONG;
extern NVAVUTF8String PRODUCT_NAME_COMPACT;

// The user's data home ($XDG_DATA_HOME, else ~/.local/share; the home folder falls back to
// the user database when HOME is unset) joined with "Norvane" and PRODUCT_NAME_LONG. With
// create, each missing level is created private to the user. Returns "" (and logs) when no
// home folder is known, so nothing is ever written relative to the working directory.
NVAVUTF8String NVAVGetAppDataDirectory(bool create);
