// The control-surface profile: action, settings and page JSON, the page-folder names and the
// page tables of the four layouts. The written bundle is judged by profile_bundle_test.py.
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "control-surface/NVTSPadlumeAction.h"
#include "control-surface/NVTSPadlumeActionSettings.h"
#include "control-surface/NVTSPadlumePage.h"
#include "control-surface/NVTSPadlumeProfileBuilder.h"
#include "mixer-config/model/NVTSEngineConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Json = nlohmann::json;

const char kLocal[] = "com.norvane.mix.local";
const char kStream[] = "com.norvane.mix.stream";
const char kAll[] = "com.norvane.mix.all";

// Builds a configuration holding groups with ids In0, In1 and so on, each inserted at its own
// index, so a test can tell from an id which position a key came from. With 0 inputs nothing is
// inserted.
std::shared_ptr<NVTSEngineConfigurationManager> Manager(int inputs)
{
    auto manager = std::make_shared<NVTSEngineConfigurationManager>(nullptr);
    auto configuration = manager->GetActiveConfiguration();
    for (int i = 0; i < inputs; ++i) {
        const std::string id = "In" + std::to_string(i);
        configuration->insertInput(std::make_shared<NVTSInputConfigurationGroup>(id, "Input " + std::to_string(i)), i);
    }
    return manager;
}

// Returns the keypad's actions by position. A page with no keys has no "Actions" entry at all, so
// value() supplies an empty object; operator[] on a const Json must not be used for a missing key.
Json Keys(const NVTSPadlumePage& page)
{
    const Json json = page.ToJSON();
    return json["Controllers"][0].value("Actions", Json::object());
}

// The second controller exists only once a dial has been set, hence the size check before
// indexing. A page without dials gives an empty object, like Keys.
Json Dials(const NVTSPadlumePage& page)
{
    const Json json = page.ToJSON();
    return json["Controllers"].size() > 1 ? json["Controllers"][1].value("Actions", Json::object()) : Json::object();
}

// Position names are "column,row", so "4,2" is the fifth column, third row. A set makes the
// comparison independent of placement order and also catches surplus keys.
std::set<std::string> Positions(const Json& actions)
{
    std::set<std::string> names;
    for (const auto& [name, action] : actions.items())
        names.insert(name);
    return names;
}

// "UUID", then PageIndex / identifier+mix, for comparing a key with a table row.
std::string Describe(const Json& action)
{
    // Example: an output step key gives "<UUID> - <mixer> t2 s3 v-5", where "-" stands for a
    // missing identifier, t is actionType, s is actionStyle and v is volValue.
    std::string text = action["UUID"].get<std::string>();
    const Json& settings = action["Settings"];
    if (settings.is_object() && settings.contains("PageIndex"))
        text += " page " + std::to_string(settings["PageIndex"].get<unsigned>());
    if (settings.is_object() && settings.contains("mixerID")) {
        text += " " + settings.value("identifier", std::string("-")) + " " + settings["mixerID"].get<std::string>();
        text += " t" + std::to_string(settings["actionType"].get<int>()) + " s" +
                std::to_string(settings["actionStyle"].get<int>());
        // volValue is optional, and its absence shows in the text: an output volume key ends in
        // "t0 s1", an input one in "t0 s1 v0".
        if (settings.contains("volValue"))
            text += " v" + std::to_string(settings["volValue"].get<int>());
    }
    // An image is appended only when it is not empty, so an expected text without one also asserts
    // that the key has no image.
    if (action.contains("States") && !action["States"][0]["Image"].get<std::string>().empty())
        text += " " + action["States"][0]["Image"].get<std::string>();
    return text;
}

// These are std::string so that an expected text can begin with one and be extended with +. The
// mixer ids are char arrays and need a string on one side of the +.
const std::string kInput = "com.norvane.tessaro.inputaction";
const std::string kOutput = "com.norvane.tessaro.outputaction";
const std::string kGoto = "com.norvane.padlume.page.goto";
const std::string kPrev = "com.norvane.padlume.page.previous";
const std::string kNext = "com.norvane.padlume.page.next";

