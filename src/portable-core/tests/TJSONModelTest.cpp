/*
 * Pins down how TJSON values behave in memory: defaults for missing values, replacement and
 * removal, conversion between kinds, equality, path queries and the lifetime of nodes. A handle
 * refers to a shared node, so copying or adding a handle makes a second way to the same data, and
 * only Copy() gives separate nodes. Several tests compare the global node count before and after
 * their work to show that nothing is left behind.
 */
#include "portable-core/json/TJSON.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

namespace {

// Adding without a key works only on an array, so the helper starts from TJSONArray() and not from
// a default handle, which is an object.
TJSON ints(std::initializer_list<Int64> values)
{
    TJSON array = TJSON::TJSONArray();
    for (Int64 value : values)
        array.AddInt(value);
    return array;
}

TEST(TJSONModel, DefaultHandleIsAnEmptyObjectAndNoneIsNotAValue)
{
    TJSON object;
    EXPECT_TRUE(object.IsObject());
    EXPECT_EQ(object.GetCount(), 0);
    // None stands for the absence of a value and has type 0. Null is a value: it is valid, and
    // only IsValidAndNotNull() tells it from the others.
    TJSON none = TJSON::TJSONNone();
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.GetType(), 0);
    EXPECT_TRUE(TJSON::TJSONNull().IsValid());
    EXPECT_FALSE(TJSON::TJSONNull().IsValidAndNotNull());
}

TEST(TJSONModel, MissingValuesReadAsDefaults)
{
    TJSON object;
    object.AddInt("present", 5);
    // Four ways to miss: an absent key, an index on an object, a key on an array and a key on a
    // string. The index 0 misses although the object has one member, because members are not
    // reached by position.
    for (const TJSON& missing : {object.GetObject("absent"), object.GetIndObject(0), ints({1}).GetObject("x"),
                                 TJSON::TJSONString("s").GetObject("x")}) {
        EXPECT_FALSE(missing.IsValid());
        EXPECT_FALSE(missing.IsValidAndNotNull());
        EXPECT_EQ(missing.GetString(), "");
        EXPECT_EQ(missing.GetInt(), 0);
        EXPECT_FALSE(missing.GetBool());
        EXPECT_EQ(missing.GetDouble(), 0.0);
        EXPECT_EQ(missing.GetCount(), 0);
    }
}

TEST(TJSONModel, SettingAKeyAgainReplacesItsValue)
{
    TJSON object;
    object.AddInt("k", 1);
    object.AddInt("k", 2);
    EXPECT_EQ(object.GetCount(), 1);
    EXPECT_EQ(object.GetObject("k").GetInt(), 2);
    object.Remove("k");
    // Removing a key that is not there does nothing.
    object.Remove("never there");
    EXPECT_EQ(object.GetCount(), 0);
    EXPECT_FALSE(object.HasKey("k"));
}

TEST(TJSONModel, AdditionsToTheWrongKindChangeNothingAndLeakNothing)
{
    TJSON object;
    TJSON array = TJSON::TJSONArray();
    TJSON text = TJSON::TJSONString("abc");
    // Taken once the three handles exist, so the equal count at the end shows that the values
    // refused below were freed again.
    const int live = TJSON::GetGlobalObjectsCount();
    // An addition without a key needs an array and one with a key needs an object; a string takes
    // neither.
    object.AddInt(7);
    array.AddInt("key", 7);
    text.AddString("key", "value");
    text.AddBool(true);
    array.Add("key", object);
    EXPECT_EQ(object.GetCount(), 0);
    EXPECT_EQ(array.GetCount(), 0);
    EXPECT_EQ(text.GetString(), "abc");
    EXPECT_EQ(TJSON::GetGlobalObjectsCount(), live);
}

