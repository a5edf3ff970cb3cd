/*
 * Answers which certificates belong to a program by reading the PEM file beside it. A code object
 * holds only a path: the create and self functions settle that path, and the chain is read from
 * disk anew at each request for signing information. Certificates travel as DER bytes wrapped in
 * objects of their own. Objects handed out are new and belong to the caller. The one piece of
 * shared state is the overriding self path, kept under a mutex.
 */
#include "security/SecCode.h"

#include "core-foundation/CFObject.h"
#include "security/Simulation.h"

#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <limits.h>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

const CFStringRef kSecCodeInfoCertificates = CFSTR("certificates");

namespace {

// These tags are stored in the objects and checked by cfimpl::cast, so the two must differ for a
// certificate not to pass as code.
constexpr CFTypeID kCodeTypeID = 0x5ec0;
constexpr CFTypeID kCertificateTypeID = 0x5ec1;

struct CodeImpl : cfimpl::Object {
    explicit CodeImpl(std::string p) : cfimpl::Object(kCodeTypeID), path(std::move(p)) {}
    std::string path;
};

struct CertificateImpl : cfimpl::Object {
    explicit CertificateImpl(std::vector<UInt8> d) : cfimpl::Object(kCertificateTypeID), der(std::move(d)) {}
    std::vector<UInt8> der;
};

std::mutex gSelfMutex;
std::string gSelfPath;  // empty: the running executable

// Returns a copy, so the caller needs no lock. If readlink fails, the result is empty, which
// SecCodeCopySelf reports as errSecCSStaticCodeNotFound.
std::string selfPath() {
    {
        std::lock_guard<std::mutex> lock(gSelfMutex);
        if (!gSelfPath.empty()) return gSelfPath;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer);
    // readlink writes no terminating zero, so the string is built from the returned length.
    return length > 0 ? std::string(buffer, size_t(length)) : std::string();
}

// The DER certificates of a PEM file; false when it exists but holds none.
bool readChain(const std::string& file, std::vector<std::vector<UInt8>>& chain, bool& present) {
    // A missing file is a success with present false: that is how unsigned differs from a broken
    // chain file.
    present = access(file.c_str(), F_OK) == 0;
    if (!present) return true;
    BIO* bio = BIO_new_file(file.c_str(), "r");
    if (!bio) return false;
    while (X509* certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
        const int length = i2d_X509(certificate, nullptr);
        std::vector<UInt8> der(length > 0 ? size_t(length) : 0);
        // i2d_X509 advances the pointer it is given, so it gets this copy. The first call, with
        // null, only measures.
        UInt8* out = der.data();
        if (length > 0 && i2d_X509(certificate, &out) == length) chain.push_back(std::move(der));
        X509_free(certificate);
    }
    BIO_free(bio);
    return !chain.empty();
}

}  // namespace

namespace SecSimulation {
// Code objects made earlier keep the path they were created with.
void setSelfExecutablePath(const std::string& path) {
    std::lock_guard<std::mutex> lock(gSelfMutex);
    gSelfPath = path;
}
}  // namespace SecSimulation

OSStatus SecStaticCodeCreateWithPath(CFURLRef path, SecCSFlags /*flags*/, SecStaticCodeRef* staticCode) {
    if (!path || !staticCode) return errSecParam;
    UInt8 buffer[PATH_MAX];
    // Relative URLs are resolved against their base; a path that does not fit the buffer counts as
    // not found.
    if (!CFURLGetFileSystemRepresentation(path, true, buffer, sizeof buffer)) return errSecCSStaticCodeNotFound;
    const std::string file(reinterpret_cast<const char*>(buffer));
    if (access(file.c_str(), F_OK) != 0) return errSecCSStaticCodeNotFound;
    *staticCode = reinterpret_cast<SecStaticCodeRef>(new CodeImpl(file));
    return errSecSuccess;
}

OSStatus SecCodeCopySelf(SecCSFlags /*flags*/, SecCodeRef* self) {
    if (!self) return errSecParam;
    const std::string path = selfPath();
    if (path.empty()) return errSecCSStaticCodeNotFound;
    *self = reinterpret_cast<SecCodeRef>(new CodeImpl(path));
    return errSecSuccess;
}

OSStatus SecCodeCopyStaticCode(SecCodeRef code, SecCSFlags /*flags*/, SecStaticCodeRef* staticCode) {
    const CodeImpl* impl = cfimpl::cast<CodeImpl>(code, kCodeTypeID);
    if (!impl || !staticCode) return errSecParam;
    *staticCode = reinterpret_cast<SecStaticCodeRef>(new CodeImpl(impl->path));
    return errSecSuccess;
}

OSStatus SecCodeCopySigningInformation(SecStaticCodeRef code, SecCSFlags /*flags*/, CFDictionaryRef* information) {
    const CodeImpl* impl = cfimpl::cast<CodeImpl>(code, kCodeTypeID);
    if (!impl || !information) return errSecParam;
    std::vector<std::vector<UInt8>> chain;
    bool present = false;
    // For /opt/tool this reads /opt/tool.pem.
    if (!readChain(impl->path + ".pem", chain, present)) return errSecCSSignatureFailed;
    CFMutableDictionaryRef dictionary =
        CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
    if (present) {
        CFMutableArrayRef certificates = CFArrayCreateMutable(nullptr, 0, &kCFTypeArrayCallBacks);
        for (auto& der : chain) {
            CFTypeRef certificate = new CertificateImpl(std::move(der));
            CFArrayAppendValue(certificates, certificate);
            // The array holds its own reference, so this drops the one from creation.
            CFRelease(certificate);
        }
        CFDictionarySetValue(dictionary, kSecCodeInfoCertificates, certificates);
        CFRelease(certificates);
    }
    *information = dictionary;
    return errSecSuccess;
}

CFDataRef SecCertificateCopyData(SecCertificateRef certificate) {
    const CertificateImpl* impl = cfimpl::cast<CertificateImpl>(certificate, kCertificateTypeID);
    if (!impl) return nullptr;
    return CFDataCreate(nullptr, impl->der.data(), CFIndex(impl->der.size()));
}
