/*
 * Checks the list of positioned side-band elements that travels beside the frames. Small helpers
 * build a list from literals and turn it back into text such as "3:b 5:a", so a test can compare
 * the whole order in one line. The tests go from sorted insertion through copying, half-open
 * segments and cursor-based transfers to shifting positions. The last one builds a list long
 * enough to show that releasing it does not recurse.
 */
#include "sockets/core/SocketResults.h"
#include "sockets/sideband/CSidebandList.h"

#include "portable-core/relay/CRelayBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Puts its name into the description, which makes single tags recognisable in the expected texts.
class NamedTag : public CBitstreamTag {
public:
    explicit NamedTag(std::string name) : name(std::move(name)) {}
    void GetDescription(CRelayBuffer& buffer) const override { buffer.AddString(name.c_str()); }
    std::string name;
};

// Without a name the element carries a null tag, which Order prints as a bare position.
CSidebandElement E(Int64 position, const char* name = nullptr, int32_t band = 0)
{
    return {name != nullptr ? CCountedPtr<CBitstreamTag>(new NamedTag(name)) : nullptr, position, band};
}

template <class T>
std::string Text(const T& value)
{
    CRelayBuffer buffer;
    value.GetDescription(buffer);
    return buffer.GetText();
}

// "pos:name" of every element, in order.
std::string Order(const CSidebandList& list)
{
    std::string text;
    for (const CSidebandListItem* node = list.GetHead(); node != nullptr; node = node->next.get()) {
        if (!text.empty())
            text += " ";
        text += std::to_string(node->element.position);
        // The cast holds only because the lists given to Order get their tags from E, which
        // creates nothing but NamedTag.
        if (node->element.data)
            text += ":" + static_cast<NamedTag*>(node->element.data.get())->name;
        // Each call also checks the back links, so a wrong previous pointer shows up in whichever
        // test prints the list.
        if (node->next) {
            EXPECT_EQ(node->next->previous, node);
        }
    }
    return text;
}

// Inserts in argument order, which decides how elements at equal positions are arranged.
CSidebandList List(std::initializer_list<CSidebandElement> elements)
{
    CSidebandList list;
    for (const CSidebandElement& e : elements)
        list.Insert(e);
    return list;
}

TEST(SidebandList, InsertKeepsPositionAndArrivalOrder)
{
    CSidebandList list = List({E(5, "a"), E(3, "b"), E(5, "c"), E(1, "d"), E(4, "e")});
    // "a" arrived before "c", so it stays ahead of it at position 5.
    EXPECT_EQ(Order(list), "1:d 3:b 4:e 5:a 5:c");
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(Text(list), "[0:[Pos:1 Data:d] 1:[Pos:3 Data:b] 2:[Pos:4 Data:e] 3:[Pos:5 Data:a] 4:[Pos:5 Data:c]]");

    // One below the first index and one past the last: both give an empty element instead of
    // failing.
    for (int index : {-1, 5})
        EXPECT_TRUE(list[index].IsEmpty()) << index;
    EXPECT_EQ(list[3].position, 5);
    EXPECT_TRUE(list.LastAtOrBeforePos(0).IsEmpty());
    // Wrapping the single result in a list lets Order print it. Of the two elements at 5 the later
    // one is found.
    EXPECT_EQ(Order(CSidebandList(list.LastAtOrBeforePos(5))), "5:c");
    EXPECT_EQ(Order(CSidebandList(list.LastAtOrBeforePos(99))), "5:c");
    EXPECT_EQ(Order(CSidebandList(list.FirstAtOrAfterPos(2))), "3:b");
    EXPECT_TRUE(list.FirstAtOrAfterPos(6).IsEmpty());

    // The element is replaced where it stands, so 9 now precedes 3. Code that changes positions
    // this way gives up the sorting.
    EXPECT_TRUE(list.ChangeElementAtIndex(0, E(9, "z", 2)));
    EXPECT_FALSE(list.ChangeElementAtIndex(5, E(9)));
    EXPECT_EQ(Order(list), "9:z 3:b 4:e 5:a 5:c") << "not re-sorted";

    EXPECT_EQ(Text(CSidebandList()), "[]");
    // An unknown position prints as Seq, and a missing tag or a band of 0 is left out.
    EXPECT_EQ(Text(CSidebandElement()), "[Pos:Seq]");
    EXPECT_EQ(Text(E(7, "x", 3)), "[Pos:7 Data:x Band:3]");
}

