/*
 * Extracts RSA moduli from certificates, puts certificate lists in chain order and decides whether
 * certificates match. keyModulusOf hands a certificate's DER public key to keyModulus, and both
 * matchers build on it; sortCertChain links certificates through their key identifiers. Unusable
 * input gives an empty result instead of an exception, so the matchers must count an empty modulus
 * as no match.
 */
#include "qt-core/Components/NVQTCodesignHelperImp.h"

#include <QSslCertificateExtension>
#include <QSslKey>
#include <QVariantMap>

#include <stdexcept>

NVQTCodesignHelperImp::NVQTCodesignHelperImp(const QByteArray& appModulus, const QByteArray& pkgModulus,
                                             const QString& identity)
    : mAppModulus(appModulus), mPkgModulus(pkgModulus), mIdentity(identity) {}

NVQTCodesignHelperImp::~NVQTCodesignHelperImp() = default;

namespace {

// A bounds-checked walk over DER bytes.
class DerWalk {
public:
    // Borrows the bytes without copying, so they must outlive the walk.
    DerWalk(const unsigned char* der, int length) : mData(der), mEnd(length) {}

    // Steps over the tag alone; the position is then at the length field, which has to be read
    // next.
    void expectTag(unsigned char tag) {
        if (byte() != tag) fail();
        ++mPos;
    }
    // Reads a length field and returns the length, which must lie inside the data.
    int length() {
        const unsigned char first = byte();
        ++mPos;
        long value = first;
        // Below 0x80 the byte is the length itself; otherwise its low seven bits count the
        // big-endian length bytes that follow. 82 01 0A has count 2 and gives 0x010A, 266.
        if (first & 0x80) {
            const int count = first & 0x7F;
            // Count 0 is the indefinite form, which DER forbids. At most three bytes keep the
            // value below 2^24, so it fits an int.
            if (count == 0 || count > 3) fail();
            value = 0;
            for (int i = 0; i < count; ++i) {
                value = (value << 8) | byte();
                ++mPos;
            }
        }
        if (value > mEnd - mPos) fail();
        return int(value);
    }
    void skip(int count) {
        if (count < 0 || count > mEnd - mPos) fail();
        mPos += count;
    }
    // May point just past the data, so a caller checks the length before reading through it.
    const unsigned char* here() const { return mData + mPos; }

private:
    unsigned char byte() const {
        if (mPos >= mEnd) fail();
        return mData[mPos];
    }
    [[noreturn]] static void fail() { throw std::runtime_error("*** pkey getter failure"); }

    const unsigned char* mData;
    int mEnd;
    int mPos = 0;
};

// Turns "0A:1B" into the two bytes 0A 1B, so identifiers compare equal whatever their colons or
// letter case.
QByteArray hexIdentifier(const QString& text) {
    QString digits = text;
    digits.remove(':');
    return QByteArray::fromHex(digits.toLatin1());
}

}  // namespace

// Walks the key structure: outer sequence, algorithm sequence with identifier and NULL, bit
// string, then the inner sequence whose first integer is the modulus. Reading a sequence's length
// without skipping it steps inside. Another key type or malformed data ends in the catch and
// returns an empty array.
QByteArray NVQTCodesignHelperImp::keyModulus(const unsigned char* der, int length) {
    static const unsigned char kRsaEncryption[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x01, 0x01};
    try {
        if (!der || length < 2) throw std::runtime_error("*** pkey getter failure");
        DerWalk walk(der, length);
        walk.expectTag(0x30);
        walk.length();
        walk.expectTag(0x30);
        walk.length();
        walk.expectTag(0x06);
        // The size is compared first, so memcmp reads only bytes that length() found to lie inside
        // the data.
        if (walk.length() != int(sizeof kRsaEncryption) ||
            memcmp(walk.here(), kRsaEncryption, sizeof kRsaEncryption) != 0)
            throw std::runtime_error("*** pkey getter failure");
        walk.skip(sizeof kRsaEncryption);
        walk.expectTag(0x05);
        walk.skip(walk.length());
        walk.expectTag(0x03);
        walk.length();
        walk.skip(1);  // unused-bit count
        walk.expectTag(0x30);
        walk.length();
        walk.expectTag(0x02);
        const int size = walk.length();
        // An empty integer has no first byte to inspect below. For the content 00 C3 5A, size is 3
        // and the result is C3 5A.
        if (size < 1) throw std::runtime_error("*** pkey getter failure");
        const unsigned char* content = walk.here();
        // DER writes a leading zero before a modulus whose top bit is set; any other first
        // byte belongs to the modulus.
        if (content[0] == 0x00) return QByteArray(reinterpret_cast<const char*>(content + 1), size - 1);
        return QByteArray(reinterpret_cast<const char*>(content), size);
    } catch (const std::exception&) {
        return {};
    }
}

