// The product names and the per-user folders built from them: application data, movies,
// pictures and the desktop.
//
// Threads: the names are set once at start-up before any reader runs; the folder functions
// may run on any thread.
#pragma once

#include <string>

using NVAVUTF8String = std::string;

extern NVAVUTF8String PRODUCT_NAME_SHORT;
extern NVAVUTF8String PRODUCT_NAME_LONG;
extern NVAVUTF8String PRODUCT_NAME_COMPACT;

// Assigns the three names, short first.
void NVAVSetProductNames(const NVAVUTF8String& shortName, const NVAVUTF8String& longName,
                         const NVAVUTF8String& compactName);

// The user's data home ($XDG_DATA_HOME, else ~/.local/share; the home folder falls back to
// the user database when HOME is unset) joined with "Norvane" and PRODUCT_NAME_LONG. With
// create, each missing level is created private to the user. Returns "" (and logs) when no
// home folder is known, so nothing is ever written relative to the working directory.
NVAVUTF8String NVAVGetAppDataDirectory(bool create);
// ~/Movies and ~/Pictures joined with PRODUCT_NAME_LONG; with create, made when missing
// (parents included). "" when no home folder or product name is known.
NVAVUTF8String NVAVGetMovieDirectory(bool create);
NVAVUTF8String NVAVGetPictureDirectory(bool create);
// ~/Desktop; never created. "" when no home folder is known.
NVAVUTF8String NVAVGetDesktopDirectory();
