/*
 * Checks the codesign helper's certificate and package functions against what the openssl program
 * prints and against a set of certificate and package files found by name. Small file-local
 * functions load a certificate, run openssl and take out a key's modulus; the fixture uses them to
 * build a helper pinned to the key of leaf.pem. The first tests call the static functions on
 * single certificates, raw key bytes and chains, the later ones go through the helper object to
 * whole packages and a simulated running program. The package test writes an additional file,
 * altered.pkg, beside the others, and the last test sets a process-wide path that it clears again.
 */
#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "UpdateTestSupport.h"

#include "qt-core/Components/NVQTCodesignHelper.h"
#include "qt-core/Components/NVQTCodesignHelperMacImp.h"
#include "security/Simulation.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSslKey>

#include <gtest/gtest.h>

#include <algorithm>

using namespace QtCoreUpdateTest;

namespace {

// A file that yields no certificate gives a null one, because first() must not be called on an
// empty list. The mistake then shows up as a failed comparison in the test.
QSslCertificate cert(const char* name) {
    const QList<QSslCertificate> read = QSslCertificate::fromPath(PkiFile(name));
    return read.isEmpty() ? QSslCertificate() : read.first();
}

// Returns standard output alone and waits at most 30 seconds. If openssl can't be started the
// result is empty, which the 256-byte check on the modulus catches.
QByteArray openssl(const QStringList& arguments) {
    QProcess process;
    process.start("openssl", arguments);
    process.waitForFinished(30000);
    return process.readAllStandardOutput();
}

// keyModulus takes a pointer and a length, so the DER array is kept in a local variable that lives
// until the call is over.
QByteArray modulusOf(const QSslCertificate& certificate) {
    const QByteArray der = certificate.publicKey().toDer();
    return NVQTCodesignHelperImp::keyModulus(reinterpret_cast<const unsigned char*>(der.constData()), int(der.size()));
}

// The hexadecimal line under a heading of `openssl x509 -text`.
QByteArray textIdentifier(const char* name, const char* heading) {
    // The text form holds each identifier on the line after its heading, as pairs such as 0A:1B,
    // for the authority possibly with "keyid:" in front. The group ends at the line break, since
    // its character class has no white space, and removing the colons leaves plain digits for
    // fromHex. No match gives an empty array.
    const QString text = QString::fromLatin1(openssl({"x509", "-in", PkiFile(name), "-noout", "-text"}));
    const QRegularExpression pattern(QString(heading) + R"(:\s*\n\s*(?:keyid:)?([0-9A-F:]+))");
    const QRegularExpressionMatch match = pattern.match(text);
    return match.hasMatch() ? QByteArray::fromHex(match.captured(1).remove(':').toLatin1()) : QByteArray();
}

// A new helper is built for each test. Members are constructed before SetUp runs, so the helper's
// arguments are worked out before this fixture asks for the application object.
class CodesignHelperTest : public ::testing::Test {
protected:
    void SetUp() override { QtCoreGuiTest::Application(); }
    NVQTCodesignHelper helper{QByteArray(), modulusOf(cert("leaf.pem")), "ABCDE12345"};
};

TEST_F(CodesignHelperTest, ModulusAndIdentifiersAgreeWithOpenssl) {
    // openssl prints "Modulus=" and then the digits on one line: trimmed() takes off the line
    // break and mid(8) the eight characters of the label. The 256 bytes are a 2048-bit modulus
    // without the zero byte DER puts before a number whose top bit is set, so keyModulus has to
    // drop that byte to agree.
    const QByteArray expected =
        QByteArray::fromHex(openssl({"x509", "-in", PkiFile("leaf.pem"), "-noout", "-modulus"}).trimmed().mid(8));
    ASSERT_EQ(expected.size(), 256);
    EXPECT_EQ(modulusOf(cert("leaf.pem")), expected);
    // An elliptic-curve key has no modulus, and the answer for it is an empty array.
    EXPECT_TRUE(modulusOf(cert("leaf-ec.pem")).isEmpty());
    for (const char* name : {"leaf.pem", "leaf-ec.pem", "intermediate.pem"}) {
        SCOPED_TRACE(name);
        const QByteArray subject = NVQTCodesignHelperImp::subjectKeyIdentifier(cert(name));
        // The size is checked first because two empty arrays would compare equal below, and a
        // failure to find the identifier on both sides would pass unnoticed.
        EXPECT_EQ(subject.size(), 20);
        EXPECT_EQ(subject, textIdentifier(name, "X509v3 Subject Key Identifier"));
        EXPECT_EQ(NVQTCodesignHelperImp::authorityKeyIdentifier(cert(name)),
                  textIdentifier(name, "X509v3 Authority Key Identifier"));
    }
    // A self-signed root names itself as its authority.
    EXPECT_EQ(NVQTCodesignHelperImp::authorityKeyIdentifier(cert("root.pem")),
              NVQTCodesignHelperImp::subjectKeyIdentifier(cert("root.pem")));
    // A certificate without the extension gives an empty identifier; nothing is computed from the
    // key in its place.
    EXPECT_TRUE(NVQTCodesignHelperImp::subjectKeyIdentifier(cert("noski.pem")).isEmpty());
}

TEST_F(CodesignHelperTest, TruncatedOrOddKeyDataGivesNoModulus) {
    const QByteArray der = cert("leaf.pem").publicKey().toDer();
    // Runs over every cut from 0 to one byte short of the whole key. At length 0 the vector is
    // empty and its data() may be null, so keyModulus has to look at the length before it reads.
    for (int length = 0; length < der.size(); ++length) {
        SCOPED_TRACE(length);
        // A copy of exactly that length, so reading past it would be seen by the sanitizers.
        std::vector<unsigned char> part(der.begin(), der.begin() + length);
        EXPECT_TRUE(NVQTCodesignHelperImp::keyModulus(part.data(), length).isEmpty());
    }
    // A modulus DER writes without a leading zero keeps its first byte.
    std::vector<unsigned char> small = {0x30, 0x1A, 0x30, 0x0D, 0x06, 0x09, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                                        0x01, 0x01, 0x05, 0x00, 0x03, 0x09, 0x00, 0x30, 0x06, 0x02, 0x01, 0x7F,
                                        0x02, 0x01, 0x03};
    EXPECT_EQ(NVQTCodesignHelperImp::keyModulus(small.data(), int(small.size())), QByteArray("\x7F"));
    // Index 24 is the 0x7F byte that was just returned as the entire modulus. With zero there
    // nothing is left of the number, and the result must be empty, not a single zero byte.
    small[24] = 0x00;
    EXPECT_EQ(NVQTCodesignHelperImp::keyModulus(small.data(), int(small.size())), QByteArray());
}

TEST_F(CodesignHelperTest, SortsEveryOrderAndEmptiesBadChains) {
    const QList<QSslCertificate> ordered = {cert("leaf.pem"), cert("intermediate.pem"), cert("root.pem")};
    // next_permutation visits all orders only when it starts from the ascending one. The do-while
    // form also tests that first order, which makes 3! = 6 runs.
    QList<int> order = {0, 1, 2};
    do {
        QList<QSslCertificate> shuffled;
        for (int i : order) shuffled << ordered[i];
        EXPECT_EQ(NVQTCodesignHelperImp::sortCertChain(shuffled), ordered);
    } while (std::next_permutation(order.begin(), order.end()));

    // A list that can't be joined completely gives an empty result, never the part that did fit.
    // The cases break the chain at different places: a gap, a repeated member, a second leaf, or a
    // root that belongs to another chain.
    struct Case {
        const char* what;
        QList<QSslCertificate> list;
    } bad[] = {
        {"empty", {}},
        {"missing intermediate", {cert("leaf.pem"), cert("root.pem")}},
        {"duplicate", {cert("leaf.pem"), cert("intermediate.pem"), cert("intermediate.pem"), cert("root.pem")}},
        {"no subject identifier", {cert("noski.pem"), cert("root.pem")}},
        {"two leaves", {cert("leaf.pem"), cert("leaf-ec.pem"), cert("intermediate.pem"), cert("root.pem")}},
        {"foreign root", {cert("leaf.pem"), cert("intermediate.pem"), cert("other-root.pem")}},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(NVQTCodesignHelperImp::sortCertChain(c.list).isEmpty());
    }
}

TEST_F(CodesignHelperTest, PackageChecks) {
    // An altered payload: one byte of the signed content flipped inside the package.
    QByteArray altered = ReadFile(PkiFile("signed.pkg"));
    // The first 64 bytes of the payload serve as the search key for its place in the package. The
    // assertion is needed because a failed search gives -1, and the flip would then land on byte
    // 99 of the package. Offset 100 lies behind the searched bytes.
    const qsizetype at = altered.indexOf(ReadFile(PkiFile("payload.bin")).left(64));
    ASSERT_GT(at, 0);
    altered[at + 100] = char(altered[at + 100] ^ 0x01);
    {
        // The block ends the file's life before the table below uses it: the destructor closes the
        // file, which writes out buffered data.
        QFile file(PkiFile("altered.pkg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(altered);
    }
    const QByteArray root = ReadFile(PkiFile("root.pem"));
    // The two verdicts are independent, so each row states both. altered.pkg keeps its
    // certificates and passes the leaf rule although its signature fails, while ec.pkg verifies
    // but has the wrong leaf key.
    struct Case {
        const char* package;
        bool signature;  // verifies to the pinned root with the chain's leaf as signer
        bool leafRule;
    } cases[] = {
        {"signed.pkg", true, true},
        {"altered.pkg", false, true},
        {"forged.pkg", false, true},      // genuine certificates, another key's signature
        {"selfsigned.pkg", false, false},  // expected identity, but a one-certificate chain
        {"alone.pkg", false, false},
        {"other.pkg", false, false},       // right identity from another root, another key
        {"server-unit.pkg", false, false},  // a TLS server's certificate carrying the identity as unit
        {"noeku.pkg", false, true},        // the pinned key, but no code-signing usage
        {"anyeku.pkg", false, true},       // the pinned key, but "any usage" instead of code signing
        {"ec.pkg", true, false},           // a code-signing leaf of the root, but not the pinned key
        {"payload.bin", false, false},     // not a package
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.package);
        const std::string path = PkiFile(c.package).toStdString();
        // Starting with a marker instead of an empty array shows whether a failed verification
        // wrote to the output at all.
        QByteArray payload("untouched");
        EXPECT_EQ(helper.verifyPkgSignature(path, root, &payload), c.signature);
        // Only a verified package gives its payload.
        EXPECT_EQ(payload, c.signature ? ReadFile(PkiFile("payload.bin")) : QByteArray("untouched"));
        EXPECT_EQ(helper.matchPkgToHardcode(path), c.leafRule);
    }
    // A good package fails when the root passed in is another one, and an empty root means
    // refusal, not "accept any root".
    EXPECT_FALSE(helper.verifyPkgSignature(PkiFile("signed.pkg").toStdString(), ReadFile(PkiFile("other-root.pem"))));
    EXPECT_FALSE(helper.verifyPkgSignature(PkiFile("signed.pkg").toStdString(), QByteArray()));

    QtCoreTest::LogCapture log;
    EXPECT_TRUE(helper.imp()->retrieveCertChainPkg(PkiFile("payload.bin").toStdString()).isEmpty());
    EXPECT_TRUE(log.Contains("## CERT RETR: xar_open failed"));
}

TEST_F(CodesignHelperTest, LeafAndLinkRules) {
    NVQTCodesignHelperImp& imp = *helper.imp();
    EXPECT_TRUE(imp.isLeafMatches(cert("leaf.pem")));
    // The unit names the identity, but only the pinned key decides.
    EXPECT_FALSE(imp.isLeafMatches(cert("leaf-ec.pem")));
    EXPECT_FALSE(imp.isLeafMatches(cert("server-unit.pem")));
    // The opposite case: the identity string differs from the certificate's, but the pinned
    // modulus is the same, and the leaf still matches.
    NVQTCodesignHelper other(QByteArray(), modulusOf(cert("leaf.pem")), "ZZZZZZZZZZ");
    EXPECT_TRUE(other.imp()->isLeafMatches(cert("leaf.pem")));
    // The first argument is the position in the chain. At 0 this pair matches despite different
    // keys, at 1 the same pair is refused.
    EXPECT_TRUE(imp.isLinkMatches(0, cert("leaf.pem"), cert("leaf-ec.pem")));  // same units, other keys
    EXPECT_FALSE(imp.isLinkMatches(1, cert("leaf.pem"), cert("leaf-ec.pem")));
    EXPECT_TRUE(imp.isLinkMatches(1, cert("intermediate.pem"), cert("intermediate.pem")));
    // A null certificate matches nothing, so a chain that ends early can't pass at this position.
    EXPECT_FALSE(imp.isLinkMatches(2, cert("root.pem"), QSslCertificate()));
}

TEST_F(CodesignHelperTest, PackageAgainstTheRunningProgram) {
    const QString program = QString::fromStdString(QtCoreTest::Root()) + "/My Program";
    // QFile::copy doesn't overwrite, so leftovers of an earlier run would make the two copies
    // below fail.
    QFile::remove(program);
    QFile::remove(program + ".pem");
    ASSERT_TRUE(QFile::copy(PkiFile("leaf.pem"), program));
    // The program's certificate chain is placed beside it under the program's name plus ".pem";
    // signatureAuthorities below reads the names from leaf to root.
    ASSERT_TRUE(QFile::copy(PkiFile("app-chain.pem"), program + ".pem"));
    SecSimulation::setSelfExecutablePath(program.toStdString());
    EXPECT_TRUE(helper.matchPkgToSelf(PkiFile("signed.pkg").toStdString()));
    QtCoreTest::LogCapture log;
    EXPECT_FALSE(helper.matchPkgToSelf(PkiFile("other.pkg").toStdString()));  // shorter chain
    EXPECT_TRUE(log.Contains("# Preliminary verification of pkg & app failed"));
    EXPECT_EQ(helper.signatureAuthorities(program.toStdString()),
              QStringList({"Test Signer", "Test Intermediate", "Test Root"}));
    QtCoreTest::LogCapture noChain;
    EXPECT_TRUE(helper.signatureAuthorities(PkiFile("payload.bin").toStdString()).isEmpty());
    EXPECT_TRUE(noChain.Contains("## CERT RETR: No kSecCodeInfoCertificates"));
    // The path is process-wide and would otherwise stay set for later tests. Between setting and
    // clearing it there are only EXPECT checks, which don't leave the test early.
    SecSimulation::setSelfExecutablePath("");
}

}  // namespace