TEST(TJSONModel, ArrayIndexingAndRemoval)
{
    TJSON array = ints({1, 2, 3});
    EXPECT_FALSE(array.GetIndObject(-1).IsValid());
    EXPECT_FALSE(array.GetIndObject(3).IsValid());
    EXPECT_EQ(array.GetIndObject(2).GetInt(), 3);
    // With three elements, 3 is one past the end. This removal and the one at -1 leave the array
    // as it is, so removing index 0 afterwards gives [2,3].
    array.RemoveIndObject(3);
    array.RemoveIndObject(-1);
    array.RemoveIndObject(0);
    EXPECT_TRUE(array == ints({2, 3}));
    EXPECT_TRUE(array.ContainsObject(TJSON::TJSONInt(3)));
    // The search follows the equality rules, where kind counts: the integer 3 is found, the double
    // 3.0 is not.
    EXPECT_FALSE(array.ContainsObject(TJSON::TJSONDouble(3.0)));
}

TEST(TJSONModel, TypedGettersConvertBetweenKinds)
{
    struct Case {
        const char* name;
        TJSON value;
        bool asBool;
        Int64 asInt;
        double asDouble;
    };
    const Int64 smallest = std::numeric_limits<Int64>::min();
    // Doubles become integers by rounding to the nearest, halves away from zero: 2.5 gives 3 and
    // -2.5 gives -3. One beyond the range of Int64 gives the smallest Int64. A string is read
    // separately for each getter, as far as its text fits: " -3.5e1" is -3 as an integer, which
    // ends at the point, but -35.0 as a double.
    const Case cases[] = {
        {"double 2.5", TJSON::TJSONDouble(2.5), true, 3, 2.5},
        {"double -2.5", TJSON::TJSONDouble(-2.5), true, -3, -2.5},
        {"double -2.7", TJSON::TJSONDouble(-2.7), true, -3, -2.7},
        {"double 2.4", TJSON::TJSONDouble(2.4), true, 2, 2.4},
        {"double 0.0", TJSON::TJSONDouble(0.0), false, 0, 0.0},
        {"double 1e300", TJSON::TJSONDouble(1e300), true, smallest, 1e300},
        {"string 12abc", TJSON::TJSONString("12abc"), true, 12, 12.0},
        {"string abc", TJSON::TJSONString("abc"), false, 0, 0.0},
        {"string  -3.5e1", TJSON::TJSONString(" -3.5e1"), true, -3, -35.0},
        {"bool true", TJSON::TJSONBool(true), true, 1, 1.0},
        {"bool false", TJSON::TJSONBool(false), false, 0, 0.0},
        {"int -4", TJSON::TJSONInt(-4), true, -4, -4.0},
        {"null", TJSON::TJSONNull(), false, 0, 0.0},
        {"array", ints({1}), false, 0, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.value.GetBool(), c.asBool) << c.name;
        EXPECT_EQ(c.value.GetInt(), c.asInt) << c.name;
        EXPECT_EQ(c.value.GetDouble(), c.asDouble) << c.name;
        // Numbers, booleans and containers are not turned into text: a value that is not a string
        // gives "".
        EXPECT_EQ(c.value.GetString(), c.value.IsString() ? c.value.GetString() : "") << c.name;
    }
    // NaN reads as false, and as an integer it gives the same result as a double out of range.
    const TJSON nan = TJSON::TJSONDouble(std::nan(""));
    EXPECT_FALSE(nan.GetBool());
    EXPECT_EQ(nan.GetInt(), smallest);
}

