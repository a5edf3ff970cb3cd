// The authenticity constants that installer packages are checked against. They are compiled in
// (the build's trust-anchor folder, see the library's CMakeLists.txt) and nothing at run time
// changes them: whoever can write the user's preferences cannot move the pin.
// Threads: any (first use builds each value once, thread-safe).
#pragma once

#include <QByteArray>

#include <string>
#include <vector>

class NVQTPublicSecrets {
public:
    // 256-byte big-endian RSA moduli of the keys that sign the application and the packages.
    static std::vector<unsigned char> GetAppCSPubModulus();
    static std::vector<unsigned char> GetPKGCSPubModulus();
    // The 10-character signing identity.
    static std::string GetSigningIdentity();
    // The only root a package signature may chain to (PEM text).
    static QByteArray GetSigningRoot();
};
