/*
 * Opens a CMS signed-data file as a package archive and answers questions about its one signature:
 * its certificates, its signer and its payload. xar_open parses the file and copies the
 * certificates out as DER; the signature handle is a pointer into the archive. Verification builds
 * a store with a single anchor for the call, runs CMS_verify under a code-signing purpose
 * registered in the process, and keeps signer and payload in the signature entry. The pointers
 * handed out refer to those buffers, so xar_close comes last.
 */
#include "security/xar.h"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <openssl/x509_vfy.h>

#include <vector>

// Owns the buffers that the getters point into. There is no destructor for cms: xar_close has to
// free it before the archive is deleted.
struct xar_signature_entry {
    std::vector<std::vector<uint8_t>> certificates;
    std::vector<uint8_t> signer;
    std::vector<uint8_t> payload;
    CMS_ContentInfo* cms = nullptr;
};

// The signature is held by value, so its handle lives exactly as long as the archive and is not
// freed by itself.
struct xar_archive {
    xar_signature_entry signature;
};

namespace {
std::vector<uint8_t> toDer(X509* certificate) {
    // The first call, with no output, only measures. The second writes through out and advances
    // it, hence the copy of der.data(). A failure gives an empty vector.
    const int length = i2d_X509(certificate, nullptr);
    std::vector<uint8_t> der(length > 0 ? size_t(length) : 0);
    uint8_t* out = der.data();
    if (length <= 0 || i2d_X509(certificate, &out) != length) der.clear();
    return der;
}
// Code signing as a verification purpose: the signer must name codeSigning itself in its
// extended key usage ("any usage" is no promise to sign code); an issuer that limits its usages
// must allow it, by name or as any usage.
int checkCodeSigning(const X509_PURPOSE*, const X509* certificate, int ca) {
    X509* c = const_cast<X509*>(certificate);
    const uint32_t flags = X509_get_extension_flags(c);
    const uint32_t usages = X509_get_extended_key_usage(c);
    // An issuer without the extension passes this test, one limited to server authentication fails
    // it. ca is nonzero for the issuers in the chain and 0 for the signer.
    if (ca) return X509_check_ca(c) > 0 && (!(flags & EXFLAG_XKUSAGE) || (usages & (XKU_CODE_SIGN | XKU_ANYEKU))) ? 1 : 0;
    return (flags & EXFLAG_XKUSAGE) && (usages & XKU_CODE_SIGN) ? 1 : 0;
}

// The purpose's id, registered once; -1 when it could not be.
int codeSigningPurpose() {
    // The static runs the registration once, even with several threads arriving together. A
    // failure is remembered too: later calls get -1 again without another attempt.
    static const int id = [] {
        constexpr int kId = 1000;
        char name[] = "Code signing";
        char shortName[] = "codesign";
        if (X509_PURPOSE_add(kId, X509_TRUST_DEFAULT, 0, checkCodeSigning, name, shortName, nullptr) != 1) return -1;
        return X509_PURPOSE_get_by_id(kId) >= 0 ? kId : -1;
    }();
    return id;
}

}  // namespace

xar_t xar_open(const char* file, int32_t flags) {
    if (!file || flags != READ) return nullptr;
    BIO* bio = BIO_new_file(file, "rb");
    if (!bio) return nullptr;
    CMS_ContentInfo* cms = d2i_CMS_bio(bio, nullptr);
    BIO_free(bio);
    if (!cms) return nullptr;
    // Other CMS types, such as enveloped data, parse as well but are refused here. No archive owns
    // cms yet, so it is freed on the spot.
    if (OBJ_obj2nid(CMS_get0_type(cms)) != NID_pkcs7_signed) {
        CMS_ContentInfo_free(cms);
        return nullptr;
    }
    auto* archive = new xar_archive;
    archive->signature.cms = cms;
    if (STACK_OF(X509)* certificates = CMS_get1_certs(cms)) {
        // A certificate that cannot be encoded still takes its place as an empty entry, so the
        // indices keep matching the stored order.
        for (int i = 0; i < sk_X509_num(certificates); ++i)
            archive->signature.certificates.push_back(toDer(sk_X509_value(certificates, i)));
        sk_X509_pop_free(certificates, X509_free);
    }
    return archive;
}

