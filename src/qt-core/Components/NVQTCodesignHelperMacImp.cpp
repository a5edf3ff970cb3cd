/*
 * Reads signing certificates out of code signatures and xar installer archives and hands them on
 * as Qt certificates. The retrievals by path and for the running program obtain a static code
 * object and pass it to the overload that takes one, while the package retrieval walks the
 * archive's signatures itself. Inside a retrieval failures are thrown, and a shared wrapper turns
 * them into a log line and an empty list. The package verification stands apart from this path and
 * reports only through its return value and output arguments.
 */
#include "qt-core/Components/NVQTCodesignHelperMacImp.h"

#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/TArray.h"
#include "qt-core/Components/TCFType.h"
#include "qt-core/Components/TData.h"
#include "qt-core/Components/TDictionary.h"
#include "qt-core/Components/TURL.h"
#include "security/xar.h"

#include <stdexcept>

NPL_DBG_MODULE("NVQTCodesignHelperMacImp");

namespace {

// Bytes that do not parse give a null certificate, so callers test isNull() before using the
// result. QByteArray copies the bytes here, which lets the source buffer be released afterwards.
QSslCertificate fromDer(const void* bytes, qsizetype length) {
    const QList<QSslCertificate> read =
        QSslCertificate::fromData(QByteArray(static_cast<const char*>(bytes), length), QSsl::Der);
    return read.isEmpty() ? QSslCertificate() : read.first();
}

// Closes the archive on every way out.
struct Archive {
    // Stays null when the open failed, and then there is nothing to close.
    xar_t handle = nullptr;
    ~Archive() {
        if (handle) xar_close(handle);
    }
};

// Runs a retrieval; a failure is logged and gives no chain.
template <class Retrieve>
QList<QSslCertificate> retrieveLogged(Retrieve&& retrieve) {
    try {
        return retrieve();
    } catch (const std::exception& error) {
        NVQT_LOG("## CERT RETR: %s", error.what());
    } catch (...) {
        NVQT_LOG("## CERT RETR: GENERAL FAILURE");
    }
    return {};
}

}  // namespace

// Throws on failure instead of logging, so a direct caller has to catch; the two public retrievals
// that use it run inside retrieveLogged.
QList<QSslCertificate> NVQTCodesignHelperMacImp::retrieveCertChain(SecStaticCodeRef code) {
    CFDictionaryRef information = nullptr;
    if (SecCodeCopySigningInformation(code, kSecCSInternalInformation | kSecCSSigningInformation |
                                                kSecCSRequirementInformation,
                                      &information) != errSecSuccess)
        throw std::runtime_error("SecCodeCopySigningInformation failed");
    // The dictionary comes from a Copy function, so one reference belongs to this code and is
    // adopted here; the throws below then do not leak it.
    TDictionary info(information, kCFOwnershipAdopt);
    // A Get function returns a borrowed pointer that lives only as long as the dictionary, hence
    // the Retain on the array below where the others adopt.
    const void* value = CFDictionaryGetValue(information, kSecCodeInfoCertificates);
    if (!value) throw std::runtime_error("No kSecCodeInfoCertificates");
    TArray certificates(static_cast<CFArrayRef>(value), kCFOwnershipRetain);
    QList<QSslCertificate> chain;
    const CFIndex count = CFArrayGetCount(static_cast<CFArrayRef>(value));
    for (CFIndex i = 0; i < count; ++i) {
        auto certificate = static_cast<SecCertificateRef>(CFArrayGetValueAtIndex(static_cast<CFArrayRef>(value), i));
        CFDataRef der = SecCertificateCopyData(certificate);
        // An unreadable certificate is left out rather than ending the loop. If the remaining ones
        // no longer form one chain, sortCertChain gives an empty list.
        if (!der) continue;
        TData data(der, kCFOwnershipAdopt);
        const QSslCertificate read = fromDer(CFDataGetBytePtr(der), CFDataGetLength(der));
        if (!read.isNull()) chain.append(read);
    }
    return sortCertChain(chain);
}

QList<QSslCertificate> NVQTCodesignHelperMacImp::retrieveCertChain(const std::string& path) {
    return retrieveLogged([&] {
        TURL url(reinterpret_cast<const UInt8*>(path.data()), CFIndex(path.size()), false);
        SecStaticCodeRef code = nullptr;
        if (!url.mRef ||
            SecStaticCodeCreateWithPath(static_cast<CFURLRef>(url.mRef), kSecCSDefaultFlags, &code) != errSecSuccess)
            throw std::runtime_error("SecStaticCodeCreateWithPath failed");
        // Adopted before the call below, because that call may throw and the code reference must
        // still be released.
        TCFType held(code, kCFOwnershipAdopt);
        return retrieveCertChain(code);
    });
}

