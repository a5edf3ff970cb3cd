/*
 * Checks the basic types of the Mx layer one by one: names cut out of pretty-function texts,
 * exceptions that travel as atoms, blocks obtained through an external atom spec, tag values and
 * owned strings. Exceptions are followed in both directions, from object to atom and back through
 * a TSerAtomReader. Atoms built by hand supply versions and tags that the exception class does not
 * write itself. The tests share no state, so their order does not matter.
 */
#include "portable-core/mx/MxCoreTypes.h"
#include "portable-core/mx/MxGenericException.h"
#include "portable-core/runtime/USRRuntime.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Builds the string from pointer and length, since an extent points into a longer text and need
// not end at a terminator.
std::string Text(const MxStringExtent& extent) { return std::string(extent.text, static_cast<size_t>(extent.length)); }

TEST(MxCoreTypes, ScopedNameAndFirstFragment)
{
    // The scoped name runs from the last space before the parenthesis up to the parenthesis, and
    // the fragment ends at its first "::". If there is no parenthesis, or no name directly before
    // it, both results are the whole text.
    const struct {
        const char* pretty;
        const char* scoped;
        const char* fragment;
    } cases[] = {
        {"int ns::Cls::Run(int)", "ns::Cls::Run", "ns"},
        {"Cls::Cls(int)", "Cls::Cls", "Cls"},
        {"static void Registry::Add(const char*, int)", "Registry::Add", "Registry"},
        {"void free_function()", "free_function", "free_function"},
        {"no parenthesis here", "no parenthesis here", "no parenthesis here"},
        {"(starts with one)", "(starts with one)", "(starts with one)"},
        {"void (after a space)", "void (after a space)", "void (after a space)"},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        const MxPrettyFunction function(c.pretty);
        EXPECT_EQ(Text(function.GetScopedName()), c.scoped) << c.pretty;
        EXPECT_EQ(Text(function.GetFirstScopeFragment()), c.fragment) << c.pretty;
    }
    EXPECT_EQ(MxStringExtent::Length("abcd"), 4);
    EXPECT_EQ(MxStringExtent::Length(nullptr), 0);
}

TSerAtom ExceptionAtom(int32_t version, int32_t code, const char* message)
{
    // The order of the children is the wire order the reader expects: version, code, message.
    TSerAtom atom(kMxTagGenericException);
    atom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, version));
    atom.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, code));
    atom.AppendChild(TSerAtom::MakeText(message));
    return atom;
}

TEST(MxCoreTypes, GenericExceptionTravelsAsEgnx)
{
    const MxGenericException original(7, "x");
    const TSerAtom atom = original;
    // A tag holds its four characters from the high byte down: 0x45, 0x67, 0x6E, 0x78 are E, g, n,
    // x.
    EXPECT_EQ(atom.Tag(), 0x45676E78u);
    TSerAtomReader reader(atom.Ref());
    const MxGenericException copy(reader);
    EXPECT_EQ(copy.GetCode(), 7);
    EXPECT_STREQ(copy.what(), "x");
    // A new reader starts at the first child again, which is the version.
    EXPECT_EQ(TSerAtomReader(atom.Ref()).ReadInt32(), 1) << "written as version 1";
}

TEST(MxCoreTypes, ExceptionVersionsUpToOneHundredAreRead)
{
    const TSerAtom v100 = ExceptionAtom(100, -3, "old enough");
    const MxGenericException read{TSerAtomReader(v100.Ref())};
    EXPECT_EQ(read.GetCode(), -3);
    EXPECT_STREQ(read.what(), "old enough");

    const TSerAtom v101 = ExceptionAtom(101, -3, "too new");
    try {
        // The constructor throws the very type it is building, so the checks on code and message
        // are what identify the refusal.
        MxGenericException{TSerAtomReader(v101.Ref())};
        FAIL() << "version 101 was read";
    } catch (const MxGenericException& e) {
        EXPECT_EQ(e.GetCode(), kMxErrExceptionVersionTooNew);
        EXPECT_STREQ(e.what(), "MxGenericException version too new");
    }

    // A wrong tag is reported differently from a wrong version: a plain int is thrown, not an
    // MxGenericException.
    const TSerAtom other(kMxTagList);
    int code = 0;
    try {
        MxGenericException{TSerAtomReader(other.Ref())};
    } catch (int thrown) {
        code = thrown;
    }
    // The value has its top bit set and is negative as an int, hence the unsigned comparison.
    EXPECT_EQ(static_cast<uint32_t>(code), 0x8C010001u);
}

TEST(MxCoreTypes, NullMessageIsEmptyAndMxErrorThrows)
{
    const MxGenericException empty(3, nullptr);
    ASSERT_NE(empty.what(), nullptr);
    EXPECT_STREQ(empty.what(), "");
    try {
        MxError::Throw(kMxErrNotSupported);
        FAIL();
    } catch (const MxGenericException& e) {
        EXPECT_EQ(e.GetCode(), -10100990);
        EXPECT_STREQ(e.what(), "MxError");
    }
}

TEST(MxCoreTypes, ExternalAtomSpec)
{
    MxExternalAtomSpec spec;
    // Size 0 allocates no block, yet the cookie is set and points at readable data.
    MxEAMake(spec, 0);
    EXPECT_EQ(spec.block, nullptr);
    EXPECT_EQ(spec.size, 0);
    ASSERT_NE(spec.cookie, nullptr);
    EXPECT_EQ(*reinterpret_cast<int32_t*>(spec.cookie), 10101010);

    MxEAMake(spec, 40);
    ASSERT_NE(spec.block, nullptr);
    EXPECT_EQ(spec.size, 40);
    // Writes the full 40 bytes, so a block smaller than spec.size would be overrun here.
    std::memset(spec.block, 0xAB, 40);
    // The block goes back through the spec's own function and cookie, not through the program's
    // free.
    spec.free(spec.cookie, spec.block);
}

TEST(MxCoreTypes, TagsAndOwnedTexts)
{
    EXPECT_EQ(kMxTagUID, 0x4D754944u);
    EXPECT_EQ(kMxTagModuleEntry, 0x4D6D456Eu);
    EXPECT_EQ(kMxTagExceptionReply, 0x52657863u);
    MxString a("abc");
    MxString b = a;
    // The addresses differ because a copy owns its own text; equality compares the contents.
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_TRUE(a == b);
    EXPECT_STREQ(MxString(nullptr).c_str(), "");
    EXPECT_STREQ(MxString("abcdef", 3).c_str(), "abc");
}

}  // namespace
