/*
 * Turns the PEM texts compiled in through the generated include into the values handed to callers:
 * a signer certificate is parsed and its public key reduced to the modulus, while root and
 * identity are passed on unchanged.
 */
#include "qt-core/Components/NVQTPublicSecrets.h"

#include "qt-core/Components/NVQTCodesignHelperImp.h"

#include <QList>
#include <QSslCertificate>
#include <QSslKey>

// kAnchorRootPem, kAnchorPackageSignerPem, kAnchorAppSignerPem and kAnchorIdentity, generated
// at configure time from the build's trust-anchor folder.
#include "NVQTUpdateAnchors.inc"

namespace {

// Text without a readable certificate gives an empty vector, not an error; of several certificates
// only the first counts.
std::vector<unsigned char> signerModulus(const char* pem) {
    const QList<QSslCertificate> certificates = QSslCertificate::fromData(QByteArray(pem), QSsl::Pem);
    if (certificates.isEmpty()) return {};
    const QByteArray der = certificates.first().publicKey().toDer();
    const QByteArray modulus =
        NVQTCodesignHelperImp::keyModulus(reinterpret_cast<const unsigned char*>(der.constData()), int(der.size()));
    return std::vector<unsigned char>(modulus.begin(), modulus.end());
}

}  // namespace

std::vector<unsigned char> NVQTPublicSecrets::GetAppCSPubModulus() {
    // Parsed at the first call only; callers receive a copy.
    static const std::vector<unsigned char> modulus = signerModulus(kAnchorAppSignerPem);
    return modulus;
}

std::vector<unsigned char> NVQTPublicSecrets::GetPKGCSPubModulus() {
    static const std::vector<unsigned char> modulus = signerModulus(kAnchorPackageSignerPem);
    return modulus;
}

std::string NVQTPublicSecrets::GetSigningIdentity() { return kAnchorIdentity; }

QByteArray NVQTPublicSecrets::GetSigningRoot() { return QByteArray(kAnchorRootPem); }
