// Certificate chains from the Security stand-in: code signatures of programs and of the running
// program, and installer-package signatures. Threads: the caller's; no state between calls.
#pragma once

#include "qt-core/Components/NVQTCodesignHelperImp.h"

#include "security/SecCode.h"

class NVQTCodesignHelperMacImp : public NVQTCodesignHelperImp {
public:
    using NVQTCodesignHelperImp::NVQTCodesignHelperImp;

    QList<QSslCertificate> retrieveCertChain(const std::string& path) override;
    QList<QSslCertificate> retrieveCertChainPkg(const std::string& path) override;
    QList<QSslCertificate> retrieveCertChainSelf() override;
    // The leaf rule is the base one (the pinned package key): a subject's Organizational Unit
    // is text that any certificate under the same root may carry, so it never decides.
    // Position 0 compares the Organizational Unit lists of the two leaves.
    bool isLinkMatches(int index, const QSslCertificate& own, const QSslCertificate& other) override;
    bool verifyPkgSignature(const std::string& path, const QByteArray& anchorPem, QSslCertificate& signer,
                            QByteArray& payload) override;

    QList<QSslCertificate> retrieveCertChain(SecStaticCodeRef code);
};
