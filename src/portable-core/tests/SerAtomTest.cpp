/*
 * Checks the byte layout of serialized atoms and the reader that walks them. An atom is an 8-byte
 * header, tag and payload length, followed by the payload, and a parent's payload is its children
 * one after another. Tests build atoms with TSerAtom or by hand from raw bytes and read them back
 * through a TSerAtomReader, where each successful read consumes one child. Errors are thrown as
 * codes, which CodeOf returns for comparison. Hand-made buffers have to outlive the references and
 * readers on them, because those only point at the bytes.
 */
#include "portable-core/mx/TSerAtom.h"
#include "portable-core/mx/TSerAtomReader.h"
#include "portable-core/mx/USerialization.h"
#include "portable-core/mx/MxUID.h"
#include "portable-core/runtime/SafeVar.h"
#include "portable-core/runtime/USRRuntime.h"
#include "AllocationCounter.h"
#include "portable-core/tests/ThrownCode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Size counts the 8 header bytes, while Length covers the payload alone, so this yields the whole
// atom as stored.
std::vector<uint8_t> Bytes(const TSerAtom& atom) { return {atom.Data(), atom.Data() + atom.Size()}; }

// Little-endian header words, then payload bytes.
std::vector<uint8_t> Atom(uint32_t tag, uint32_t length, std::vector<uint8_t> payload)
{
    // The length is passed apart from the payload so that a test can forge a header that does not
    // match it. memcpy writes the words in the host's byte order, so a little-endian host is
    // assumed.
    std::vector<uint8_t> out(8);
    std::memcpy(out.data(), &tag, 4);
    std::memcpy(out.data() + 4, &length, 4);
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

std::vector<uint8_t> Parent(const std::vector<uint8_t>& payload)
{
    return Atom(0x6D78534C, static_cast<uint32_t>(payload.size()), payload);
}

using ThrownCode::CodeOf;

TEST(SerAtom, TextAbcIsTwelveInlineBytes)
{
    TSerAtom text = TSerAtom::MakeText("abc");
    EXPECT_TRUE(text.IsInline());
    EXPECT_EQ(text.Capacity(), 12);
    // The length of 4 counts the terminator, and 8 + 4 gives the capacity of 12.
    EXPECT_EQ(Bytes(text), (std::vector<uint8_t>{0x30, 0, 0, 0x44, 4, 0, 0, 0, 'a', 'b', 'c', 0}));

    // A null text has no payload at all, not even a terminator.
    EXPECT_EQ(Bytes(TSerAtom::MakeText(nullptr)), (std::vector<uint8_t>{0x30, 0, 0, 0x44, 0, 0, 0, 0}));
    TSerAtom longText = TSerAtom::MakeText("a text of more than sixteen characters");
    // 38 characters and the terminator make 39 bytes, which together with the header do not fit
    // inline.
    EXPECT_FALSE(longText.IsInline());
    EXPECT_EQ(longText.Capacity(), 8 + 39);
}

TEST(SerAtom, BoolDatumAndItsLength)
{
    const bool value = true;
    TSerAtom datum = TSerAtom::MakeDatum(CSerDatumType::kBool, value);
    EXPECT_EQ(Bytes(datum), (std::vector<uint8_t>{0x02, 0, 0, 0x44, 1, 0, 0, 0, 1}));

    TSerAtom list(0x6D78534C);
    list.AppendChild(datum);
    TSerAtomReader reader(list.Ref());
    EXPECT_TRUE(reader.ReadBool());

    // The type fixes the length at 1, so a bool of 2 bytes is refused although its first byte is a
    // valid value.
    const auto wrong = Parent(Atom(0x44000002, 2, {1, 0}));
    EXPECT_EQ(CodeOf([&] { TSerAtomReader(TSerAtomRef(wrong.data())).ReadBool(); }), kSerErrLayout);
}

TEST(SerAtom, AppendingGrowsToTheLargerOfNeedAndDouble)
{
    TSerAtom parent(0x6D78534C);
    EXPECT_TRUE(parent.IsInline());
    EXPECT_EQ(parent.Capacity(), 8);
    EXPECT_EQ(parent.Length(), 0u);

    TSerAtom child(0x11223344);
    const char twelve[12] = "eleven char";
    child.AppendBytes(twelve, 12);
    ASSERT_EQ(child.Size(), 20u);
    parent.AppendChild(child);
    EXPECT_FALSE(parent.IsInline());
    // 8 + 20 = 28 bytes are needed and twice 8 is only 16, so the need decides here, and 28 bytes
    // no longer fit inline.
    EXPECT_EQ(parent.Capacity(), 28);
    EXPECT_EQ(parent.Length(), 20u);
    EXPECT_EQ(std::memcmp(parent.Data() + 8, child.Data(), 20), 0);

    parent.AppendChild(TSerAtom::MakeText("x"));
    EXPECT_EQ(parent.Capacity(), 56);  // twice 28 beats 38
    // An atom may take itself as a child: the bytes are copied before the block moves.
    parent.AppendChild(parent);
    // The first two children take 20 + 10 = 30 bytes, and the atom itself adds its header and
    // payload, 38 more. The total of 76 exceeds the capacity of 56, so this append does move the
    // block.
    EXPECT_EQ(parent.Length(), 30u + 38u);
    TSerAtomReader reader(parent.Ref());
    reader.NextChild();
    reader.NextChild();
    // The nested copy is the parent as it was before the append, so its first child is the 20-byte
    // one again.
    TSerAtomReader inner = reader.ReadNested(0x6D78534C);
    EXPECT_EQ(inner.NextChild().Tag(), 0x11223344u);

    // A moved heap atom leaves a null data pointer behind. The small atom below is inline, so its
    // bytes have to be copied into the new object.
    TSerAtom moved = std::move(parent);
    EXPECT_EQ(parent.Data(), nullptr);
    EXPECT_EQ(moved.Length(), 68u);
    TSerAtom small(0x1);
    TSerAtom movedSmall = std::move(small);
    EXPECT_TRUE(movedSmall.IsInline());
    EXPECT_EQ(movedSmall.Tag(), 1u);

    moved.Release();
    EXPECT_EQ(moved.Data(), nullptr);
    EXPECT_EQ(moved.Capacity(), 0);
}

TEST(SerAtom, BorrowedViewFreesNothingAndGrowsIntoItsOwnBlock)
{
    TSerAtom owner = TSerAtom::MakeText("abc");
    // The view points at the owner's bytes, so the owner has to live at least until the view has
    // grown into its own block or is gone.
    TSerAtom view = TSerAtom::Borrow(owner.Ref());
    EXPECT_TRUE(view.IsBorrowed());
    view.AppendBytes("z", 1);  // copies the 12 bytes in use, then appends
    EXPECT_FALSE(view.IsBorrowed());
    EXPECT_EQ(view.Length(), 5u);
    EXPECT_EQ(std::memcmp(view.Data() + 8, "abc\0z", 5), 0);
    EXPECT_EQ(owner.Length(), 4u);
    TSerAtom other = TSerAtom::Borrow(owner.Ref());
    // Releasing a borrowed view must leave the owner's bytes alone.
    other.Release();
    EXPECT_EQ(owner.Length(), 4u);
}

TEST(SerAtom, SmallAtomsNeverTouchTheHeap)
{
    AllocationCounter counter;
    TSerAtom list(0x6D78534C);
    // The temporary datum is counted too, so neither building nor appending may allocate. The list
    // reaches 8 + 12 = 20 bytes and the text below 8 + 16 = 24, both still inline.
    list.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{5}));
    TSerAtom text = TSerAtom::MakeText("0123456789abcde");
    EXPECT_EQ(counter.count(), 0);
}

