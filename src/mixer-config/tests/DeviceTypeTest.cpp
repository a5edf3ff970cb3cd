// Device classification, display names, icons and system device records.
#include "mixer-config/model/NVTSAudioDeviceBase.h"
#include "mixer-config/model/NVTSDeviceType.h"
#include "mixer-config/model/NVTSSystemDevice.h"

#include <gtest/gtest.h>

#include <random>
#include <regex>

namespace {

// One row gives an identifier text and the four answers expected for it. In the rows below, model
// 1 goes with Solo, 2 with Studio, 3 with both Interface and Hub, 4 with Mini, and 0 means no
// microphone model was recognised.
struct ModelCase {
    const char* identifier;
    bool microphone;
    bool interface;
    bool cast;
    int model;
};

TEST(DeviceType, RecognisesModelsFromIdentifierTexts)
{
    // The model text may stand anywhere in the identifier: the first row has words before and
    // after it and still gives model 1. Interface and Hub count as microphones too, while Cast
    // sets its own flag and leaves the microphone answer false and the model 0. A new model text
    // needs a row here and a place in the test order, because an identifier can hold two of them.
    const ModelCase cases[] = {
        {"USB Norvane Cirro Solo 123", true, false, false, 1},
        {"Norvane Cirro Studio:1", true, false, false, 2},
        {"x Norvane Cirro Interface", true, true, false, 3},
        {"Norvane Cirro Hub", true, true, false, 3},
        {"Norvane Cirro Mini", true, false, false, 4},
        {"Norvane Cirro Cast", false, false, true, 0},
        {"Norvane Cirro Studio + Norvane Cirro Solo", true, false, false, 1},  // Solo is tested first
        {"norvane cirro solo", false, false, false, 0},                         // case-sensitive
        {"", false, false, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        NVTSDeviceType type(c.identifier, "name");
        EXPECT_EQ(type.GetIsTessaroMicrophone(), c.microphone);
        EXPECT_EQ(type.GetIsCirroInterface(), c.interface);
        EXPECT_EQ(type.GetIsCirroCast(), c.cast);
        EXPECT_EQ(type.GetCirroMicType(), c.model);
    }
    EXPECT_TRUE(NVTSDeviceType("abc", "").GetIdentifierContainsTypeString(""));
}

// Unlike the model texts above, these identifiers are compared as a whole. One extra character at
// the end ("...StreamOut2") or one missing ("...aggregateoutpu") must give false, so neither a
// prefix test nor a substring search would pass.
TEST(DeviceType, LoopBackAndAggregateOutputsNeedTheWholeIdentifier)
{
    EXPECT_TRUE(NVTSDeviceType("NorvaneTessaroStreamOut", "").GetIsStreamTessaroOutput());
    EXPECT_FALSE(NVTSDeviceType("NorvaneTessaroStreamIn", "").GetIsStreamTessaroOutput());
    EXPECT_FALSE(NVTSDeviceType("NorvaneTessaroStreamOut2", "").GetIsStreamTessaroOutput());
    EXPECT_TRUE(NVTSDeviceType("NorvaneTessaroMicrophoneFXOut", "").GetIsMicrophoneFXTessaroOutput());
    EXPECT_TRUE(NVTSDeviceType("com.norvane.tessaro.aggregateoutput", "").GetIsAggregateOutput());
    EXPECT_FALSE(NVTSDeviceType("com.norvane.tessaro.aggregateoutpu", "").GetIsAggregateOutput());
}

TEST(DeviceType, DisplayNameDropsProductNameOnlyForVirtualDevicesAndGroups)
{
    // Both steps apply in turn for virtual devices and input groups: "Tessaro Mic In (Cirro
    // Studio)" first becomes "Mic In (Cirro Studio)" and then "Mic In". The cut falls at the last
    // parenthesis that still closes, so "A (B) (D)" keeps "(B)", and text after the closing
    // parenthesis goes as well, as in "A (B) tail". A system device keeps its name as it is.
    const struct {
        NVTSEngineItemType type;
        const char* name;
        const char* expected;
    } cases[] = {
        {NVTSEngineItemTypeVirtualDevice, "Tessaro Stream", "Stream"},
        {NVTSEngineItemTypeSystemDevice, "Tessaro Stream", "Tessaro Stream"},
        {NVTSEngineItemTypeInputGroup, "Tessaro Mic In (Cirro Studio)", "Mic In"},
        {NVTSEngineItemTypeInputGroup, "Music", "Music"},
        {NVTSEngineItemTypeInputGroup, "A (B) (D)", "A (B)"},
        {NVTSEngineItemTypeInputGroup, "A (B) tail", "A"},
        {NVTSEngineItemTypeInputGroup, "Mic In (2)", "Mic In"},
        {NVTSEngineItemTypeVirtualDevice, "", "own name"},
    };
    NVTSDeviceType type("id", "own name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type.GetNameByRemovingDuplicateTessaroStringFromString(c.type, c.name), c.expected);
    }
}

// The display-name rule as the two regular expressions state it, for comparison.
std::string displayNameByRegex(const std::string& name, const std::string& ownName)
{
    // Works on a copy because the second expression must see the outcome of the first. The match
    // object refers into this string, so each capture is turned into a string of its own before
    // the assignment replaces the text it points to.
    std::string result = name;
    std::smatch match;
    // The search takes the leftmost "Tessaro " that has at least one more character on the same
    // line, since the dot does not match a line break. Whatever stands before the prefix is
    // dropped too: "My Tessaro Aux 1 (USB)" becomes "Aux 1 (USB)".
    if (std::regex_search(result, match, std::regex("Tessaro (.+)")))
        result = match[1].str();
    // The first group is greedy, so it runs to the last " (" that is still followed by a character
    // and a ")". "AB (C)) x" splits after "AB", with "C)" as the second group.
    if (std::regex_search(result, match, std::regex("(.+) \\((.+)\\)")))
        result = match[1].str();
    // Both captures need at least one character, so a match can't leave the result empty. The
    // fallback to the device's own name is therefore reached only when the name passed in was
    // empty.
    return result.empty() ? ownName : result;
}

TEST(DeviceType, DisplayNameEqualsTheRegularExpressionsOnEveryShortName)
{
    // These rows fix the line-break and near-miss behaviour. In "Tessaro \nTessaro Stream" the
    // first prefix fails on the break and the search goes on to the second. In "Tessaro Mic\nIn
    // (2)" the capture ends at the break, so the parenthesis is already gone before the second
    // step. Only one prefix is removed, which is why "Tessaro Tessaro Music" keeps one.
    const struct {
        const char* name;
        const char* expected;
    } cases[] = {
        {"Tessaro \nMic", "Tessaro \nMic"},  // a line break right after the prefix: no match there
        {"Tessaro \nTessaro Stream", "Stream"},
        {"Tessaro Mic\nIn (2)", "Mic"},
        {"x\nA (B)", "A"},
        {"A (B)\nC (D)", "A"},
        {"A ()", "A ()"},  // the parenthesis needs one character
        {" (B)", " (B)"},  // and so does the first group
        {"AB (C)) x", "AB"},
        {"Tessaro Tessaro Music", "Tessaro Music"},
        {"My Tessaro Aux 1 (USB)", "Aux 1"},
    };
    NVTSDeviceType type("id", "own name");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(type.GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemTypeInputGroup, c.name),
                  c.expected);
        // The reference function is held to the same table, so the random comparison below rests
        // on expressions whose results have been checked by hand-written rows.
        EXPECT_EQ(displayNameByRegex(c.name, "own name"), c.expected);
    }

