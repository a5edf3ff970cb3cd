#include "portable-core/mx/MxDerivationTree.h"
#include "portable-core/mx/MxSignature.h"
#include "portable-core/tests/ThrownCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using ThrownCode::CodeOf;

TEST(MxSignature, KindsBuildTheirTexts)
{
    const MxPrettyFunction constructor("Cls::Cls(int)");
    EXPECT_STREQ(MxSignature(kMxSigConstructor, constructor).Text(), "Cls::Cls");
    EXPECT_STREQ(MxSignature(kMxSigDestructor, constructor).Text(), "Cls::~Cls");

    const struct {
        MxSignatureKind kind;
        const char* text;
        bool isConst;
        const char* expected;
    } cases[] = {
        {kMxSigVirtualMethod, "Cls::Run", true, "Cls::Run$c$vi"},
        {kMxSigVirtualMethod, "Cls::Run", false, "Cls::Run$vi"},
        {kMxSigMethod, "Cls::Run", false, "Cls::Run"},
        {kMxSigMethod, "Cls::Run", true, "Cls::Run$c"},
        {kMxSigStaticMethod, "Cls::Make", true, "Cls::Make$st"},
        // Kinds that use the class part take the first scope fragment: the namespace.
        {kMxSigConstructor, "ns::Cls::Run", false, "ns::ns"},
        {kMxSigClassGr, "ns::Cls::Run", false, "ns::$gr"},
        {kMxSigClassSq, "Cls", false, "Cls::$sq"},
        {kMxSigMethod, "ns::Cls::Run", false, "ns::Cls::Run"},
        {static_cast<MxSignatureKind>(15), "Cls::Run", false, ""},
        {static_cast<MxSignatureKind>(0), "Cls::Run", false, ""},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(MxSignature(c.kind, c.text, c.isConst).Text(), c.expected) << c.kind << " " << c.text;

    const MxPrettyFunction method("int ns::Cls::Run(int) const");
    EXPECT_STREQ(MxSignature(kMxSigMethod, method).Text(), "ns::Cls::Run");
}

TEST(MxSignature, NormalisingAdd)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"int  Run( int a,char*b )", "int Run( int a, char* b )"},
        {"  \t leading and trailing \r\n", "leading and trailing"},
        {"std::map<int,char>", "std::map< int, char>"},
        {"~Cls", "~Cls"},
        {"", ""},
    };
    for (const auto& c : cases) {
        MxSignature signature;
        signature.Add({c.in, -1}, false);
        EXPECT_STREQ(signature.Text(), c.out) << c.in;
        EXPECT_EQ(signature.Length(), static_cast<int32_t>(std::strlen(c.out)));
    }
    MxSignature raw;
    raw.Add({"a  b", -1}, true).Add({"xyz", 2}, true);
    EXPECT_STREQ(raw.Text(), "a  bxy");
    EXPECT_EQ(raw.Capacity(), 256);
}

TEST(MxSignature, ParametersAndDropPars)
{
    MxSignature signature(kMxSigMethod, "Cls::Run", false);
    signature << "int" << "char *";
    EXPECT_STREQ(signature.Text(), "Cls::Run/int/char *");
    const MxSignature withParameters(signature);
    EXPECT_STREQ(withParameters.Text(), "Cls::Run/int/char *");
    EXPECT_EQ(withParameters.Capacity(), signature.Capacity());

    signature.DropPars();
    EXPECT_STREQ(signature.Text(), "Cls::Run");
    EXPECT_EQ(signature.Length(), 8);
    MxSignature copy;
    copy = signature;
    EXPECT_STREQ(copy.Text(), "Cls::Run");
    copy = copy;
    EXPECT_STREQ(copy.Text(), "Cls::Run");

    MxSignature empty;
    empty.DropPars();
    EXPECT_FALSE(empty.HasText());
    const MxSignature emptyCopy(empty);
    EXPECT_FALSE(emptyCopy.HasText());
    EXPECT_STREQ(emptyCopy.Text(), "");
    MxSignature plain(kMxSigMethod, "Cls::Run", false);
    EXPECT_STREQ(plain.DropPars().Text(), "Cls::Run");
}

TEST(MxSignature, GrowthKeepsTheText)
{
    MxSignature signature;
    std::string expected;
    for (int i = 0; i < 200; ++i) {
        signature << "T";
        expected += "/T";
    }
    EXPECT_STREQ(signature.Text(), expected.c_str());
    EXPECT_GT(signature.Capacity(), signature.Length());
}

TEST(MxSignature, AtomRoundTripAndRefusals)
{
    MxSignature signature(kMxSigVirtualMethod, "Cls::Run", true);
    signature << "int";
    const TSerAtom atom = MxSignatureSerializer(signature);
    EXPECT_EQ(atom.Tag(), kMxTagSignature);
    const MxSignatureDeserializer read{TSerAtomReader(atom.Ref())};
    EXPECT_STREQ(read.Get().Text(), "Cls::Run$c$vi/int");
    EXPECT_EQ(read.Get().Length(), 17);
    EXPECT_EQ(read.Get().Capacity(), 18);

    TSerAtom wrongTag(kMxTagList);
    wrongTag.AppendChild(TSerAtom::MakeText("x"));
    EXPECT_EQ(CodeOf([&] { MxSignatureDeserializer{TSerAtomReader(wrongTag.Ref())}; }), kSerErrLayout);
    EXPECT_EQ(CodeOf([&] { MxSignatureDeserializer{TSerAtomReader()}; }), kSerErrLayout);
    TSerAtom notText(kMxTagSignature);
    notText.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{1}));
    EXPECT_EQ(CodeOf([&] { MxSignatureDeserializer{TSerAtomReader(notText.Ref())}; }), kSerErrLayout);
    // An unterminated text reads as the empty signature.
    TSerAtom unterminated(kMxTagSignature);
    unterminated.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kText, "ab", 2));
    EXPECT_STREQ(MxSignatureDeserializer{TSerAtomReader(unterminated.Ref())}.Get().Text(), "");
}

