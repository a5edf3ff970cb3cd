/*
 * Checks the named properties of NVAVObject: typed set and get, observer notification, access by
 * key/value pair and the text dump. Small classes declare static property tables, and a recording
 * observer keeps each notification so that tests can count and inspect them. A table is built once
 * and outlives the single tests, and observers are registered on its descriptors, not on one
 * object. A registration that holds a plain pointer must therefore be removed before its recorder
 * is destroyed. The dump tests read the generated text directly or catch the log lines through a
 * callback.
 */
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVObject.h"
#include "device-support/tests/LogCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A class with one property of each templated kind, a read-only one and "Common Observer".
class Gadget : public NVAVObject {
public:
    explicit Gadget(const std::string& name = "gadget") : NVAVObject(name, GetMyObjectProperties()) {}

    // Builds the table on the first call and returns the same pointer from then on, so tests can
    // compare descriptor addresses. The base table is copied first, which brings in inherited
    // names such as "Friendly Name".
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVObject::GetMyObjectProperties());
            table->Add(new KVCIntProperty<Gadget>("Count", &Gadget::SetCount, &Gadget::GetCount));
            // Shares its getter with "Count" but has no setter, so a set can notify observers
            // without storing anything.
            table->Add(new KVCIntProperty<Gadget>("Signal", nullptr, &Gadget::GetCount));
            table->Add(new KVCDoubleProperty<Gadget>("Gain", &Gadget::SetGain, &Gadget::GetGain));
            table->Add(new KVCBoolProperty<Gadget>("Enabled", &Gadget::SetEnabled, &Gadget::GetEnabled));
            table->Add(new KVCBoolProperty<Gadget>("(Cmd) Reset", &Gadget::SetReset, nullptr));
            table->Add(new KVCJsonProperty<Gadget>("Config", &Gadget::SetConfig, &Gadget::GetConfig));
            table->Add(new KVCSizeProperty<Gadget>("Area", &Gadget::SetArea, &Gadget::GetArea));
            // Observers added under the empty key are registered on this entry; a table without it
            // gives them no place.
            table->Add(new KVOProperty(kNVAVPropCommonObserver));
            return table;
        }();
        return map;
    }

    // The counter goes up even for an equal value, so a test can tell a skipped set from a
    // repeated one.
    void SetCount(int64_t v) { count = v; ++setterCalls; }
    int64_t GetCount() const { return count; }
    void SetGain(double v) { gain = v; ++setterCalls; }
    double GetGain() const { return gain; }
    void SetEnabled(bool v) { enabled = v; ++setterCalls; }
    bool GetEnabled() const { return enabled; }
    void SetReset(bool) { ++resets; }
    void SetConfig(const std::string& v) { config = v; }
    std::string GetConfig() const { return config; }
    void SetArea(const NVCSizeInteger& v) { area = v; }
    NVCSizeInteger GetArea() const { return area; }

    int64_t count = 0;
    double gain = 1.0;
    bool enabled = false;
    std::string config = "{}";
    NVCSizeInteger area;
    int setterCalls = 0;
    int resets = 0;
};

// Shares Gadget's descriptors and adds none of its own.
class SubGadget : public Gadget {
public:
    SubGadget() : Gadget("sub") {}
};

struct Call {
    NVAVObjectID id;
    NVAVPropertyKVPair pair;
    KVCProperty* property;
};

class Recorder : public KVObserver {
public:
    void UpdateObserver(NVAVObjectID id, NVAVPropertyKVPair pair, KVCProperty* property) override
    {
        calls.push_back({id, pair, property});
    }
    std::vector<Call> calls;
};

class NVAVObjectTest : public LogCapture {
protected:
    void TearDown() override
    {
        // The descriptors are static while item points into this fixture, so a registration left
        // behind would reach a destroyed recorder in a later test. All keys are tried whether or
        // not the test used them; the empty one stands for the common observer.
        for (const char* key : {"Count", "Signal", "Gain", "Enabled", "Config", "Object ID", "Friendly Name", ""})
            gadget.RemoveObserver(item, key);
        LogCapture::TearDown();
    }
    Gadget gadget;
    Recorder recorder;
    KVOItem item{&recorder, nullptr, {}};
};