QList<QSslCertificate> NVQTCodesignHelperMacImp::retrieveCertChainSelf() {
    return retrieveLogged([&] {
        // SecCodeCopySelf gives the running code, while the shared overload takes a static code
        // object, so a second step converts one to the other. Each reference is adopted as soon as
        // it exists, since either later step can throw.
        SecCodeRef self = nullptr;
        if (SecCodeCopySelf(kSecCSDefaultFlags, &self) != errSecSuccess)
            throw std::runtime_error("SecCodeCopySelf failed");
        TCFType heldSelf(self, kCFOwnershipAdopt);
        SecStaticCodeRef code = nullptr;
        if (SecCodeCopyStaticCode(self, kSecCSDefaultFlags, &code) != errSecSuccess)
            throw std::runtime_error("SecCodeCopyStaticCode failed");
        TCFType heldCode(code, kCFOwnershipAdopt);
        return retrieveCertChain(code);
    });
}

QList<QSslCertificate> NVQTCodesignHelperMacImp::retrieveCertChainPkg(const std::string& path) {
    // Declared outside the lambda so that it outlives the whole retrieval: the signatures and
    // their certificate data are read through the open archive.
    Archive archive;
    return retrieveLogged([&] {
        archive.handle = xar_open(path.c_str(), READ);
        if (!archive.handle) throw std::runtime_error("xar_open failed");
        xar_signature_t cms = nullptr;
        xar_signature_t rsa = nullptr;
        // Goes through all signatures before choosing, so their order does not matter: with RSA
        // first and CMS second the CMS one is used, and RSA serves only when there is no CMS. Of
        // several with the same type the last one counts.
        for (xar_signature_t sig = xar_signature_first(archive.handle); sig; sig = xar_signature_next(sig)) {
            const char* type = xar_signature_type(sig);
            if (!type) continue;
            if (std::string(type) == "CMS") cms = sig;
            if (std::string(type) == "RSA") rsa = sig;
        }
        xar_signature_t signature = cms ? cms : rsa;
        if (!signature) throw std::runtime_error("no xar signatures found");
        QList<QSslCertificate> chain;
        const int32_t count = xar_signature_get_x509certificate_count(signature);
        for (int32_t i = 0; i < count; ++i) {
            const uint8_t* data = nullptr;
            uint32_t length = 0;
            if (xar_signature_get_x509certificate_data(signature, i, &data, &length) != 0) continue;
            const QSslCertificate read = fromDer(data, qsizetype(length));
            if (!read.isNull()) chain.append(read);
        }
        return sortCertChain(chain);
    });
}

// Judges the first CMS signature only: if it fails, the answer is false without trying a later
// one. RSA signatures are passed over, so a package with nothing else gives false. The outputs are
// untouched until the signature has verified, but a signer that does not parse gives false with
// both already written, so use them only after true.
bool NVQTCodesignHelperMacImp::verifyPkgSignature(const std::string& path, const QByteArray& anchorPem,
                                                  QSslCertificate& signer, QByteArray& payload) {
    Archive archive;
    archive.handle = xar_open(path.c_str(), READ);
    if (!archive.handle || anchorPem.isEmpty()) return false;
    for (xar_signature_t sig = xar_signature_first(archive.handle); sig; sig = xar_signature_next(sig)) {
        const char* type = xar_signature_type(sig);
        if (!type || std::string(type) != "CMS") continue;
        const uint8_t* data = nullptr;
        uint32_t length = 0;
        const uint8_t* content = nullptr;
        uint64_t contentLength = 0;
        if (xar_signature_verify_cms(sig, anchorPem.constData(), &data, &length, &content, &contentLength) != 0)
            return false;
        signer = fromDer(data, qsizetype(length));
        payload = QByteArray(reinterpret_cast<const char*>(content), qsizetype(contentLength));
        return !signer.isNull();
    }
    return false;
}

// The unit lists must be equal in content and order. Two leaves without any unit do not match,
// since an empty list would otherwise equal another empty one. Later positions follow the base
// rule.
bool NVQTCodesignHelperMacImp::isLinkMatches(int index, const QSslCertificate& own, const QSslCertificate& other) {
    if (index != 0) return NVQTCodesignHelperImp::isLinkMatches(index, own, other);
    const QStringList ownUnits = own.subjectInfo(QSslCertificate::OrganizationalUnitName);
    return !ownUnits.isEmpty() && ownUnits == other.subjectInfo(QSslCertificate::OrganizationalUnitName);
}