TEST(TJSONModel, EqualityRules)
{
    TJSON ab;
    ab.AddInt("a", 1);
    ab.AddString("b", "x");
    TJSON ba;
    ba.AddString("b", "x");
    ba.AddInt("a", 1);
    // Copy() is needed here: with a plain assignment the handle would share the node of ab, and
    // the added member would show up in ab too.
    TJSON abExtra = ab.Copy();
    abExtra.AddBool("c", true);
    TJSON abOther = ab.Copy();
    abOther.AddString("b", "y");

    struct Case {
        const char* name;
        TJSON left;
        TJSON right;
        bool equal;
    };
    // Kind is compared as well as value, so 1 and 1.0 differ. Order counts for array elements but
    // not for object members. Strings compare over their full length, so the text after a NUL
    // matters. Null equals null, while NaN does not equal itself.
    const Case cases[] = {
        {"int and double of one value", TJSON::TJSONInt(1), TJSON::TJSONDouble(1.0), false},
        {"NaN and NaN", TJSON::TJSONDouble(std::nan("")), TJSON::TJSONDouble(std::nan("")), false},
        {"order of elements", ints({1, 2}), ints({2, 1}), false},
        {"same elements", ints({1, 2}), ints({1, 2}), true},
        {"longer array", ints({1, 2}), ints({1, 2, 3}), false},
        {"members in other insertion order", ab, ba, true},
        {"one more member", ab, abExtra, false},
        {"other member value", ab, abOther, false},
        {"string bytes", TJSON::TJSONString("a"), TJSON::TJSONString("b"), false},
        {"string with NUL", TJSON::TJSONString(std::string("a\0b", 3)), TJSON::TJSONString("a"), false},
        {"null and null", TJSON::TJSONNull(), TJSON::TJSONNull(), true},
        {"null and none", TJSON::TJSONNull(), TJSON::TJSONNone(), false},
        {"none and none", TJSON::TJSONNone(), TJSON::TJSONNone(), true},
        {"bool and int", TJSON::TJSONBool(true), TJSON::TJSONInt(1), false},
        {"empty object and empty array", TJSON(), TJSON::TJSONArray(), false},
    };
    for (const Case& c : cases) {
        // Each pair is compared both ways round, so a check that only looks for the left side's
        // members on the right would fail on "one more member".
        EXPECT_EQ(c.left == c.right, c.equal) << c.name;
        EXPECT_EQ(c.right == c.left, c.equal) << c.name;
        EXPECT_EQ(c.left != c.right, !c.equal) << c.name;
    }
}

TEST(TJSONModel, HandlesShareNodes)
{
    TJSON a;
    TJSON b;
    // The parent holds the node of b itself and not a snapshot, so the member added to b
    // afterwards is visible through a.
    a.Add("child", b);
    b.AddInt("late", 42);
    EXPECT_EQ(a.GetSubObject("child.late").GetInt(), 42);
    EXPECT_TRUE(a.GetObject("child") == b);
    EXPECT_EQ(a.GetObject("child").GetNode(), b.GetNode());

    TJSON c = a;
    c.AddInt("viaCopy", 1);
    EXPECT_TRUE(a.HasKey("viaCopy"));
    c = c;  // self-assignment keeps the node
    EXPECT_EQ(c.GetNode(), a.GetNode());
}

TEST(TJSONModel, PathQueries)
{
    TJSON root("{\"list\":[10,20,30],\"video\":{\"size\":{\"width\":640}},"
               "\"inputs\":[{},{},{\"name\":\"Mic\"}],\"s\":\"t\"}");
    struct Case {
        const char* path;
        int type;
        Int64 asInt;
    };
    // A path step ends at a dot, a blank or a bracket. "#" gives the number of elements of an
    // array, "[]" is the same as "[0]", and a closing bracket may be followed directly by the next
    // key. An index that is unclosed, not a number, past the end or too large for 32 bits finds
    // nothing, as does a step into a string.
    const Case cases[] = {
        {"list#", eJSONTypeInt, 3},
        {"list[]", eJSONTypeInt, 10},
        {"list[1]", eJSONTypeInt, 20},
        {"list[3]", eJSONTypeNone, 0},
        {"list[x]", eJSONTypeNone, 0},
        {"list[1", eJSONTypeNone, 0},
        {"list[99999999999]", eJSONTypeNone, 0},
        {"video.size.width", eJSONTypeInt, 640},
        {"video size width", eJSONTypeInt, 640},
        {"inputs[2].name", eJSONTypeString, 0},
        {"inputs[2]name", eJSONTypeString, 0},
        {"inputs[2].missing", eJSONTypeNone, 0},
        {"video#", eJSONTypeNone, 0},
        {"s[0]", eJSONTypeNone, 0},
        {"s.t", eJSONTypeNone, 0},
        {". ", eJSONTypeObject, 0},
    };
    for (const Case& c : cases) {
        const TJSON found = root.GetSubObject(c.path);
        EXPECT_EQ(found.GetType(), c.type) << c.path;
        EXPECT_EQ(found.GetInt(), c.asInt) << c.path;
    }
    // A path made only of separators names no step, so the result is the root's own node.
    EXPECT_EQ(root.GetSubObject(". ").GetNode(), root.GetNode());
    EXPECT_EQ(root.GetSubObject("inputs[2].name").GetString(), "Mic");
    EXPECT_EQ(root.GetSubObjectf("inputs[%d].%s", 2, "name").GetString(), "Mic");
}