    // Short random names from the characters that matter give what the expressions give.
    std::mt19937 random(20261216);
    // The pieces include whole tokens and fragments of them, so complete matches, broken ones and
    // line breaks all turn up. The generator has a fixed seed and its raw output is used with a
    // remainder, which gives the same names on each run.
    const std::vector<std::string> pieces{"Tessaro ", "T", "a", " ", "(", ")", " (", "\n", "\r", "x)"};
    for (int round = 0; round < 20000; ++round) {
        std::string name;
        // Between 0 and 8 pieces are joined. With 0 the name stays empty and both sides have to
        // fall back to the own name.
        const int count = static_cast<int>(random() % 9);
        for (int i = 0; i < count; ++i)
            name += pieces[random() % pieces.size()];
        SCOPED_TRACE(name);
        // Stops at the first difference instead of reporting thousands, and the trace above prints
        // the name that caused it.
        ASSERT_EQ(type.GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemTypeVirtualDevice, name),
                  displayNameByRegex(name, "own name"));
    }
}

TEST(DeviceType, VeryLongNamesAreHandled)
{
    // An imported file can carry a name of any length; the rule must not recurse per character.
    const std::string body(1000000, 'a');
    // The regular-expression reference is not usable at this length: std::regex implementations
    // that recurse for each repeated character can run out of stack on a million of them.
    NVTSDeviceType type("id", "own name");
    EXPECT_EQ(type.GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemTypeInputGroup,
                                                                     "Tessaro " + body + " (USB)"),
              body);
    // Neither pattern occurs here, so the scan has to reach the end without a match and return the
    // whole name unchanged.
    EXPECT_EQ(type.GetNameByRemovingDuplicateTessaroStringFromString(NVTSEngineItemTypeInputGroup, body), body);
}

