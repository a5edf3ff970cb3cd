// Abstract source of signing certificate chains, with the platform-neutral chain operations.
// Threads: created, used and destroyed on one thread; the static helpers on any thread.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QString>

#include <string>

class NVQTCodesignHelperImp {
public:
    NVQTCodesignHelperImp(const QByteArray& appModulus, const QByteArray& pkgModulus, const QString& identity);
    virtual ~NVQTCodesignHelperImp();

    // Ordered chains (leaf first); empty when none could be read.
    virtual QList<QSslCertificate> retrieveCertChain(const std::string& path) = 0;
    virtual QList<QSslCertificate> retrieveCertChainPkg(const std::string& path) = 0;
    virtual QList<QSslCertificate> retrieveCertChainSelf() = 0;
    virtual bool isLeafMatches(const QSslCertificate& leaf);
    virtual bool isLinkMatches(int index, const QSslCertificate& own, const QSslCertificate& other);
    // The package's signature verifies over its payload, with the signer's chain ending at the
    // anchor (PEM text); the signer's certificate and the verified payload are handed back.
    virtual bool verifyPkgSignature(const std::string& path, const QByteArray& anchorPem, QSslCertificate& signer,
                                    QByteArray& payload) = 0;

    // The RSA modulus of a DER SubjectPublicKeyInfo; empty for other keys or malformed data.
    static QByteArray keyModulus(const unsigned char* der, int length);
    static QByteArray subjectKeyIdentifier(const QSslCertificate& cert);
    static QByteArray authorityKeyIdentifier(const QSslCertificate& cert);
    // Leaf, intermediates, root; empty when the certificates do not form one chain.
    static QList<QSslCertificate> sortCertChain(const QList<QSslCertificate>& list);

protected:
    static QByteArray keyModulusOf(const QSslCertificate& cert);

    QByteArray mAppModulus;
    QByteArray mPkgModulus;
    QString mIdentity;
};