TEST(MxDerivationTree, ChildlessNodeHasTwoChildren)
{
    const MxDerivationTree leaf("leaf", -5);
    const TSerAtom atom = leaf;
    EXPECT_EQ(atom.Tag(), kMxTagDerivationTree);
    const TSerAtomReader reader(atom.Ref());
    int children = 0;
    while (!reader.NextChild().IsNull())
        ++children;
    EXPECT_EQ(children, 2);

    const MxDerivationTree read(atom.Ref());
    EXPECT_STREQ(read.Name(), "leaf");
    EXPECT_EQ(read.Value(), -5);
    EXPECT_EQ(read.ChildCount(), 0);
    EXPECT_EQ(read.FirstChild(), nullptr);
}

TEST(MxDerivationTree, TreeRoundTrip)
{
    MxDerivationTree root("root", 1);
    auto* a = new MxDerivationTree("a", 2);
    a->AddChild(new MxDerivationTree("a1", 3));
    a->AddChild(new MxDerivationTree(nullptr, 4));
    root.AddChild(a);
    root.AddChild(new MxDerivationTree("b", 5));

    const TSerAtom atom = root;
    const MxDerivationTree read(atom.Ref());
    ASSERT_EQ(read.ChildCount(), 2);
    const MxDerivationTree* readA = read.FirstChild();
    EXPECT_STREQ(readA->Name(), "a");
    EXPECT_EQ(readA->Parent(), &read);
    ASSERT_EQ(readA->ChildCount(), 2);
    EXPECT_STREQ(readA->FirstChild()->Name(), "a1");
    EXPECT_EQ(readA->FirstChild()->Parent(), readA);
    EXPECT_STREQ(readA->FirstChild()->NextSibling()->Name(), "");
    EXPECT_EQ(readA->FirstChild()->NextSibling()->Value(), 4);
    EXPECT_STREQ(readA->NextSibling()->Name(), "b");
    EXPECT_EQ(readA->NextSibling()->NextSibling(), nullptr);

    const TSerAtom again = read;
    ASSERT_EQ(again.Size(), atom.Size());
    EXPECT_EQ(std::memcmp(again.Data(), atom.Data(), atom.Size()), 0);
}

TEST(MxDerivationTree, MalformedAtomsAreRefused)
{
    MxDerivationTree root("root", 1);
    root.AddChild(new MxDerivationTree("child", 2));
    const TSerAtom good = root;

    TSerAtom wrongTag(kMxTagList);
    wrongTag.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, int64_t{1}));
    TSerAtom noValue(kMxTagDerivationTree);
    noValue.AppendChild(TSerAtom::MakeText("x"));
    TSerAtom nameNotText(kMxTagDerivationTree);
    nameNotText.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, int64_t{1}));
    nameNotText.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{1}));
    // A child that is not a node, after a good child (which is released again).
    TSerAtom badChild(kMxTagDerivationTree);
    badChild.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, int64_t{1}));
    badChild.AppendChild(TSerAtom::MakeText("root"));
    badChild.AppendChild(MxDerivationTree("ok", 3));
    badChild.AppendChild(TSerAtom::MakeText("not a node"));

    for (const TSerAtom* atom : {&wrongTag, &noValue, &nameNotText, &badChild})
        EXPECT_EQ(CodeOf([&] { MxDerivationTree{atom->Ref()}; }), kSerErrLayout);
    EXPECT_EQ(CodeOf([&] { MxDerivationTree{TSerAtomRef()}; }), kSerErrLayout);
    EXPECT_EQ(CodeOf([&] { MxDerivationTree{good.Ref()}; }), 0);
}

TEST(MxDerivationTree, DeepTreeIsWrittenReadAndFreedWithoutRecursion)
{
    // Deep enough that recursion per level would exhaust the stack of a sanitizer build.
    constexpr int kDepth = 200000;
    MxDerivationTree root("root", 0);
    MxDerivationTree* node = &root;
    for (int i = 1; i <= kDepth; ++i) {
        auto* child = new MxDerivationTree(nullptr, i);
        node->AddChild(child);
        node = child;
    }
    const TSerAtom atom = root;
    const MxDerivationTree read(atom.Ref());
    const MxDerivationTree* deepest = &read;
    int depth = 0;
    while (deepest->FirstChild() != nullptr) {
        deepest = deepest->FirstChild();
        ++depth;
    }
    EXPECT_EQ(depth, kDepth);
    EXPECT_EQ(deepest->Value(), kDepth);
}

}  // namespace