TEST(DeviceType, DefaultIconNames)
{
    using T = NVTSDeviceType;
    // The flag decides whether ".svg" is appended; the base name depends on the terminal type
    // alone. Both headphone types share one image.
    EXPECT_EQ(T::GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalTypeMicrophoneHeadphones, true),
              "icons-24-x-24-outputs-device.svg");
    EXPECT_EQ(T::GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalTypeHeadphones, false),
              "icons-24-x-24-outputs-device");
    EXPECT_EQ(T::GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalTypeSpeaker, false),
              "monitorOutputPopover_speakers");
    // A terminal value that is made by a cast gets the speaker image, so the lookup has to give a
    // usable name for it as well.
    EXPECT_EQ(T::GetDefaultOutputImageNameForTerminalType(NVTSAudioOutputTerminalType(9), true),
              "monitorOutputPopover_speakers.svg");
    EXPECT_EQ(T::GetDefaultInputImageNameForType(NVTSEngineItemTypeApplicationAudio, true), "");
    EXPECT_EQ(T::GetDefaultInputImageNameForType(NVTSEngineItemTypeVirtualDevice, true), "");
    EXPECT_EQ(T::GetDefaultInputImageNameForType(NVTSEngineItemTypeSystemDevice, true), "inputDevice_virtual.svg");
    EXPECT_EQ(T::GetDefaultInputImageNameForType(NVTSEngineItemTypeInputGroup, false), "inputDevice_virtual");
}