// "Count" goes through three sets: 0 to 7 stores and notifies, 7 again does neither, and a forced
// 7 does both once more, so setterCalls and the recorded calls both end at 2.
TEST_F(NVAVObjectTest, TypedSetAndGetByName)
{
    gadget.AddObserver(item, "Count");
    gadget.SetIntProperty("Count", 7);
    EXPECT_EQ(gadget.GetIntProperty("Count"), 7);
    gadget.SetIntProperty("Count", 7);  // unchanged: neither setter nor observers
    EXPECT_EQ(gadget.setterCalls, 1);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, gadget.GetObjectID());
    EXPECT_EQ(recorder.calls[0].pair.key, "Count");
    EXPECT_EQ(recorder.calls[0].pair.type, NVAVPropertyType::Integer);
    EXPECT_EQ(recorder.calls[0].pair.intValue, 7);
    EXPECT_EQ(recorder.calls[0].property, nullptr);  // plain registrations get no descriptor

    gadget.SetIntProperty("Count", 7, true);  // forced: set and notified although equal
    EXPECT_EQ(gadget.setterCalls, 2);
    EXPECT_EQ(recorder.calls.size(), 2u);

    gadget.SetBoolProperty("Enabled", true);
    gadget.SetJsonProperty("Config", "{\"a\":1}");
    gadget.SetSizeProperty("Area", {1920, 1080});
    EXPECT_TRUE(gadget.GetBoolProperty("Enabled"));
    EXPECT_EQ(gadget.GetJsonProperty("Config"), "{\"a\":1}");
    EXPECT_EQ(gadget.GetSizeProperty("Area").width, 1920);
    gadget.SetFriendlyName("renamed");
    EXPECT_EQ(gadget.GetStringProperty("Friendly Name"), "renamed");
    EXPECT_EQ(gadget.GetStringProperty(kNVAVPropObjectID), gadget.GetObjectID());
    EXPECT_EQ(gadget.GetObjectID().size(), 36u);
    EXPECT_NE(Gadget().GetObjectID(), gadget.GetObjectID());

    gadget.ExecuteCommandProperty("(Cmd) Reset");
    gadget.ExecuteCommandProperty("(Cmd) Reset");  // write-only: reads false, forced anyway
    EXPECT_EQ(gadget.resets, 2);
    EXPECT_FALSE(gadget.GetBoolProperty("(Cmd) Reset"));
}

// NaN compares unequal even to itself, so setting NaN over NaN passes the check for a change
// without being forced. The two NaN sets give two calls, the first 0.5 gives the third, and the
// second 0.5 equals the stored value and adds none.
TEST_F(NVAVObjectTest, NaNToNaNIsAChange)
{
    gadget.AddObserver(item, "Gain");
    gadget.SetDoubleProperty("Gain", std::nan(""));
    gadget.SetDoubleProperty("Gain", std::nan(""));
    EXPECT_EQ(recorder.calls.size(), 2u);
    gadget.SetDoubleProperty("Gain", 0.5);
    gadget.SetDoubleProperty("Gain", 0.5);
    EXPECT_EQ(recorder.calls.size(), 3u);
    EXPECT_EQ(gadget.GetDoubleProperty("Gain"), 0.5);
}

