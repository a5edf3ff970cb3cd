#pragma once
// The descriptions a store client is built from: the application's and the client's own.

#include <string>
#include <vector>

namespace NVBZ {

struct AppInfo {
    std::string appName;     // "tessaro"
    std::string appVersion;  // as shown to the user
    std::string urlScheme;   // with "://", e.g. "tessaro://"
};

struct ClientInfo {
    std::string clientId;                      // OAuth client identifier, names the keychain items
    std::string dataPath;                      // folder of the client's own files
    std::vector<std::string> legacyClientIds;  // identifiers of earlier versions
};

}  // namespace NVBZ
