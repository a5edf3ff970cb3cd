// The engine manager's property access by object id, observers across registered units, and
// the JSON views of the unit tree (read back by Python's json).
#include "av-engine/KVCMap.h"
#include "av-engine/NVAVCommonConstants.h"
#include "av-engine/NVAVManager.h"
#include "av-engine/NVAVUnit.h"
#include "device-support/geometry/NVCGeometryTypes.h"
#include "device-support/tests/LogCapture.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdio>
#include <fstream>

namespace {

// A unit with a property of every type, the quiet names and "Common Observer".
class Probe : public NVAVUnit {
public:
    // Handing the table to the base class is what makes the Probe properties reachable by name.
    // The unit has no pins.
    explicit Probe(const std::string& name) : NVAVUnit(name, GetMyObjectProperties(), 0, 0) {}
    static KVCMap* GetMyObjectProperties();

    void SetRender(int64_t v) { render = v; }
    int64_t GetRender() const { ++renderReads; return render; }
    // Counting the calls lets a test tell a write that the manager skipped from one that stored
    // the same value again.
    void SetCount(int64_t v) { count = v; ++countSets; }
    int64_t GetCount() const { return count; }
    void SetGain(double v) { gain = v; }
    double GetGain() const { return gain; }
    void SetText(const std::string& v) { text = v; }
    std::string GetText() const { return text; }
    void SetJson(const std::string& v) { json = v; }
    std::string GetJson() const { return json; }
    void SetArea(const NVCSizeInteger& v) { area = v; }
    NVCSizeInteger GetArea() const { return area; }
    void SetFlag(bool v) { flag = v; }
    bool GetFlag() const { return flag; }