QByteArray NVQTCodesignHelperImp::keyModulusOf(const QSslCertificate& cert) {
    if (cert.isNull()) return {};
    // Kept in a local because keyModulus reads straight from this buffer.
    const QByteArray der = cert.publicKey().toDer();
    return keyModulus(reinterpret_cast<const unsigned char*>(der.constData()), int(der.size()));
}

QByteArray NVQTCodesignHelperImp::subjectKeyIdentifier(const QSslCertificate& cert) {
    for (const QSslCertificateExtension& extension : cert.extensions()) {
        if (extension.oid() == QLatin1String("2.5.29.14")) return hexIdentifier(extension.value().toString());
    }
    return {};
}

QByteArray NVQTCodesignHelperImp::authorityKeyIdentifier(const QSslCertificate& cert) {
    for (const QSslCertificateExtension& extension : cert.extensions()) {
        if (extension.oid() != QLatin1String("2.5.29.35")) continue;
        const QVariantMap map = extension.value().toMap();
        // Without a key id the result is empty, which sortCertChain cannot follow to an issuer.
        if (map.contains("keyid")) return hexIdentifier(map.value("keyid").toString());
        return {};
    }
    return {};
}

// Returns the chain leaf first, or an empty list when the certificates do not form one complete
// chain. For root R, leaf L and intermediate M given in that order, the result is L, M, R.
QList<QSslCertificate> NVQTCodesignHelperImp::sortCertChain(const QList<QSslCertificate>& list) {
    QList<QSslCertificate> pool = list;
    QList<QSslCertificate> chain;
    if (pool.isEmpty()) return {};

    bool leafFound = false;
    for (qsizetype i = 0; i < pool.size() && !leafFound; ++i) {
        const QByteArray subject = subjectKeyIdentifier(pool[i]);
        if (subject.isEmpty()) return {};
        bool issuedAnother = false;
        for (qsizetype j = 0; j < pool.size(); ++j) {
            // A self-signed certificate names itself as issuer; skipping equal entries keeps that
            // from counting as having issued another, so a lone one forms a chain of one.
            if (pool[j] == pool[i]) continue;
            if (authorityKeyIdentifier(pool[j]) == subject) {
                issuedAnother = true;
                break;
            }
        }
        if (!issuedAnother) {
            chain.append(pool.takeAt(i));
            leafFound = true;
        }
    }
    // Reached when each certificate issued another one, as in a loop.
    if (!leafFound) return {};

    while (!pool.isEmpty()) {
        const QByteArray authority = authorityKeyIdentifier(chain.last());
        const QByteArray subject = subjectKeyIdentifier(chain.last());
        // Tested only while certificates remain, so a root at the end may lack an authority
        // identifier. Equal identifiers mean a self-issued certificate, beyond which the rest
        // cannot be linked.
        if (authority.isEmpty() || subject.isEmpty() || authority == subject) return {};
        qsizetype found = -1;
        for (qsizetype i = 0; i < pool.size(); ++i) {
            if (subjectKeyIdentifier(pool[i]) == authority) {
                found = i;
                break;
            }
        }
        if (found < 0) return {};
        const QSslCertificate issuer = pool[found];
        chain.append(issuer);
        // Shrinks the pool each round, so the loop ends. More than one removal means the list held
        // duplicates, and the whole list is refused.
        if (pool.removeAll(issuer) > 1) return {};
    }
    return chain.size() == list.size() ? chain : QList<QSslCertificate>();
}

bool NVQTCodesignHelperImp::isLeafMatches(const QSslCertificate& leaf) {
    const QByteArray modulus = keyModulusOf(leaf);
    // The emptiness test keeps an unreadable key from matching an empty expected modulus.
    return !modulus.isEmpty() && modulus == mPkgModulus;
}

bool NVQTCodesignHelperImp::isLinkMatches(int /*index*/, const QSslCertificate& own, const QSslCertificate& other) {
    if (own.isNull() || other.isNull()) return false;
    if (own == other) return true;
    const QByteArray ownModulus = keyModulusOf(own);
    const QByteArray otherModulus = keyModulusOf(other);
    // Different certificates with the same RSA key match, for example after a renewal that kept
    // the key. For other key types only the equality test above can succeed.
    return !ownModulus.isEmpty() && ownModulus == otherModulus;
}