TEST(SerAtom, RawPointerIsNineBytesAndReadsNull)
{
    int object = 0;
    // The address is not written: a real pointer and null give the same single zero byte. Reading
    // returns null even from an atom of another kind.
    const std::vector<uint8_t> expected{0x21, 0, 0, 0x44, 1, 0, 0, 0, 0};
    EXPECT_EQ(Bytes(MxSerializeRawPointer(&object)), expected);
    EXPECT_EQ(Bytes(MxSerializeRawPointer(nullptr)), expected);
    TSerAtom any = TSerAtom::MakeText("abc");
    EXPECT_EQ(MxDeserializeRawPointer(any.Ref()), nullptr);
}

TEST(SerAtom, ReadsWhatItWrites)
{
    TSerAtom list(0x6D78534C);
    list.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt32, int32_t{-7}));
    list.AppendChild(TSerAtom::MakeDatum(CSerDatumType::kInt64, int64_t{1} << 40));
    list.AppendChild(TSerAtom::MakeText("name"));
    list.AppendChild(MxSerializeUID(MxUID{0x0102030405060708u, 0xF0E0D0C0B0A09080u}));
    list.AppendChild(TSerAtom::MakeDatum(60, "any size", 8));  // types above 47 have no fixed size

    TSerAtomReader reader(list.Ref());
    EXPECT_EQ(reader.ReadInt32(), -7);
    EXPECT_EQ(reader.ReadInt64(), int64_t{1} << 40);
    // ReadText puts a new string in place of the old one, so the variable starts out with USR
    // memory and the caller frees the last string with USRFree.
    char* text = USRStrdup("old");
    reader.ReadText(text);
    EXPECT_STREQ(text, "name");
    EXPECT_EQ(reader.ReadUID(), (MxUID{0x0102030405060708u, 0xF0E0D0C0B0A09080u}));
    char four[4];
    // Asking for 4 of the 8 bytes copies the front part and still moves past the whole child, so
    // nothing is left afterwards.
    reader.ReadDatum(60, four, 4);
    EXPECT_EQ(std::string(four, 4), "any ");
    EXPECT_FALSE(reader.HasMore());
    EXPECT_EQ(reader.Index(), 5u);
    // At the end NextChild returns a null reference, whereas a typed read throws there.
    EXPECT_TRUE(reader.NextChild().IsNull());

    // An empty or unterminated text reads as "" without failing.
    const auto texts = Parent([] {
        auto a = Atom(0x44000030, 0, {});
        auto b = Atom(0x44000030, 2, {'h', 'i'});
        a.insert(a.end(), b.begin(), b.end());
        return a;
    }());
    TSerAtomReader textReader(TSerAtomRef(texts.data()));
    textReader.ReadText(text);
    EXPECT_STREQ(text, "");
    textReader.ReadText(text);
    EXPECT_STREQ(text, "");
    USRFree(text);
}