    int64_t render = 0;
    mutable int renderReads = 0;
    int64_t count = 0;
    int countSets = 0;
    double gain = 1.0;
    std::string text = "text";
    std::string json = R"({"a":1})";
    NVCSizeInteger area;
    bool flag = false;
    NVAVTriState tri = NVAVTriState::Undefined;
    NVAVData data{1, 2, 255};
};

// The static_cast is valid because this descriptor is added to Probe's table alone, so the object
// passed in is a Probe. The same holds for DataProperty.
struct TriStateProperty : KVCProperty {
    TriStateProperty() : KVCProperty("Probe Tri", NVAVPropertyType::TriState, true, true) {}
    void SetValue(NVAVObject* o, NVAVTriState v) override { static_cast<Probe*>(o)->tri = v; }
    NVAVTriState GetValue(NVAVObject* o) override { return static_cast<Probe*>(o)->tri; }
};
struct DataProperty : KVCProperty {
    DataProperty() : KVCProperty("Probe Data", NVAVPropertyType::Data, false, true) {}
    NVAVData GetData(NVAVObject* o) override { return static_cast<Probe*>(o)->data; }
};
// Has no backing field and returns an empty rectangle. It is there to show that the JSON view
// leaves a Rect property out.
struct RectProperty : KVCProperty {
    RectProperty() : KVCProperty("Probe Rect", NVAVPropertyType::Rect, false, true) {}
    NVCRectInteger GetRect(NVAVObject*) override { return {}; }
};

// Builds one table on the first call and returns the same pointer from then on. The table is never
// freed, so descriptors found in it stay valid from test to test. It starts as a copy of
// NVAVUnit's table, which is why inherited names are found too. All Probe units share these
// descriptors, so an observer left on one would still be registered when the next test runs.
KVCMap* Probe::GetMyObjectProperties()
{
    static KVCMap* const map = [] {
        auto* table = new KVCMap(*NVAVUnit::GetMyObjectProperties());
        table->Add(new KVCIntProperty<Probe>(kNVAVPropCmdRender, &Probe::SetRender, &Probe::GetRender));
        table->Add(new KVCIntProperty<Probe>("Probe Count", &Probe::SetCount, &Probe::GetCount));
        table->Add(new KVCDoubleProperty<Probe>("Probe Gain", &Probe::SetGain, &Probe::GetGain));
        table->Add(new KVCStringProperty<Probe>("Probe Text", &Probe::SetText, &Probe::GetText));
        table->Add(new KVCJsonProperty<Probe>("Probe Json", &Probe::SetJson, &Probe::GetJson));
        table->Add(new KVCSizeProperty<Probe>("Probe Area", &Probe::SetArea, &Probe::GetArea));
        // Uses the same setter and getter as "Probe Area", so a write under either name changes
        // the one area field. The difference is that writes under this name are not logged.
        table->Add(new KVCSizeProperty<Probe>(kNVAVPropVideoRendererWindowSize, &Probe::SetArea, &Probe::GetArea));
        table->Add(new KVCBoolProperty<Probe>("Probe Flag", &Probe::SetFlag, &Probe::GetFlag));
        table->Add(new TriStateProperty);
        table->Add(new DataProperty);
        table->Add(new RectProperty);
        table->Add(new KVOProperty(kNVAVPropCommonObserver));
        return table;
    }();
    return map;
}

// Ignores which unit and value changed and just counts the notifications.
struct Watcher : KVObserver {
    void UpdateObserver(NVAVObjectID, NVAVPropertyKVPair, KVCProperty*) override { ++calls; }
    int calls = 0;
};

// Builds an expected log text. With "%-32s: %s -> %s" the values Probe, Probe Count and 5 give
// "Probe" padded with spaces to 32 characters, followed by ": Probe Count -> 5". The format must
// take exactly three strings, and a result longer than 255 characters is cut.
std::string Line(const char* format, const std::string& unit, const std::string& name, const std::string& value)
{
    char text[256];
    std::snprintf(text, sizeof text, format, unit.c_str(), name.c_str(), value.c_str());
    return text;
}

// Gives each test a new manager with one registered Probe. The manager is a single shared
// instance, so it is destroyed before use as well as afterwards. Log capture is set up before it
// and torn down after it, so its destruction still runs under capture.
class ManagerPropertiesTest : public LogCapture {
protected:
    void SetUp() override
    {
        LogCapture::SetUp();
        NVAVManager::DestroyNVAVManagerInstance();
        manager = NVAVManager::GetNVAVManager();
        probe = std::make_shared<Probe>("Probe");
        // Without registration the manager would not know the id, and the property calls would do
        // nothing or return their fallbacks.
        manager->AddFilter(probe);
        id = probe->GetObjectID();
    }
    void TearDown() override
    {
        NVAVManager::DestroyNVAVManagerInstance();
        LogCapture::TearDown();
    }
    NVAVManager* manager = nullptr;
    std::shared_ptr<Probe> probe;
    NVAVObjectID id;
};

}  // namespace

