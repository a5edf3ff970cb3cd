#include "portable-core/mx/MxModuleSpec.h"
#include "portable-core/tests/ThrownCode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

namespace {

using ThrownCode::CodeOf;

MxModuleSpec Sample()
{
    MxModuleSpec spec(MxUID{0x1122334455667788u, 0x99AABBCCDDEEFF00u}, "Engine");
    spec.AddAPIName("mixer");
    spec.AddAPIName("devices");
    return spec;
}

TEST(MxModuleSpec, ListRoundTrip)
{
    MxModuleList list;
    list.Append(new MxModuleEntry(Sample(), 0));
    list.Append(new MxModuleEntry(MxModuleSpec(MxUID{1, 2}, nullptr), 5));
    const TSerAtom atom = MxWriteModuleList(list);
    EXPECT_EQ(atom.Tag(), kMxTagList);

    MxModuleList read;
    MxReadModuleList(TSerAtomReader(atom.Ref()), read);
    ASSERT_EQ(read.Count(), 2);
    const MxModuleEntry* first = read.First();
    EXPECT_EQ(first->GetUID(), (MxUID{0x1122334455667788u, 0x99AABBCCDDEEFF00u}));
    EXPECT_STREQ(first->GetName(), "Engine");
    ASSERT_EQ(first->GetAPICount(), 2);
    EXPECT_STREQ(first->GetAPIName(1), "devices");
    EXPECT_EQ(first->distance, 0);
    const MxModuleEntry* second = MxModuleList::Next(first);
    EXPECT_STREQ(second->GetName(), "");
    EXPECT_EQ(second->distance, 5);
    EXPECT_EQ(MxModuleList::Next(second), nullptr);

    // The module spec's atom: MuID with the 16 identifier bytes, first word first.
    TSerAtom holder(kMxTagList);
    MxWriteModuleSpec(holder, Sample());
    const TSerAtomReader outer(holder.Ref());
    const TSerAtomReader specReader = outer.ReadNested(kMxTagModuleSpec);
    const TSerAtomRef uid = specReader.NextChild(kMxTagUID);
    ASSERT_EQ(uid.Length(), 16u);
    uint64_t word;
    std::memcpy(&word, uid.Payload(), 8);
    EXPECT_EQ(word, 0x1122334455667788u);

    MxClearModuleList(list);
    MxClearModuleList(read);
    EXPECT_EQ(read.Count(), 0);
    EXPECT_EQ(read.First(), nullptr);
}

TEST(MxModuleSpec, ShortIdentifierOrDistanceIsRefused)
{
    // An entry whose distance datum has 2 bytes, and one whose MuID has 15.
    MxModuleList list;
    list.Append(new MxModuleEntry(Sample(), 3));
    const TSerAtom good = MxWriteModuleList(list);
    std::vector<uint8_t> bytes(good.Data(), good.Data() + good.Size());

    auto shortDistance = bytes;
    // The last 12 bytes are the distance datum: claim 2 bytes and drop 2 (all lengths adjusted).
    const size_t datum = shortDistance.size() - 12;
    const uint32_t two = 2;
    std::memcpy(&shortDistance[datum + 4], &two, 4);
    shortDistance.resize(shortDistance.size() - 2);
    for (size_t header : {size_t{0}, size_t{8}}) {
        uint32_t length;
        std::memcpy(&length, &shortDistance[header + 4], 4);
        length -= 2;
        std::memcpy(&shortDistance[header + 4], &length, 4);
    }
    MxModuleList read;
    EXPECT_EQ(CodeOf([&] { MxReadModuleList(TSerAtomReader(TSerAtomRef(shortDistance.data())), read); }),
              static_cast<int32_t>(0x8C010001u));
    EXPECT_EQ(read.Count(), 0);

    TSerAtom spec(kMxTagModuleSpec);
    TSerAtom uid(kMxTagUID);
    uid.AppendBytes("fifteen bytes!!", 15);
    spec.AppendChild(uid);
    spec.AppendChild(TSerAtom::MakeText("x"));
    spec.AppendChild(TSerAtom(kMxTagList));
    EXPECT_EQ(CodeOf([&] { MxReadModuleSpec(TSerAtomReader(spec.Ref())); }), static_cast<int32_t>(0x8C010001u));

    // A list whose second element does not fit is refused whole.
    TSerAtom broken = MxWriteModuleList(list);
    broken.AppendBytes("\x6e\x45\x6d\x4d\xff\x00\x00\x00", 8);
    EXPECT_EQ(CodeOf([&] { MxReadModuleList(TSerAtomReader(broken.Ref()), read); }), static_cast<int32_t>(0x8C010001u));
    EXPECT_EQ(read.Count(), 0);
    MxClearModuleList(list);
}

}  // namespace