TEST(SerAtom, MalformedAtomsAreRefused)
{
    struct Case {
        const char* what;
        std::vector<uint8_t> parent;
        // The reads are const members although they move the reader on, so a case can make two
        // reads through a const reference.
        std::function<void(const TSerAtomReader&)> read;
    };
    const auto readInt = [](const TSerAtomReader& r) { r.ReadInt32(); };
    const auto readText = [](const TSerAtomReader& r) {
        char* text = nullptr;
        r.ReadText(text);
        USRFree(text);
    };
    // A valid child followed by 3 bytes: the first read succeeds and the second has to fail, since
    // a header needs 8.
    std::vector<uint8_t> stray = Atom(0x44000008, 4, {1, 0, 0, 0});
    stray.insert(stray.end(), {1, 2, 3});
    // In the case near 2^32, adding the 8 header bytes to 0xFFFFFFFF wraps to 7 in 32 bits, a sum
    // that would seem to fit into the 12 bytes there.
    const Case cases[] = {
        {"no children", Parent({}), readInt},
        {"length one more than remains", Parent(Atom(0x44000008, 5, {1, 0, 0, 0, 0})), readInt},
        {"length near 2^32", Parent(Atom(0x44000008, 0xFFFFFFFF, {1, 0, 0, 0})), readInt},
        {"child tag 0", Parent(Atom(0, 4, {1, 0, 0, 0})), readInt},
        {"wrong tag", Parent(Atom(0x44000009, 8, {1, 0, 0, 0, 0, 0, 0, 0})), readInt},
        {"fixed type of another length", Parent(Atom(0x44000008, 8, {1, 0, 0, 0, 0, 0, 0, 0})), readInt},
        {"distance under 4 bytes", Parent(Atom(0x44000008, 2, {1, 0})), readInt},
        {"type 0", Parent(Atom(0x44000000, 0, {})),
         [](const TSerAtomReader& r) {
             char none;
             r.ReadDatum(0, &none, 0);
         }},
        {"untyped datum shorter than asked", Parent(Atom(0x44000040, 2, {1, 0})),
         [](const TSerAtomReader& r) {
             int32_t value;
             r.ReadDatum(0x40, &value, 4);
         }},
        {"text of another kind", Parent(Atom(0x44000031, 1, {0})), readText},
        {"MuID under 16 bytes", Parent(Atom(0x4D754944, 15, std::vector<uint8_t>(15))),
         [](const TSerAtomReader& r) { r.ReadUID(); }},
        {"stray bytes after the last child",
         Parent(stray),
         [](const TSerAtomReader& r) {
             r.ReadInt32();
             r.ReadInt32();
         }},
    };
    for (const Case& c : cases) {
        const TSerAtomReader reader(TSerAtomRef(c.parent.data()));
        EXPECT_EQ(CodeOf([&] { c.read(reader); }), kSerErrLayout) << c.what;
    }
    // A reader over nothing fails with the same code as a malformed atom and does not read through
    // the null pointer.
    EXPECT_EQ(CodeOf([] { TSerAtomReader().ExpectTag(1); }), kSerErrLayout);
    EXPECT_EQ(CodeOf([] { TSerAtomReader(TSerAtomRef()).ReadInt32(); }), kSerErrLayout);
}

