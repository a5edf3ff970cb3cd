/*
 * Judges packages by combining certificate chains and comparison rules supplied by the platform
 * object. The two match methods compare certificates, while verifyPkgSignature has the signature
 * checked and ties its signer to the chain. Chains are taken to be leaf first, and a failed check
 * is logged and answered with false.
 */
#include "qt-core/Components/NVQTCodesignHelper.h"

#include "qt-core/Components/NVQTCodesignHelperMacImp.h"
#include "qt-core/Components/NVQTLog.h"

NPL_DBG_MODULE("NVQTCodesignHelper");

NVQTCodesignHelper::NVQTCodesignHelper(const QByteArray& appModulus, const QByteArray& pkgModulus,
                                       const QString& identity)
    : mImp(new NVQTCodesignHelperMacImp(appModulus, pkgModulus, identity)) {}

NVQTCodesignHelper::~NVQTCodesignHelper() { delete mImp; }

bool NVQTCodesignHelper::matchPkgToHardcode(const std::string& path) {
    const QList<QSslCertificate> chain = mImp->retrieveCertChainPkg(path);
    // A leaf without an issuer is refused, and the size test also keeps first() from being called
    // on an empty list.
    if (chain.size() < 2 || !mImp->isLeafMatches(chain.first())) {
        NVQT_LOG("# Preliminary verification of pkg failed");
        return false;
    }
    return true;
}

bool NVQTCodesignHelper::matchPkgToSelf(const std::string& path) {
    const QList<QSslCertificate> package = mImp->retrieveCertChainPkg(path);
    const QList<QSslCertificate> self = mImp->retrieveCertChainSelf();
    if (package.size() < 2 || self.size() < 2) {
        NVQT_LOG("# Preliminary verification of pkg & app failed");
        return false;
    }
    // Runs to the longer length and fills the shorter chain with null certificates, which
    // isLinkMatches refuses: chains of 2 and 3 fail at index 2.
    const qsizetype count = std::max(package.size(), self.size());
    for (qsizetype i = 0; i < count; ++i) {
        const QSslCertificate own = i < self.size() ? self[i] : QSslCertificate();
        const QSslCertificate other = i < package.size() ? package[i] : QSslCertificate();
        if (!mImp->isLinkMatches(int(i), own, other)) {
            NVQT_LOG("# Preliminary verification of pkg & app failed");
            return false;
        }
    }
    return true;
}

bool NVQTCodesignHelper::verifyPkgSignature(const std::string& path, const QByteArray& anchorPem, QByteArray* payload) {
    QSslCertificate signer;
    QByteArray content;
    const QList<QSslCertificate> chain = mImp->retrieveCertChainPkg(path);
    // The order matters: first() needs a non-empty chain, and signer is filled by the verification
    // before it is compared.
    if (chain.isEmpty() || !mImp->verifyPkgSignature(path, anchorPem, signer, content) || signer != chain.first()) {
        NVQT_LOG("# Signature verification of pkg failed");
        return false;
    }
    // Written only on success; after a failure the caller's buffer keeps its earlier content.
    if (payload) *payload = content;
    return true;
}

QStringList NVQTCodesignHelper::signatureAuthorities(const std::string& path) {
    QStringList names;
    for (const QSslCertificate& certificate : mImp->retrieveCertChain(path)) names << certificate.subjectDisplayName();
    return names;
}