TEST(SystemDevice, OutputAndInputDevicesAnswerFromTheirRecords)
{
    // Each answer draws on a different constructor argument: the identifier decides the loop-back
    // questions, the terminal type the image, and the item type whether the product name is
    // removed from the display name.
    NVTSSystemOutputDevice fx("NorvaneTessaroMicrophoneFXOut", "Tessaro MicrophoneFX", NVTSEngineItemTypeVirtualDevice,
                              false, NVTSAudioOutputTerminalTypeHeadphones, "7");
    EXPECT_TRUE(fx.GetIsMicrophoneFXTessaroOutput());
    EXPECT_FALSE(fx.GetIsStreamTessaroOutput());
    EXPECT_FALSE(fx.GetIsAggregateOutput());
    EXPECT_EQ(fx.DefaultImageName(true), "icons-24-x-24-outputs-device.svg");
    EXPECT_EQ(fx.GetNameByRemovingDuplicateTessaroString(), "MicrophoneFX");

    NVTSSystemInputDevice stream("s", "Tessaro Stream", NVTSEngineItemTypeVirtualDevice, false,
                                 NVTSAudioOutputTerminalTypeSpeaker, "");
    EXPECT_EQ(stream.GetNameByRemovingDuplicateTessaroString(), "Stream");
    // Same name as the virtual device above, but a system device keeps it in full. Only the item
    // type differs in a way that matters to the name.
    NVTSSystemInputDevice hardware("h", "Tessaro Stream", NVTSEngineItemTypeSystemDevice, false,
                                   NVTSAudioOutputTerminalTypeMicrophone, "");
    EXPECT_EQ(hardware.GetNameByRemovingDuplicateTessaroString(), "Tessaro Stream");
    EXPECT_EQ(hardware.DefaultImageName(true), "inputDevice_virtual.svg");
    NVTSSystemInputDevice app("com.app", "App", NVTSEngineItemTypeApplicationAudio, false,
                              NVTSAudioOutputTerminalTypeApplicationAudio, "");
    EXPECT_EQ(app.DefaultImageName(true), "");

    NVTSSystemOutputDevice speakers("BuiltIn", "Speakers", NVTSEngineItemTypeSystemDevice, true,
                                    NVTSAudioOutputTerminalTypeSpeaker, "1");
    EXPECT_EQ(speakers.DefaultImageName(true), "monitorOutputPopover_speakers.svg");

    // Each model question is the device type's answer on the device's identifier.
    const struct {
        const char* identifier;
        bool solo, studio, mini;
        int model;
    } models[] = {
        {"Norvane Cirro Solo 1", true, false, false, 1},
        {"Norvane Cirro Studio 1", false, true, false, 2},
        {"Norvane Cirro Mini 1", false, false, true, 4},
        {"Other Mic", false, false, false, 0},
    };
    // The device name is "Mic" in every row, so the answers can come only from the identifier. The
    // record and a device type built directly from the same identifier must agree, which catches a
    // record that passes on the wrong text.
    for (const auto& m : models) {
        SCOPED_TRACE(m.identifier);
        NVTSSystemInputDevice mic(m.identifier, "Mic", NVTSEngineItemTypeSystemDevice, false,
                                  NVTSAudioOutputTerminalTypeMicrophone, "");
        EXPECT_EQ(mic.GetIsCirroSolo(), m.solo);
        EXPECT_EQ(mic.GetIsCirroStudio(), m.studio);
        EXPECT_EQ(mic.GetIsCirroMini(), m.mini);
        EXPECT_EQ(mic.GetCirroMicType(), m.model);
        EXPECT_EQ(mic.GetIsTessaroMicrophone(), m.model != 0);
        NVTSDeviceType type(m.identifier, "Mic");
        EXPECT_EQ(type.GetIsCirroSolo(), m.solo);
        EXPECT_EQ(type.GetIsCirroStudio(), m.studio);
        EXPECT_EQ(type.GetIsCirroMini(), m.mini);
    }

    // A default-constructed record has to start from defined values. The flag at the end is read
    // as a plain field, so without an initialiser its value would be indeterminate and the check
    // could pass or fail by chance.
    NVTSAudioDeviceBase record;
    EXPECT_EQ(record.GetName(), "");
    EXPECT_EQ(record.GetDevicePath(), "");
    EXPECT_EQ(record.GetVendorId(), 0u);
    EXPECT_EQ(record.GetProductId(), 0u);
    EXPECT_EQ(record.GetFWVersion(), 0);
    EXPECT_EQ(static_cast<int32_t>(record.GetTransportType()), 0);
    EXPECT_FALSE(record.mIsSystemDefaultDevice);
}

}  // namespace
