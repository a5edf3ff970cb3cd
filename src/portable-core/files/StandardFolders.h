// The platform's standard folders mapped onto their Linux homes. The platform names them
// by a directory code and a domain mask; this table answers the codes the system uses:
//   application support: user $XDG_DATA_HOME (~/.local/share), local the first entry of
//                        $XDG_DATA_DIRS (/usr/local/share), system /usr/share
//   caches:              user $XDG_CACHE_HOME (~/.cache), local /var/cache
//   applications:        user ~/Applications, local /opt
//   documents, desktop, downloads, movies, music, pictures: user ~/<Name>
//   home: $HOME, else the user database; temporary: $TMPDIR, else /tmp/
// Tests move every folder through those environment variables.
//
// Threads: any thread (reads the environment; do not race with setenv).
#pragma once

#include <string>
#include <vector>

namespace NplStandardFolders {

enum Directory : int {
    kApplicationsDirectory = 1,
    kDocumentsDirectory = 9,
    kDesktopDirectory = 12,
    kCachesDirectory = 13,
    kApplicationSupportDirectory = 14,
    kDownloadsDirectory = 15,
    kMoviesDirectory = 17,
    kMusicDirectory = 18,
    kPicturesDirectory = 19,
};

enum DomainMask : int {
    kUserDomain = 1,
    kLocalDomain = 2,
    kNetworkDomain = 4,
    kSystemDomain = 8,
    kAllDomains = 0xffff,
};

// The folders for a code in the domains of the mask, user first; empty when none.
std::vector<std::string> Search(int directory, int domainMask);
// The user's home folder without a trailing "/"; "" when unknown.
std::string HomeFolder();
// The per-user temporary folder with a trailing "/".
std::string TempFolder();

} // namespace NplStandardFolders