TEST_F(NVAVObjectTest, ReadOnlyPropertiesNeverChangeButStillNotify)
{
    const NVAVObjectID id = gadget.GetObjectID();
    gadget.AddObserver(item, "Object ID");
    EXPECT_TRUE(gadget.IsReadOnlyProperty("Object ID"));
    EXPECT_FALSE(gadget.IsReadOnlyProperty("Friendly Name"));
    gadget.SetStringProperty("Object ID", id);  // equal, not forced: nothing
    EXPECT_TRUE(recorder.calls.empty());
    gadget.SetStringProperty("Object ID", "other");
    EXPECT_EQ(gadget.GetObjectID(), id);
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].pair.stringValue, "other");  // the requested value

    // The device observers' change signal: a forced set of a read-only Integer.
    gadget.AddObserver(item, "Signal");
    // Written straight to the field, so the 3 requested next equals what GetCount returns. Only
    // the force flag makes that set notify, and setterCalls stays 0.
    gadget.count = 3;
    gadget.SetIntProperty("Signal", 3, true);
    EXPECT_EQ(gadget.setterCalls, 0);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].pair.intValue, 3);
}

TEST_F(NVAVObjectTest, WrongTypeOrUnknownNameChangesNothing)
{
    gadget.AddObserver(item, "Gain");
    gadget.SetIntProperty("Gain", 5);  // exists as a Double
    EXPECT_EQ(gadget.gain, 1.0);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(gadget.GetIntProperty("Missing"), 0);
    EXPECT_TRUE(has("No property handler for 'Missing' in <gadget>", eDbgPrintLevelWarning));
    lines.clear();
    EXPECT_EQ(gadget.GetTriStateProperty("Missing"), NVAVTriState::Undefined);
    EXPECT_FALSE(gadget.GetBoolProperty("Missing"));
    EXPECT_TRUE(lines.empty());  // Bool and TriState fall back silently
    EXPECT_FALSE(gadget.HasProperty("Missing"));
    // An unknown name also counts as read-only, so this answer alone does not show that a property
    // exists; HasProperty does.
    EXPECT_TRUE(gadget.IsReadOnlyProperty("Missing"));
}

TEST_F(NVAVObjectTest, CommonObserverHearsEveryPropertyWithTheChangedDescriptor)
{
    auto shared = std::make_shared<Recorder>();
    KVOItem weak{nullptr, nullptr, shared};
    gadget.AddObserver(weak, "");
    gadget.SetIntProperty("Count", 1);
    gadget.SetBoolProperty("Enabled", true);
    ASSERT_EQ(shared->calls.size(), 2u);
    EXPECT_EQ(shared->calls[0].property, Gadget::GetMyObjectProperties()->Find("Count"));
    EXPECT_EQ(shared->calls[1].pair.key, "Enabled");
    EXPECT_TRUE(gadget.HasObserver(kNVAVPropCommonObserver));
    // Adding and removing turn the empty key into the "Common Observer" entry, but HasObserver
    // does not, so it has to be asked with the full name.
    EXPECT_FALSE(gadget.HasObserver(""));
    gadget.RemoveObserver(weak, "");
    EXPECT_FALSE(gadget.HasObserver(kNVAVPropCommonObserver));

    // A class without "Common Observer": the empty key registers nowhere.
    NVAVObject plain("plain", NVAVObject::GetMyObjectProperties());
    plain.AddObserver(item, "");
    plain.SetFriendlyName("x");
    plain.SetStringProperty("Friendly Name", "y");
    EXPECT_TRUE(recorder.calls.empty());

    // A registration whose observer has gone is skipped.
    auto gone = std::make_shared<Recorder>();
    gadget.AddObserver({nullptr, nullptr, gone}, "Count");
    gone.reset();
    // "Count" goes from 1 to 2, a real change, so the expired registration is really put to use.
    // The common observer was removed earlier and stays at 2 calls.
    gadget.SetIntProperty("Count", 2);
    EXPECT_EQ(shared->calls.size(), 2u);
}

