// The authenticity constants that installer packages are checked against. Each is a setting
// with a placeholder default (matching no real signer), so a build sets its own values.
// Threads: any (reads the preferences).
#pragma once

#include <QString>

#include <string>
#include <vector>

class NVQTPublicSecrets {
public:
    // Preference keys: moduli as hexadecimal text, the identity, the pinned root's PEM file.
    static const char* const kAppModulusKey;        // "update_app_signing_modulus"
    static const char* const kPkgModulusKey;        // "update_pkg_signing_modulus"
    static const char* const kSigningIdentityKey;   // "update_signing_identity"
    static const char* const kSigningRootFileKey;   // "update_signing_root_file"

    // 256-byte big-endian RSA moduli (placeholder: all zero).
    static std::vector<unsigned char> GetAppCSPubModulus();
    static std::vector<unsigned char> GetPKGCSPubModulus();
    // The 10-character identity (placeholder "0000000000").
    static std::string GetSigningIdentity();
    // The only root a package signature may chain to; empty (placeholder): none, so no package passes.
    static std::string GetSigningRootFile();
};