TEST(PadlumeProfileJson, ActionSettingsAndPageForms)
{
    NVTSPadlumeAction withoutSettings("Next page", "com.norvane.padlume.page.next", 0);
    // Json objects dump their keys in sorted order, so cutting at DisableCaching drops ActionID,
    // which differs between placements. With a state count of 0 no "States" entry is written, and
    // missing settings become null.
    EXPECT_EQ(withoutSettings.ToJSON().dump().substr(withoutSettings.ToJSON().dump().find("\"DisableCaching\"")),
              R"("DisableCaching":false,"LinkedTitle":true,"Name":"Next page","Settings":null,"State":0,)"
              R"("UUID":"com.norvane.padlume.page.next"})");

    NVTSPadlumeAction two("Input", "com.norvane.tessaro.inputaction",
                          NVTSPadlumeActionSettings(ActionTypeVolumeStep, "In0", kLocal, "Mic", ActionStylesStepUpDown, -5)
                              .ToJSON(),
                          2);
    two.SetImage("Images/x.svg");
    const Json a = two.ToJSON();
    EXPECT_EQ(a["Settings"].dump(),
              R"({"actionStyle":3,"actionType":2,"identifier":"In0","isColored":true,"mixerID":"com.norvane.mix.local",)"
              R"("name":"Mic","volValue":-5})");
    // The count of 2 given to the constructor yields two states, and the one SetImage call reaches
    // both of them.
    ASSERT_EQ(a["States"].size(), 2u);
    EXPECT_EQ(a["States"][0], a["States"][1]);
    EXPECT_EQ(a["States"][0].dump(),
              R"({"FontFamily":"","FontSize":9,"FontStyle":"","FontUnderline":false,"Image":"Images/x.svg",)"
              R"("OutlineThickness":2,"ShowTitle":true,"TitleAlignment":"top","TitleColor":"#ffffff"})");
    // The short constructor leaves out identifier, name and volValue instead of writing empty
    // values; actionStyle falls back to 1.
    EXPECT_EQ(NVTSPadlumeActionSettings(ActionTypeVolume, kAll).ToJSON().dump(),
              R"({"actionStyle":1,"actionType":0,"isColored":true,"mixerID":"com.norvane.mix.all"})");

    NVTSPadlumePage page;
    // The keypad controller is written even for an empty page; the encoder one appears only after
    // a dial is set.
    EXPECT_EQ(page.ToJSON().dump(), R"({"Controllers":[{"Type":"Keypad"}]})");
    page.SetActionAtPosition(4, 2, two, false);
    page.SetActionAtPosition(0, 2, two, false);
    page.SetDialStackAtPosition(3, 0, {withoutSettings, two});
    const Json json = page.ToJSON();
    EXPECT_EQ(Positions(Keys(page)), (std::set<std::string>{"0,2", "4,2"}));
    EXPECT_NE(Keys(page)["0,2"]["ActionID"], Keys(page)["4,2"]["ActionID"]) << "each placement draws its own id";
    EXPECT_EQ(json["Controllers"][1]["Type"], "Encoder");
    const Json stack = Dials(page)["3,0"];
    EXPECT_EQ(stack["UUID"], "com.norvane.padlume.dial.stack");
    EXPECT_EQ(stack["Actions"].size(), 2u);
    EXPECT_EQ(stack["Settings"].dump(), R"({"CurrentIdx":0,"FastNavigation":false})");
    // The list has one entry per key placement, duplicates included: two keys with the same image
    // give two entries.
    EXPECT_EQ(page.GetImages(), (std::vector<std::string>{"Images/x.svg", "Images/x.svg"})) << "stack images not added";
    EXPECT_EQ(page.GetUUID().size(), 36u);
    // A copy keeps the page's identity, while a newly constructed page draws another UUID.
    NVTSPadlumePage copy = page;
    EXPECT_EQ(copy.GetUUID(), page.GetUUID());
    EXPECT_NE(NVTSPadlumePage().GetUUID(), page.GetUUID());
}

TEST(PadlumeProfileJson, PageFolderNames)
{
    // 128 bits in groups of five give 26 digits, followed by Z. The last digit has only three
    // bits, padded with two zeros: all ones ends in 11100 = 28, S. The digits run 0-9, A-T, V, W,
    // skipping U, so 30 is V and 31 is W.
    const std::pair<const char*, const char*> cases[] = {
        {"00000000-0000-0000-0000-000000000000", "00000000000000000000000000Z"},
        {"FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF", "WWWWWWWWWWWWWWWWWWWWWWWWWSZ"},
        {"01234567-89AB-CDEF-0123-456789ABCDEF", "04HKAPS9LF6VV0938LJOJAVDTSZ"},
        {"01234567-89ab-cdef-0123-456789abcdef", "04HKAPS9LF6VV0938LJOJAVDTSZ"},
    };
    // Upper and lower case input must give the same name. The result is uppercased first, so the
    // letter case the function returns is not asserted.
    for (const auto& [uuid, folder] : cases)
        EXPECT_EQ(str_toupper(base32UUIDStringFromUUIDString(uuid)), folder) << uuid;
    uint8_t bytes[16];
    // In turn: empty, one digit short, a digit where a hyphen belongs, a non-hex letter, and one
    // digit too long. The parser reports -1 and the name function an empty string.
    for (const char* bad : {"", "01234567-89AB-CDEF-0123-456789ABCDE", "01234567089AB-CDEF-0123-456789ABCDEF",
                            "0123456G-89AB-CDEF-0123-456789ABCDEF", "01234567-89AB-CDEF-0123-456789ABCDEF0"}) {
        EXPECT_EQ(NVTSUUIDParse(bad, bytes), -1) << bad;
        EXPECT_EQ(base32UUIDStringFromUUIDString(bad), "") << bad;
    }
}

TEST(PadlumeProfileLayouts, FifteenKeys)
{
    {
        const auto pages = NVTSPadlumeProfileBuilder(Manager(0)).LayoutPLProfile();
        ASSERT_EQ(pages.size(), 1u) << "only the outputs page";
        // Three mixer columns of three rows make nine keys, plus previous at "0,2" and next at
        // "4,2". With no input pages there is nothing to jump to, so column 4 has no goto keys.
        EXPECT_EQ(Positions(Keys(pages[0])),
                  (std::set<std::string>{"0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2", "3,0", "3,1", "3,2", "4,2"}));
        EXPECT_EQ(Describe(Keys(pages[0])["3,2"]), kOutput + " - " + kAll + " t2 s3 v-5");
        EXPECT_EQ(Describe(Keys(pages[0])["1,0"]), kOutput + " - " + kLocal + " t0 s1");
    }
    {
        const auto pages = NVTSPadlumeProfileBuilder(Manager(1)).LayoutPLProfile();
        ASSERT_EQ(pages.size(), 3u);
        EXPECT_EQ(Describe(Keys(pages[0])["1,0"]), kInput + " In0 " + kLocal + " t0 s1 v0");
        EXPECT_EQ(Describe(Keys(pages[0])["1,1"]), kInput + " In0 " + kLocal + " t2 s3 v5");
        EXPECT_EQ(Describe(Keys(pages[1])["1,2"]), kInput + " In0 " + kStream + " t2 s3 v-5");
        // PageIndex counts from 1 while the vector counts from 0: pages[0] (local) points to page
        // 2 (stream), and pages[1] points back to page 1. The outputs page is 3.
        EXPECT_EQ(Describe(Keys(pages[0])["4,0"]), kGoto + " page 2 Images/KQV9QC3MCT3W15W6218G2DDW0CZ.svg");
        EXPECT_EQ(Describe(Keys(pages[1])["4,0"]), kGoto + " page 1 Images/TSO7MT7O2H7HB24CT6J95BCPT0Z.svg");
        for (int p : {0, 1})
            EXPECT_EQ(Describe(Keys(pages[p])["4,1"]), kGoto + " page 3 Images/68LIRPP7T91KHA9QMELH54368GZ.svg");
        EXPECT_EQ(Keys(pages[0])["0,2"]["UUID"], kPrev);
        EXPECT_EQ(Keys(pages[0])["4,2"]["UUID"], kNext);
        EXPECT_FALSE(Keys(pages[0]).contains("0,0"));
        EXPECT_FALSE(Keys(pages[2]).contains("4,0"));
        EXPECT_EQ(pages[0].GetImages().size(), 2u);
    }
    {
        const auto pages = NVTSPadlumeProfileBuilder(Manager(4)).LayoutPLProfile();
        // Three inputs fit on a page, so four need two pages per mix: 2 local + 2 stream + 1
        // outputs = 5.
        ASSERT_EQ(pages.size(), 5u);
        for (int p : {1, 3}) {
            EXPECT_EQ(Keys(pages[p])["1,0"]["Settings"]["identifier"], "In3");
            EXPECT_FALSE(Keys(pages[p]).contains("2,0"));
            EXPECT_FALSE(Keys(pages[p]).contains("3,0"));
        }
        // The mix switch keeps the input group: the second local page (number 2) leads to the
        // second stream page (number 4) and back, not to the first page of the other mix.
        EXPECT_EQ(Keys(pages[1])["4,0"]["Settings"]["PageIndex"], 4);
        EXPECT_EQ(Keys(pages[3])["4,0"]["Settings"]["PageIndex"], 2);
        for (int p = 0; p < 4; ++p)
            EXPECT_EQ(Keys(pages[p])["4,1"]["Settings"]["PageIndex"], 5) << p;
        EXPECT_EQ(Keys(pages[2])["3,0"]["Settings"]["mixerID"], kStream);
    }
}

TEST(PadlumeProfileLayouts, XLDialAndMini)
{
    // Unlike the fifteen-key and Mini layouts, these two produce no outputs page when there are no
    // inputs.
    EXPECT_TRUE(NVTSPadlumeProfileBuilder(Manager(0)).LayoutPLXLProfile().empty());
    EXPECT_TRUE(NVTSPadlumeProfileBuilder(Manager(0)).LayoutPLDialProfile().empty());

    const auto xl = NVTSPadlumeProfileBuilder(Manager(4)).LayoutPLXLProfile();
    ASSERT_EQ(xl.size(), 2u);
    // Previous and next are left out where they would lead nowhere: the first page has only next,
    // the last only previous.
    EXPECT_EQ(Keys(xl[0])["7,3"]["UUID"], kNext);
    EXPECT_FALSE(Keys(xl[0]).contains("6,3"));
    EXPECT_EQ(Keys(xl[1])["6,3"]["UUID"], kPrev);
    EXPECT_FALSE(Keys(xl[1]).contains("7,3"));
    // Each input takes two columns, local then stream, so In3, first on the second page, fills
    // columns 0 and 1. Columns 6 and 7 hold the outputs on the same page.
    EXPECT_EQ(Describe(Keys(xl[1])["0,3"]), "com.norvane.tessaro.effectaction In3 " + std::string(kLocal) + " t4 s1 v0");
    EXPECT_EQ(Describe(Keys(xl[1])["1,2"]), kInput + " In3 " + kStream + " t2 s3 v-5");
    for (const char* empty : {"2,0", "3,0", "4,0", "5,3"})
        EXPECT_FALSE(Keys(xl[1]).contains(empty)) << empty;
    EXPECT_EQ(Describe(Keys(xl[1])["6,1"]), kOutput + " - " + kLocal + " t2 s3 v5");
    EXPECT_EQ(Describe(Keys(xl[1])["7,0"]), kOutput + " - " + kStream + " t0 s1");
    // Three inputs by two mixes by four rows is 24, two output columns of three rows add 6, and
    // the next key makes 31.
    EXPECT_EQ(Positions(Keys(xl[0])).size(), 3u * 2 * 4 + 2 * 3 + 1);

    const auto dial = NVTSPadlumeProfileBuilder(Manager(2)).LayoutPLDialProfile();
    ASSERT_EQ(dial.size(), 1u);
    EXPECT_FALSE(dial[0].ToJSON()["Controllers"][0].contains("Actions")) << "keys stay empty";
    // Inputs fill the dials from the left and the outputs stay on dial 3, so with two inputs dial
    // 2 is empty.
    EXPECT_EQ(Positions(Dials(dial[0])), (std::set<std::string>{"0,0", "1,0", "3,0"}));
    const Json inputStack = Dials(dial[0])["1,0"]["Actions"];
    ASSERT_EQ(inputStack.size(), 2u);
    EXPECT_EQ(Describe(inputStack[0]), kInput + " In1 " + kLocal + " t2 s0 v2");
    EXPECT_EQ(Describe(inputStack[1]), kInput + " In1 " + kStream + " t2 s0 v2");
    const Json outputStack = Dials(dial[0])["3,0"]["Actions"];
    ASSERT_EQ(outputStack.size(), 3u);
    EXPECT_EQ(Describe(outputStack[2]), kOutput + " - " + kAll + " t2 s0 v2");

    // A top-level position that is not a group is skipped.
    auto withPlain = Manager(3);
    // The plain item lands between In0 and In1. It counts as a top-level input but must use up
    // neither a page nor a gap in the numbering: three groups plus outputs give four pages, and
    // page p still shows In p.
    withPlain->GetActiveConfiguration()->insertInput(
        std::make_shared<NVTSInputConfiguration>("plain", "Plain", NVTSEngineItemTypeSystemDevice), 1);
    ASSERT_EQ(withPlain->getInputCount(), 4u);
    const auto mini = NVTSPadlumeProfileBuilder(withPlain).LayoutPLMiniProfile();
    ASSERT_EQ(mini.size(), 4u);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(Describe(Keys(mini[p])["3,1"]), kGoto + " page 4") << "no image";
        EXPECT_FALSE(Keys(mini[p]).contains("3,0"));
        // Here the row selects the mix (0 local, 1 stream) and the column the step: column 1
        // lowers by 5, column 2 raises by 5.
        EXPECT_EQ(Describe(Keys(mini[p])["1,1"]), kInput + " In" + std::to_string(p) + " " + kStream + " t2 s4 v-5");
        EXPECT_EQ(Describe(Keys(mini[p])["2,0"]), kInput + " In" + std::to_string(p) + " " + kLocal + " t2 s4 v5");
    }
    EXPECT_EQ(Positions(Keys(mini[3])), (std::set<std::string>{"0,0", "1,0", "2,0", "0,1", "1,1", "2,1"}));
    EXPECT_EQ(NVTSPadlumeProfileBuilder(Manager(0)).LayoutPLMiniProfile().size(), 1u);
}

}  // namespace