int xar_close(xar_t x) {
    if (!x) return -1;
    CMS_ContentInfo_free(x->signature.cms);
    delete x;
    return 0;
}

xar_signature_t xar_signature_first(xar_t x) { return x ? &x->signature : nullptr; }

xar_signature_t xar_signature_next(xar_signature_t /*sig*/) { return nullptr; }

const char* xar_signature_type(xar_signature_t sig) { return sig ? "CMS" : nullptr; }

int32_t xar_signature_get_x509certificate_count(xar_signature_t sig) {
    return sig ? int32_t(sig->certificates.size()) : 0;
}

int32_t xar_signature_get_x509certificate_data(xar_signature_t sig, int32_t index, const uint8_t** data,
                                               uint32_t* length) {
    if (!sig || !data || !length || index < 0 || size_t(index) >= sig->certificates.size()) return -1;
    const std::vector<uint8_t>& der = sig->certificates[size_t(index)];
    if (der.empty()) return -1;
    *data = der.data();
    *length = uint32_t(der.size());
    return 0;
}

// Each successful call refills signer and payload, so pointers from an earlier verification must
// not be used after another one.
int32_t xar_signature_verify_cms(xar_signature_t sig, const char* anchor_pem, const uint8_t** signer_data,
                                 uint32_t* signer_length, const uint8_t** payload_data, uint64_t* payload_length) {
    if (!sig || !sig->cms || !anchor_pem || !signer_data || !signer_length) return -1;
    X509* anchor = nullptr;
    if (BIO* bio = BIO_new_mem_buf(anchor_pem, -1)) {
        anchor = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
    }
    if (!anchor) return -1;
    X509_STORE* store = X509_STORE_new();
    // The store takes its own reference to the anchor, which is why both are freed separately on
    // the way out.
    X509_STORE_add_cert(store, anchor);
    // Only a certificate issued for code signing signs a package: a server's or a mail
    // certificate under the same root does not.
    const int purpose = codeSigningPurpose();
    if (purpose < 0 || X509_STORE_set_purpose(store, purpose) != 1) {
        X509_STORE_free(store);
        X509_free(anchor);
        return -1;
    }
    // The content comes out only when it verified: what is handed back is what was signed.
    BIO* payload = BIO_new(BIO_s_mem());
    // With no extra certificates and no detached content passed, both come from the message
    // itself. CMS_BINARY keeps the bytes as they are, without text conversion of line ends.
    const int verified = payload ? CMS_verify(sig->cms, nullptr, store, nullptr, payload, CMS_BINARY) : 0;
    sig->payload.clear();
    if (verified == 1) {
        char* bytes = nullptr;
        // The bytes still belong to the memory BIO and must be copied before it is freed. A length
        // of 0 leaves the payload empty without failing the call.
        const long length = BIO_get_mem_data(payload, &bytes);
        if (length > 0) sig->payload.assign(bytes, bytes + length);
    }
    BIO_free(payload);
    int32_t result = -1;
    if (verified == 1) {
        STACK_OF(X509)* signers = CMS_get0_signers(sig->cms);
        // One signer is all the outputs can name, so a message with two signers returns -1 even
        // when both verified.
        if (signers && sk_X509_num(signers) == 1) {
            sig->signer = toDer(sk_X509_value(signers, 0));
            if (!sig->signer.empty()) {
                *signer_data = sig->signer.data();
                *signer_length = uint32_t(sig->signer.size());
                if (payload_data) *payload_data = sig->payload.data();
                if (payload_length) *payload_length = sig->payload.size();
                result = 0;
            }
        }
        // Frees the list alone; the certificates in it belong to the CMS structure.
        sk_X509_free(signers);
    }
    X509_STORE_free(store);
    X509_free(anchor);
    return result;
}