// Goes through the typed setters and checks both the effect on the unit and the log. An ordinary
// change gives one line with the unit's name, the property and the new value. Writing the current
// value gives no line and does not even reach the unit's setter, which countSets shows.
TEST_F(ManagerPropertiesTest, WritesLogEachChangeOnceExceptTheQuietNames)
{
    manager->SetIntProperty(id, "Probe Count", 5);
    EXPECT_EQ(count(Line("%-32s: %s -> %s", "Probe", "Probe Count", "5"), eDbgPrintLevelInfo), 1);
    manager->SetIntProperty(id, "Probe Count", 5);  // the current value: no line, no change
    EXPECT_EQ(count("Probe Count ->", eDbgPrintLevelInfo), 1);
    EXPECT_EQ(probe->countSets, 1);
    EXPECT_EQ(manager->GetIntProperty(id, "Probe Count"), 5);

    // A quiet name still delivers its value to the unit; just the log line is left out.
    manager->SetIntProperty(id, kNVAVPropCmdRender, 3);
    EXPECT_EQ(probe->render, 3);
    EXPECT_EQ(count("(Cmd) Render", eDbgPrintLevelInfo), 0);
    manager->SetSizeProperty(id, kNVAVPropVideoRendererWindowSize, {640, 360});
    EXPECT_EQ(count("Video Renderer Window Size", eDbgPrintLevelInfo), 0);
    // The shared area field holds 640x360 from the write above, so this counts as a change and is
    // logged.
    manager->SetSizeProperty(id, "Probe Area", {1280, 720});
    EXPECT_TRUE(has(Line("%-32s: %s -> %s", "Probe", "Probe Area", "1280x720"), eDbgPrintLevelInfo));
    EXPECT_EQ(manager->GetSizeProperty(id, "Probe Area").width, 1280);
    // Written as a property this name is quiet, but executing it as a command logs a line, and
    // that line starts with the object id instead of the unit's name.
    manager->SetBoolProperty(id, kNVAVPropCmdDumpPinStatistics, true);
    EXPECT_EQ(count(std::string(kNVAVPropCmdDumpPinStatistics) + " ->", eDbgPrintLevelInfo), 0);
    manager->ExecuteCommandProperty(id, kNVAVPropCmdDumpPinStatistics);
    EXPECT_TRUE(has(id + ": Execute (Cmd) Dump Pin Statistics ", eDbgPrintLevelInfo));

    // NaN compares unequal to itself, so the second write counts as a change again and both are
    // logged.
    manager->SetDoubleProperty(id, "Probe Gain", NAN);
    manager->SetDoubleProperty(id, "Probe Gain", NAN);
    EXPECT_EQ(count(Line("%-32s: %s -> %s", "Probe", "Probe Gain", "nan"), eDbgPrintLevelInfo), 2);
    // Doubles are logged with six decimals, so 0.5 appears as 0.500000.
    manager->SetDoubleProperty(id, "Probe Gain", 0.5);
    EXPECT_TRUE(has(Line("%-32s: %s -> %s", "Probe", "Probe Gain", "0.500000"), eDbgPrintLevelInfo));
    manager->SetStringProperty(id, "Probe Text", "new text");
    EXPECT_TRUE(has(Line("%-32s: %s -> %s", "Probe", "Probe Text", "new text"), eDbgPrintLevelInfo));
    manager->SetBoolProperty(id, "Probe Flag", true);
    EXPECT_TRUE(has(Line("%-32s: %s -> %s", "Probe", "Probe Flag", "true"), eDbgPrintLevelInfo));
    manager->SetTriStateProperty(id, "Probe Tri", NVAVTriState::True);
    EXPECT_TRUE(has(Line("%-32s: %s -> %s", "Probe", "Probe Tri", "True"), eDbgPrintLevelInfo));
    EXPECT_EQ(manager->GetTriStateProperty(id, "Probe Tri"), NVAVTriState::True);
    // The JSON text is stored and read back unchanged, and the write leaves no log line.
    manager->SetJsonProperty(id, "Probe Json", R"({"b":2})");
    EXPECT_EQ(manager->GetJsonProperty(id, "Probe Json"), R"({"b":2})");
    EXPECT_EQ(count("Probe Json", eDbgPrintLevelInfo), 0);
    EXPECT_FALSE(manager->IsReadOnlyProperty(id, "Probe Count"));
    EXPECT_TRUE(manager->IsReadOnlyProperty(id, kNVAVPropObjectID));
    EXPECT_TRUE(manager->HasProperty(id, "Probe Data"));

    // An identifier no unit has: writes do nothing, reads give the fallbacks, a command still logs.
    const std::string unknown = "no such unit";
    manager->SetIntProperty(unknown, "Probe Count", 9);
    // Still the 5 written at the start of the test, so the 9 went nowhere.
    EXPECT_EQ(probe->count, 5);
    EXPECT_EQ(manager->GetIntProperty(unknown, "Probe Count"), 0);
    EXPECT_EQ(manager->GetDoubleProperty(unknown, "Probe Gain"), 0.0);
    EXPECT_EQ(manager->GetStringProperty(unknown, "Probe Text"), "");
    EXPECT_EQ(manager->GetJsonProperty(unknown, "Probe Json"), "");
    EXPECT_EQ(manager->GetSizeProperty(unknown, "Probe Area").width, 0);
    EXPECT_FALSE(manager->GetBoolProperty(unknown, "Probe Flag"));
    EXPECT_EQ(manager->GetTriStateProperty(unknown, "Probe Tri"), NVAVTriState::Undefined);
    EXPECT_FALSE(manager->HasProperty(unknown, "Probe Count"));
    // False does not mean writable here: the same property is read-only on the registered unit
    // above.
    EXPECT_FALSE(manager->IsReadOnlyProperty(unknown, kNVAVPropObjectID));
    EXPECT_TRUE(manager->GetObjectProperties(unknown).empty());
    manager->ExecuteCommandProperty(unknown, "(Cmd) Anything");
    EXPECT_TRUE(has("no such unit: Execute (Cmd) Anything ", eDbgPrintLevelInfo));
}