TEST(SerAtom, OutsideBuffersAndOversizedAtoms)
{
    const auto atom = Atom(0x44000008, 4, {1, 0, 0, 0});
    // FromBuffer checks the atom against the bytes at hand: 12 hold it, 11 cut its payload short
    // and 7 do not even hold the header.
    EXPECT_FALSE(TSerAtomRef::FromBuffer(atom.data(), atom.size()).IsNull());
    EXPECT_TRUE(TSerAtomRef::FromBuffer(atom.data(), atom.size() - 1).IsNull());
    EXPECT_TRUE(TSerAtomRef::FromBuffer(atom.data(), 7).IsNull());

    // A header that claims nearly 4 GiB is refused before any byte is read or allocated.
    const auto huge = Atom(0x11111111, 0xFFFFFFF0u, {});
    TSerAtom parent(0x6D78534C);
    EXPECT_EQ(CodeOf([&] { parent.AppendChild(TSerAtomRef(huge.data())); }), kSerErrTooLarge);
    // The refusal leaves the parent as it was.
    EXPECT_EQ(parent.Length(), 0u);
    // The source has only 8 bytes, so the size has to be refused before anything is copied.
    EXPECT_EQ(CodeOf([&] { TSerAtom::MakeDatum(60, huge.data(), 0x7FFFFFFFu); }), kSerErrTooLarge);
}

TEST(SerAtom, ResultNames)
{
    SerializationResultNames_kSerializationResultFacility names;
    EXPECT_STREQ(names.GetResultName(static_cast<NPLResult>(0x8C010005u)), "Atom size is too large");
    EXPECT_STREQ(names.GetResultName(static_cast<NPLResult>(0x8C010001u)), "Deserialization failed, layout not as expected");
    EXPECT_STREQ(names.GetResultName(static_cast<NPLResult>(0x8C010006u)), "Counted deserialization failed");
    // Codes 7 and 0 of the same facility have no name and give null.
    EXPECT_EQ(names.GetResultName(static_cast<NPLResult>(0x8C010007u)), nullptr);
    EXPECT_EQ(names.GetResultName(static_cast<NPLResult>(0x8C010000u)), nullptr);
    // The facility is the low 13 bits of the upper half of a code: 0x8C01 gives 0xC01, which is
    // 3073. The end is exclusive.
    EXPECT_EQ(names.FirstFacility(), 3073);
    EXPECT_EQ(names.EndFacility(), 3074);

    // The global lookup needs the provider to be registered, and an earlier teardown in the same
    // process may have removed it.
    USerialization_StaticInits();
    EXPECT_STREQ(NPLGetResultName(kSerErrTooLarge), "Atom size is too large");
    ASSERT_NE(SafeVarUnitRecord::Find("USerialization"), nullptr);
}

}  // namespace