TEST(SidebandList, CopiesShareTagsAndStartTheirCursorAtZero)
{
    CSidebandList list = List({E(1, "a"), E(2, "b")});
    CSidebandList sink;
    list.ReadSequential(sink, 1);
    EXPECT_EQ(list.GetCursor(), 1);
    const CSidebandList copy(list);
    EXPECT_EQ(copy.GetCursor(), 0);
    EXPECT_EQ(copy[0].data.get(), list[0].data.get());
    // The sink counts because the read gave it its own element with the same tag; the tag itself
    // is not duplicated.
    EXPECT_EQ(list[0].data->rc_GetRefCount(), 3u) << "list, copy and sink";

    CSidebandList assigned;
    // Reading 4 frames at position 10 leaves the cursor at 14, although no element was there to
    // read.
    assigned.ReadRandom(sink, 4, 10);
    assigned = list;
    EXPECT_EQ(assigned.GetCursor(), 14) << "assignment keeps the cursor";
    // Merges by position: the added elements land behind their equals and not at the end of the
    // list.
    assigned << copy;
    EXPECT_EQ(Order(assigned), "1:a 1:a 2:b 2:b");
    assigned.Empty();
    EXPECT_EQ(assigned.GetCount(), 0);
    EXPECT_EQ(assigned.GetCursor(), 14);
}

// A segment includes its start and excludes its end, so neighbouring segments neither lose nor
// repeat an element. An empty or reversed range gives an empty list.
TEST(SidebandList, Segments)
{
    const CSidebandList list = List({E(0, "a"), E(2, "b"), E(2, "c"), E(5, "d"), E(8, "e"), E(8, "f"), E(9, "g")});
    struct Case {
        Int64 from;
        Int64 to;
        const char* order;
    } cases[] = {
        {0, 3, "0:a 2:b 2:c"},   // scanned from the head
        {2, 8, "2:b 2:c 5:d"},   // from the tail
        {8, 10, "8:e 8:f 9:g"},  // from the tail: equal positions keep their order
        {7, 9, "8:e 8:f"},
        {5, 5, ""},
        {6, 3, ""},
        {-5, 100, "0:a 2:b 2:c 5:d 8:e 8:f 9:g"},
    };
    for (const Case& c : cases) {
        const CSidebandList segment = list.CopySegment(c.from, c.to);
        EXPECT_EQ(Order(segment), c.order) << c.from << ".." << c.to;
        EXPECT_EQ(segment.GetCursor(), 0);
    }

    CSidebandList kept(list);
    kept.KeepOnlySegment(2, 8);
    EXPECT_EQ(Order(kept), "2:b 2:c 5:d");
    kept.KeepOnlySegment(6, 7);
    EXPECT_EQ(Order(kept), "");
    // Only positions 5 to 8 are taken over; 9:g lies on the excluded end.
    kept.InsertSegment(list, 5, 9);
    EXPECT_EQ(Order(kept), "5:d 8:e 8:f");
    // Removes what lies before 8 and keeps the elements at 8 itself.
    kept.FlushTill(8);
    EXPECT_EQ(Order(kept), "8:e 8:f");

    CSidebandList cutting(list);
    // The end is excluded here too, so cutting up to 0 leaves 0:a in place.
    EXPECT_EQ(Order(cutting.CutInitialSegment(0)), "");
    EXPECT_EQ(Order(cutting.CutInitialSegment(3)), "0:a 2:b 2:c");
    EXPECT_EQ(Order(cutting), "5:d 8:e 8:f 9:g");
    EXPECT_EQ(cutting.GetCount(), 4);
    EXPECT_EQ(Order(cutting.CutInitialSegment(100)), "5:d 8:e 8:f 9:g");
    EXPECT_EQ(cutting.GetCount(), 0);
    EXPECT_EQ(cutting.GetHead(), nullptr);
}