TEST_F(ManagerPropertiesTest, ThePropertyListHoldsInheritedNamesInByteOrder)
{
    const auto properties = manager->GetObjectProperties(id);
    ASSERT_EQ(properties.size(), Probe::GetMyObjectProperties()->size());
    // A strict "less than" between neighbours proves the order and also that no name is listed
    // twice.
    for (size_t i = 1; i < properties.size(); ++i)
        EXPECT_LT(properties[i - 1].name, properties[i].name);
    // "(" sorts before letters in byte order, so the command names come first, and "(Cmd) Dump Pin
    // Statistics" comes before "(Cmd) Render".
    EXPECT_EQ(properties.front().name, kNVAVPropCmdDumpPinStatistics);
    // The name must be in the list, because the iterator is dereferenced directly.
    const auto find = [&](const std::string& name) {
        return *std::find_if(properties.begin(), properties.end(), [&](const auto& p) { return p.name == name; });
    };
    EXPECT_TRUE(find(kNVAVPropObjectID).readOnly);
    EXPECT_EQ(find(kNVAVPropFriendlyName).type, NVAVPropertyType::String);
    EXPECT_EQ(find(kNVAVPropCommonObserver).type, NVAVPropertyType::Observer);
    EXPECT_EQ(find("Probe Data").type, NVAVPropertyType::Data);
}

TEST_F(ManagerPropertiesTest, ObserversRegisterOnceOnTheClassDescriptorAndLeaveNothingBehind)
{
    auto second = std::make_shared<Probe>("Second");
    manager->AddFilter(second);  // shares Probe's descriptors
    KVCProperty* countProperty = Probe::GetMyObjectProperties()->Find("Probe Count");
    KVCProperty* common = Probe::GetMyObjectProperties()->Find(kNVAVPropCommonObserver);
    auto watcher = std::make_shared<Watcher>();
    // Both units resolve the name to the same descriptor, so the observer is registered once, not
    // once for each unit.
    manager->AddObserver(watcher, "Probe Count");
    EXPECT_EQ(countProperty->GetObserverCount(), 1u);
    // The write goes to the second unit, and the watcher hears of it through the shared
    // descriptor.
    manager->SetIntProperty(second->GetObjectID(), "Probe Count", 7);
    EXPECT_EQ(watcher->calls, 1);
    manager->RemoveObserver(watcher, "Probe Count");
    EXPECT_EQ(countProperty->GetObserverCount(), 0u);

    // Registered by plain pointer, so this stack object has to be removed before the test returns.
    // Adding it twice counts once, and a single removal therefore brings the count back to 0.
    Watcher raw;
    manager->AddRawObserver(&raw, "Probe Count");
    manager->AddRawObserver(&raw, "Probe Count");
    EXPECT_EQ(countProperty->GetObserverCount(), 1u);
    manager->RemoveRawObserver(&raw, "Probe Count");
    EXPECT_EQ(countProperty->GetObserverCount(), 0u);

    manager->AddObserver(watcher, "");  // the empty name stands for "Common Observer"
    EXPECT_EQ(common->GetObserverCount(), 1u);
    // "Probe Count" has no observer of its own any more, so this call arrives through the common
    // one and takes the total from 1 to 2.
    manager->SetIntProperty(id, "Probe Count", 8);
    EXPECT_EQ(watcher->calls, 2);
    const auto document = manager->GetUnitPropertiesAsJson(manager->GetUnitDescriptor(id));
    // In the JSON view an observer property shows its number of observers.
    EXPECT_EQ(document[kNVAVPropCommonObserver], 1);
    manager->RemoveObserver(watcher, "");
    EXPECT_EQ(common->GetObserverCount(), 0u);
}

