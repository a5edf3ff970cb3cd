// Decides whether an installer package was signed by the expected party.
// Threads: created, used and destroyed on one thread (the GUI thread for the update manager).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string>

class NVQTCodesignHelperImp;

class NVQTCodesignHelper {
public:
    NVQTCodesignHelper(const QByteArray& appModulus, const QByteArray& pkgModulus, const QString& identity);
    virtual ~NVQTCodesignHelper();
    NVQTCodesignHelper(const NVQTCodesignHelper&) = delete;
    NVQTCodesignHelper& operator=(const NVQTCodesignHelper&) = delete;

    // The package's leaf is signed with the package key or issued to the expected identity.
    bool matchPkgToHardcode(const std::string& path);
    // The package's chain corresponds, position by position, to the running program's chain.
    bool matchPkgToSelf(const std::string& path);
    // The package's signature verifies over its payload and chains to the anchor (PEM text), and
    // its signer is the leaf of the package's chain. The verified payload goes to payload when given.
    bool verifyPkgSignature(const std::string& path, const QByteArray& anchorPem, QByteArray* payload = nullptr);
    QStringList signatureAuthorities(const std::string& path);

    NVQTCodesignHelperImp* imp() const { return mImp; }

private:
    NVQTCodesignHelperImp* mImp;
};