TEST_F(NVAVObjectTest, DescriptorsAreSharedByTheClassAndItsSubclasses)
{
    SubGadget other;
    // Registered through gadget, yet it hears the change made on other, because both objects use
    // one descriptor. The ID in the call is what tells the objects apart; their values stay
    // separate.
    gadget.AddObserver(item, "Friendly Name");
    gadget.AddObserver(item, "Friendly Name");  // the same plain pointer registers once
    other.SetStringProperty("Friendly Name", "renamed");
    ASSERT_EQ(recorder.calls.size(), 1u);
    EXPECT_EQ(recorder.calls[0].id, other.GetObjectID());
    EXPECT_EQ(other.GetFriendlyName(), "renamed");
    EXPECT_EQ(gadget.GetFriendlyName(), "gadget");
    gadget.RemoveObserver(item, "Friendly Name");
    other.SetStringProperty("Friendly Name", "again");
    EXPECT_EQ(recorder.calls.size(), 1u);
}

// The device observers' form: an int getter that is not const, read-only, used as a signal.
class Announcer : public NVAVObject {
public:
    Announcer() : NVAVObject("announcer", GetMyObjectProperties()) {}
    static KVCMap* GetMyObjectProperties()
    {
        static KVCMap* const map = [] {
            auto* table = new KVCMap(*NVAVObject::GetMyObjectProperties());
            table->Add(new KVCIntProperty<Announcer, int>("Change", nullptr, &Announcer::Change));
            return table;
        }();
        return map;
    }
    int Change() { return 0; }
};

TEST_F(NVAVObjectTest, ForcedSetOfAReadOnlyIntIsAChangeSignal)
{
    Announcer announcer;
    announcer.AddObserver(item, "Change");
    announcer.SetIntProperty("Change", 4, true);
    announcer.SetIntProperty("Change", 4, true);
    ASSERT_EQ(recorder.calls.size(), 2u);
    EXPECT_EQ(recorder.calls[1].pair.intValue, 4);
    EXPECT_EQ(announcer.GetIntProperty("Change"), 0);
    // TearDown works on Gadget's table only. This registration sits in Announcer's table, so the
    // test has to remove it before recorder is destroyed.
    announcer.RemoveObserver(item, "Change");
}

TEST_F(NVAVObjectTest, PropertiesByPairForHosts)
{
    auto object = std::make_shared<Gadget>();
    NVAVPropertyKVPair pair;
    pair.type = NVAVPropertyType::Integer;
    pair.key = "Count";
    pair.intValue = 11;
    EXPECT_EQ(NVAVObject::SetPropertyOnObject(object, pair), NVAVResult::Ok);
    EXPECT_EQ(object->count, 11);
    pair.intValue = 0;
    EXPECT_EQ(NVAVObject::GetPropertyFromObject(object, pair), NVAVResult::Ok);
    EXPECT_EQ(pair.intValue, 11);
    EXPECT_EQ(NVAVObject::GetPropertyFromObject(nullptr, pair), NVAVResult::ErrNotFound);
    pair.type = NVAVPropertyType::Data;
    EXPECT_EQ(NVAVObject::SetPropertyOnObject(object, pair), NVAVResult::ErrNotImplemented);
}

TEST(KVCMapDump, ContentLinesAreSortedAndFramed)
{
    auto gadget = std::make_shared<Gadget>("g");
    gadget->count = 42;
    const std::string text = Gadget::GetMyObjectProperties()->GetContentString(gadget, ">");
    const std::string rule(60, '-');
    // The 61 characters are the one-character prefix and 60 dashes. The text ends with the same
    // rule and no newline after it.
    EXPECT_EQ(text.substr(0, 61), ">" + rule);
    EXPECT_NE(text.find(">>    Count                               Integer   42\n"), std::string::npos) << text;
    EXPECT_NE(text.find(">>    Area                                Size      0x0\n"), std::string::npos);
    // Zero items holds only if earlier tests in the process removed their common observers, since
    // they share this table.
    EXPECT_NE(text.find("Common Observer                     Observer  0 item(s)"), std::string::npos);
    EXPECT_LT(text.find("Area"), text.find("Count"));
    EXPECT_EQ(text.substr(text.size() - 61), ">" + rule);
    const std::string noValues = Gadget::GetMyObjectProperties()->GetContentString(nullptr, "");
    EXPECT_NE(noValues.find("    Count                               Integer   \n"), std::string::npos);
}

