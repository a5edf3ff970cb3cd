#include "qt-core/Components/NVQTPublicSecrets.h"

#include "qt-core/Components/NVQTPreferenceBase.h"

#include <QByteArray>

const char* const NVQTPublicSecrets::kAppModulusKey = "update_app_signing_modulus";
const char* const NVQTPublicSecrets::kPkgModulusKey = "update_pkg_signing_modulus";
const char* const NVQTPublicSecrets::kSigningIdentityKey = "update_signing_identity";
const char* const NVQTPublicSecrets::kSigningRootFileKey = "update_signing_root_file";

namespace {

std::string setting(const char* key, const std::string& fallback) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    return preferences ? preferences->GetString(key, fallback) : fallback;
}

std::vector<unsigned char> modulus(const char* key) {
    const QByteArray bytes = QByteArray::fromHex(QByteArray::fromStdString(setting(key, std::string())));
    if (bytes.isEmpty()) return std::vector<unsigned char>(256, 0);
    return std::vector<unsigned char>(bytes.begin(), bytes.end());
}

}  // namespace

std::vector<unsigned char> NVQTPublicSecrets::GetAppCSPubModulus() { return modulus(kAppModulusKey); }

std::vector<unsigned char> NVQTPublicSecrets::GetPKGCSPubModulus() { return modulus(kPkgModulusKey); }

std::string NVQTPublicSecrets::GetSigningIdentity() { return setting(kSigningIdentityKey, "0000000000"); }

std::string NVQTPublicSecrets::GetSigningRootFile() { return setting(kSigningRootFileKey, std::string()); }