TEST_F(ManagerPropertiesTest, JsonViewsOfTheUnitTreeReadByPython)
{
    auto child = std::make_shared<Probe>("Child");
    auto grandchild = std::make_shared<Probe>("Grandchild");
    // The owners form the chain Probe, Child, Grandchild, which the JSON views must nest in the
    // same way.
    child->SetOwner(probe);
    grandchild->SetOwner(child);
    manager->AddFilter(child);
    manager->AddFilter(grandchild);
    probe->tri = NVAVTriState::Undefined;

    const nlohmann::json names = manager->GetUnitNameIDAsJson(id);
    const nlohmann::json properties = manager->GetUnitPropertyiesAsJson(id);
    const TestOutputFolder folder("tessaro-manager-properties-test");
    {
        // Each stream is a temporary that is closed at the end of its statement, so both files are
        // complete before Python opens them.
        std::ofstream(folder.file("unit-names.json")) << names.dump();
        std::ofstream(folder.file("unit-properties.json")) << properties.dump();
    }
    // The program stands in single quotes for the shell, so the Python text may use double quotes
    // but no single ones. Errors from Python are sent into the compared output by 2>&1, so a
    // failed script shows up in the mismatch.
    const std::string script = R"(/usr/bin/python3 -c '
import json, sys
n = json.load(open(sys.argv[1]))
p = json.load(open(sys.argv[2]))
leaf = n["ChildUnits"][0]["ChildUnits"][0]
print(sorted(n.keys()), n["Unit Name"], n["ChildUnits"][0]["Unit Name"], sorted(leaf.keys()), leaf["Unit Name"])
print(p["Unit Parent"] == "", p["Probe Tri"], "Probe Rect" in p, p["Probe Data"], type(p["Probe Json"]).__name__, json.loads(p["Probe Json"]))
print(p["ChildUnits"][0]["Unit Parent"], "ChildUnits" in p["ChildUnits"][0]["ChildUnits"][0], p["Probe Area"], p["Probe Flag"], p["Common Observer"])
' )" + folder.file("unit-names.json") + " " + folder.file("unit-properties.json") + " 2>&1";
    std::string output;
    // If popen fails, output stays empty and the comparison fails. Long lines arrive in pieces of
    // at most 511 characters and are joined here.
    if (FILE* pipe = popen(script.c_str(), "r")) {
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, pipe))
            output += buffer;
        pclose(pipe);
    }
    // A unit without children has no "ChildUnits" key at all. Parents are given by name, and an
    // ownerless unit has an empty one. The JSON property stays a string that must be parsed a
    // second time. The final 0 also depends on other tests having removed their common observers,
    // since the descriptor outlives them.
    EXPECT_EQ(output,
              "['ChildUnits', 'Unit ID', 'Unit Name'] Probe Child ['Unit ID', 'Unit Name'] Grandchild\n"
              "True Undefined False [1, 2, 255] str {'a': 1}\n"
              "Probe False " + NVCSizeInteger{}.toString() + " False 0\n");

    // No preview pipeline: null. An unknown id: only "Unit Parent". The empty id: the ownerless
    // units under an empty root.
    EXPECT_TRUE(manager->GetPreviewPipelineNameIDAsJson().is_null());
    EXPECT_TRUE(manager->GetPreviewPipelinePropertiesAsJson().is_null());
    EXPECT_EQ(manager->GetUnitPropertyiesAsJson("unknown").dump(), R"({"Unit Parent":""})");
    const nlohmann::json root = manager->GetUnitNameIDAsJson("");
    EXPECT_EQ(root["Unit Name"], "");
    EXPECT_EQ(root["Unit ID"], "");
    // Child and Grandchild have owners, so Probe is the one unit directly below the root.
    ASSERT_EQ(root["ChildUnits"].size(), 1u);
    EXPECT_EQ(root["ChildUnits"][0]["Unit ID"], id);
}