// Log lines of the "KVC" module, collected from the dump's own thread.
struct DumpCapture {
    // A lambda without captures converts to a plain function pointer, so it reaches this object
    // through the context argument. It keeps only dump messages and drops other log lines.
    DumpCapture()
    {
        dbgsetcallback(
            [](void* context, int, const char* line, int length) {
                auto* self = static_cast<DumpCapture*>(context);
                std::string text(line, size_t(length));
                if (text.find("has these properties") == std::string::npos)
                    return;
                std::lock_guard<std::mutex> lock(self->mutex);
                self->lines.push_back(std::move(text));
                self->changed.notify_all();
            },
            this);
        dbgcommand("callback");
    }
    // Unhooks the callback before the members are destroyed, because it writes to them through the
    // context pointer.
    ~DumpCapture()
    {
        dbgcommand("nocallback");
        dbgsetcallback(nullptr, nullptr);
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> lines;
};

TEST(KVCMapDump, LongDumpGoesOutInNumberedPartsWithoutLosingALine)
{
    // 100 lines of equal length, over 2,048 bytes in all.
    std::string text;
    // Each line has 31 bytes with its newline and just fits the 32-byte buffer with the
    // terminating zero, so 100 lines make 3,100 bytes.
    for (int i = 0; i < 100; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %03d .....................\n", i);
        text += line;
    }
    DumpCapture capture;
    KVCMap::LogContent("Title", text, eDbgPrintLevelInfo);
    ASSERT_EQ(capture.lines.size(), 2u);
    EXPECT_NE(capture.lines[0].find("Title has these properties (part 1)"), std::string::npos);
    EXPECT_NE(capture.lines[1].find("Title has these properties (part 2)"), std::string::npos);
    const std::string all = capture.lines[0] + capture.lines[1];
    // Pads the number by hand: 7 becomes "007" and 42 becomes "042". A line cut inside the
    // searched text would not be found, as the second heading would interrupt it.
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(all.find("line " + std::string(i < 10 ? "00" : "0") + std::to_string(i) + " ..."),
                  std::string::npos)
            << i;
    // The first part holds as many whole lines as fit in 2,047 bytes.
    const size_t perPart = 2047 / (text.size() / 100);
    char last[16], next[16];
    std::snprintf(last, sizeof last, "line %03zu", perPart - 1);
    std::snprintf(next, sizeof next, "line %03zu", perPart);
    EXPECT_NE(capture.lines[0].find(last), std::string::npos);
    EXPECT_EQ(capture.lines[0].find(next), std::string::npos);

    capture.lines.clear();
    // Exactly 2,048 bytes still go out undivided and without a part number, one byte more than a
    // part of a split dump may hold.
    KVCMap::LogContent("Short", text.substr(0, 2048), eDbgPrintLevelInfo);
    ASSERT_EQ(capture.lines.size(), 1u);
    EXPECT_NE(capture.lines[0].find("Short has these properties \n"), std::string::npos);
}

TEST(KVCMapDump, DumpPropertiesLogsFromItsOwnThread)
{
    DumpCapture capture;
    auto gadget = std::make_shared<Gadget>("dumped");
    gadget->DumpProperties("Gadget", true);
    std::unique_lock<std::mutex> lock(capture.mutex);
    // The predicate is tested before the first wait, so a dump logged before the lock was taken is
    // not missed. The lock also covers the read of lines below.
    ASSERT_TRUE(capture.changed.wait_for(lock, std::chrono::seconds(10), [&] { return !capture.lines.empty(); }));
    EXPECT_NE(capture.lines[0].find("Friendly Name                       String    dumped"), std::string::npos);

    // An object on the stack has no shared_ptr owner, so shared ownership cannot be obtained for
    // the dump's thread and the call throws.
    NVAVObject unowned("unowned", NVAVObject::GetMyObjectProperties());
    EXPECT_THROW(unowned.DumpProperties("x", true), std::bad_weak_ptr);
}

}  // namespace