TEST(TJSONModel, ReleasingEveryHandleFreesEveryNode)
{
    // The count is global and may include nodes from elsewhere, so the test compares with this
    // starting value and not with zero.
    const int live = TJSON::GetGlobalObjectsCount();
    {
        TJSON root;
        TJSON shared = ints({1, 2, 3});
        root.Add("a", shared);
        root.Add("b", shared);
        TJSON nested;
        nested.Add("again", shared);
        // The shared array now has three parents besides its own handle, so its nodes may be freed
        // only when the last of these lets go, and only once.
        root.Add("nested", nested);
        // The result is dropped on purpose: the temporary handle has to give back its hold on the
        // node.
        root.GetSubObject("nested.again[1]");
        TJSON copy = root.Copy();
        EXPECT_GT(TJSON::GetGlobalObjectsCount(), live);
    }
    EXPECT_EQ(TJSON::GetGlobalObjectsCount(), live);
}

TEST(TJSONModel, CopyIsEqualAndIndependent)
{
    TJSON original("{\"a\":[1,{\"b\":2.5}],\"s\":\"x\",\"n\":null}");
    // Going through text would lose this member's kind, since NaN is written as null.
    original.AddDouble("nan", std::nan(""));  // kept as a double by the copy
    TJSON copy = original.Copy();
    // Only "a" is compared, because the NaN member makes the two whole documents unequal.
    EXPECT_TRUE(copy.GetSubObject("a") == original.GetSubObject("a"));
    EXPECT_NE(copy.GetSubObject("a[1]").GetNode(), original.GetSubObject("a[1]").GetNode());
    EXPECT_TRUE(std::isnan(copy.GetObject("nan").GetDouble()));
    // The change is made two levels down, where a copy of just the top node would still share data
    // with the original.
    copy.GetSubObject("a[1]").AddInt("c", 3);
    EXPECT_FALSE(original.GetSubObject("a[1]").HasKey("c"));

    // Scalars copy as themselves.
    EXPECT_TRUE(TJSON::TJSONInt(7).Copy() == TJSON::TJSONInt(7));
    EXPECT_TRUE(TJSON::TJSONString("s").Copy() == TJSON::TJSONString("s"));
    EXPECT_TRUE(TJSON::TJSONNull().Copy().IsNull());

    // A none member is left out, as it would be through text.
    TJSON withNone;
    withNone.Add("gone", TJSON::TJSONNone());
    EXPECT_EQ(withNone.Copy().GetCount(), 0);
}

TEST(TJSONModel, KeysAreSortedByteWise)
{
    TJSON object;
    // Bytes sort as unsigned values: "B" (0x42) comes before "a" (0x61), and the key starting with
    // 0xC3 comes last, where a signed comparison would put it first. A key that is the beginning
    // of another precedes it.
    for (const char* key : {"b", "B", "a", "\xC3\xA9", "aa", ""})
        object.AddInt(key, 1);
    const std::vector<std::string> expected = {"", "B", "a", "aa", "b", "\xC3\xA9"};
    EXPECT_EQ(object.GetKeys(), expected);
}

} // namespace
