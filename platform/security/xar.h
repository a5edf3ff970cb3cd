#pragma once
// Installer-package signatures of the Security stand-in. Here a package is a DER CMS
// SignedData carrying its payload (as `openssl cms -sign -binary -nodetach -outform DER`
// makes it); it holds one signature of type "CMS" whose certificates are those of the
// SignedData, in stored order. Callers: any thread; one archive handle per thread.

#include <cstdint>

extern "C" {

typedef struct xar_archive* xar_t;
typedef struct xar_signature_entry* xar_signature_t;

#define READ 0

// Null when the file cannot be read or is not such a package.
xar_t xar_open(const char* file, int32_t flags);
int xar_close(xar_t x);
xar_signature_t xar_signature_first(xar_t x);
xar_signature_t xar_signature_next(xar_signature_t sig);
const char* xar_signature_type(xar_signature_t sig);
int32_t xar_signature_get_x509certificate_count(xar_signature_t sig);
// 0 and the DER bytes (valid while the archive is open); -1 for an index outside the list.
int32_t xar_signature_get_x509certificate_data(xar_signature_t sig, int32_t index, const uint8_t** data,
                                               uint32_t* length);
// This platform's check of a package signature: 0 when the CMS signature verifies over the
// payload and the signer's chain verifies to the anchor certificate (PEM text, NUL-terminated;
// the only trusted certificate) for code signing: the signer's extended key usage names
// codeSigning, and no issuer's excludes it. The signer's DER bytes and the verified payload are handed back
// (valid while the archive is open); payload_data and payload_length may be null.
int32_t xar_signature_verify_cms(xar_signature_t sig, const char* anchor_pem, const uint8_t** signer_data,
                                 uint32_t* signer_length, const uint8_t** payload_data, uint64_t* payload_length);

}  // extern "C"