TEST(SidebandList, SequentialAndRandomAccessMoveTheCursor)
{
    CSidebandList list = List({E(0, "a"), E(3, "b"), E(6, "c"), E(9, "d")});
    CSidebandList out = List({E(100, "old")});
    // The read covers positions 0 to 3 and replaces the content of out, so "old" is gone.
    // Positions are handed over as they are, not relative to the cursor.
    EXPECT_EQ(list.ReadSequential(out, 4), 4);
    EXPECT_EQ(Order(out), "0:a 3:b");
    EXPECT_EQ(list.ReadRandom(out, 4, kInt64Unknown), 4);  // at the cursor, 4
    EXPECT_EQ(Order(out), "6:c");
    EXPECT_EQ(list.GetCursor(), 8);
    // An explicit position moves the cursor too: 2 + 2 = 4, back from 8.
    list.ReadRandom(out, 2, 2);
    EXPECT_EQ(Order(out), "3:b");
    EXPECT_EQ(list.GetCursor(), 4);

    // The cut is not limited to the three frames from 4 to 6: the elements at 0 and 3 go as well.
    EXPECT_EQ(list.CutSequential(out, 3), 3);  // cursor 7: cuts what lies before it
    EXPECT_EQ(Order(out), "0:a 3:b 6:c");
    EXPECT_EQ(Order(list), "9:d");

    CSidebandList written;
    written.WriteRandom(List({E(1, "p"), E(4, "q"), E(5, "r")}), 4, 1);
    // Four frames from position 1 cover 1 to 4, so 5:r stays out and the cursor ends at 5.
    EXPECT_EQ(Order(written), "1:p 4:q");
    EXPECT_EQ(written.GetCursor(), 5);
    // One frame at the cursor covers position 5 only, which leaves out 4:s.
    written.WriteRandom(List({E(4, "s"), E(5, "t")}), 1, kInt64Unknown);
    EXPECT_EQ(Order(written), "1:p 4:q 5:t");
}

TEST(SidebandList, TranslatePositions)
{
    CSidebandList list = List({E(kInt64Unknown, "seq"), E(10, "a"), E(15, "b")});
    // The factor is applied before the offset: 10 * 2 + 5 = 25.
    list.TranslatePositions(Int64{5}, 2.0);
    EXPECT_EQ(Order(list), "-4294967289:seq 25:a 35:b") << "unknown positions move too";
    list.TranslatePositions(0.5, 0.5);
    EXPECT_EQ(Order(list), "-2147483644:seq 13:a 18:b");
    // A factor of 0 puts all elements at the offset, and their order still holds.
    list.TranslatePositions(Int64{7}, 0.0);
    EXPECT_EQ(Order(list), "7:seq 7:a 7:b");

    CSidebandList unchanged = List({E(1, "a"), E(2, "b")});
    try {
        // A negative factor would reverse the order of the positions. It is refused with a thrown
        // int before any element has moved.
        unchanged.TranslatePositions(Int64{3}, -1.0);
        FAIL() << "a negative factor must throw";
    } catch (int code) {
        EXPECT_EQ(code, kSocketParameterError);
    }
    EXPECT_EQ(Order(unchanged), "1:a 2:b");
}

// Each node owns the next one. Releasing such a chain recursively would take a stack frame or more
// per node, enough at this length to endanger the stack. The list, its copy and the cut segment
// are all released here.
TEST(SidebandList, LongListsAreReleasedWithoutRecursion)
{
    CSidebandList list;
    for (Int64 i = 0; i < 300000; ++i)
        list.Insert(CSidebandElement(nullptr, i));
    CSidebandList copy(list);
    EXPECT_EQ(copy.GetCount(), 300000);
    EXPECT_EQ(copy.CutInitialSegment(150000).GetCount(), 150000);
}

}  // namespace
