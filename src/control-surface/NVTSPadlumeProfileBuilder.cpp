/*
 * Turns the current input groups into a control-surface profile in one of four layouts and packs
 * it as a zip file. Each Create method lays out its pages in memory from a fresh reading of the
 * inputs, then passes them to BuildProfile, which writes manifests and icons into a private
 * temporary folder and zips them. That folder is remembered in one variable shared by all
 * builders, so the next export deletes the previous zip; a caller must have finished with the file
 * by then. A failure returns an empty path and leaves its message in mLastError.
 */
#include "control-surface/NVTSPadlumeProfileBuilder.h"

#include "config-manager/NVTSEngineConfigurationManager.h"
#include "control-surface/NVTSPadlumeActionSettings.h"
#include "control-surface/NVTSPadlumeMixIDs.h"
#include "control-surface/NVTSPadlumePage.h"
#include "control-surface/PadlumeIconData.h"
#include "device-support/NVTSSharedNames.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "portable-core/log/DebugPrint.h"
#include "portable-core/time/NplUuid.h"
#include "portable-core/zip/CNplWrapZip.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

NPL_DBG_MODULE("NVTSPadlumeProfileBuilder");

namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace NVTSSharedNames;

namespace {

using NVTSPadlumeMixIDs::kMixAll;
const char kZipName[] = "Tessaro.padlumeProfile";
const char kStreamIcon[] = "Images/KQV9QC3MCT3W15W6218G2DDW0CZ.svg";
const char kHeadphonesIcon[] = "Images/TSO7MT7O2H7HB24CT6J95BCPT0Z.svg";
const char kSpeakerIcon[] = "Images/68LIRPP7T91KHA9QMELH54368GZ.svg";
constexpr int16_t kStep = 5;
constexpr int16_t kDialStep = 2;

// The private folder of the last export; removed by the next export and at the end of the program.
struct LastExportFolder {
    std::string path;
    void Remove()
    {
        if (path.empty())
            return;
        std::error_code error;
        fs::remove_all(path, error);  // removes links themselves, never what they point to
        path.clear();
    }
    ~LastExportFolder() { Remove(); }
};
LastExportFolder gLastExport;

struct Input {
    std::string identifier;
    std::string name;
};

bool IsMonitorMix(const std::string& mixerID) { return mixerID == kMixIDMonitor; }

NVTSPadlumeAction MakeInputAction(const NVTSPadlumeActionSettings& settings)
{
    return NVTSPadlumeAction("Input", "com.norvane.tessaro.inputaction", settings.ToJSON(), 2);
}

NVTSPadlumeAction MakeOutputAction(const NVTSPadlumeActionSettings& settings)
{
    return NVTSPadlumeAction("Output", "com.norvane.tessaro.outputaction", settings.ToJSON(), 2);
}

NVTSPadlumeAction MakeEffectAction(const NVTSPadlumeActionSettings& settings)
{
    return NVTSPadlumeAction("Effect", "com.norvane.tessaro.effectaction", settings.ToJSON(), 2);
}

// The page number counts from 1: callers pass the target's index in the page vector plus one.
NVTSPadlumeAction MakeGoToPageAction(unsigned page)
{
    return NVTSPadlumeAction("", "com.norvane.padlume.page.goto", Json{{"PageIndex", page}}, 1);
}

NVTSPadlumeAction PreviousPage() { return NVTSPadlumeAction("Previous page", "com.norvane.padlume.page.previous", 0); }
NVTSPadlumeAction NextPage() { return NVTSPadlumeAction("Next page", "com.norvane.padlume.page.next", 0); }

NVTSPadlumeAction WithImage(NVTSPadlumeAction action, const char* image)
{
    action.SetImage(image);
    return action;
}

// The inputs in index order; a top-level position that is not an input group is skipped.
std::vector<Input> ReadInputs(const std::shared_ptr<NVTSEngineConfigurationManager>& manager)
{
    std::vector<Input> inputs;
    if (!manager)
        return inputs;
    const uint64_t count = manager->getInputCount();
    for (uint64_t index = 0; index < count; ++index) {
        // A position whose weak pointer yields no group leaves no gap: the inputs after it move
        // up, so an index in this vector can be lower than the manager's.
        if (const auto group = manager->getInputGroupAtIndex(size_t(index)).lock())
            inputs.push_back({group->GetIdentifier(), group->GetDisplayName()});
    }
    return inputs;
}

// Main control and the two steps of an input in one mix, at (column, firstRow ...).
void PlaceInputColumn(NVTSPadlumePage& page, uint8_t column, const Input& input, const std::string& mix)
{
    page.SetActionAtPosition(column, 0, MakeInputAction({ActionTypeVolume, input.identifier, mix, input.name, 0}), false);
    page.SetActionAtPosition(
        column, 1,
        MakeInputAction({ActionTypeVolumeStep, input.identifier, mix, input.name, ActionStylesStepUpDown, kStep}), false);
    page.SetActionAtPosition(
        column, 2,
        MakeInputAction({ActionTypeVolumeStep, input.identifier, mix, input.name, ActionStylesStepUpDown, -kStep}),
        false);
}

void PlaceOutputColumn(NVTSPadlumePage& page, uint8_t column, const std::string& mix)
{
    page.SetActionAtPosition(column, 0, MakeOutputAction({ActionTypeVolume, mix}), false);
    page.SetActionAtPosition(column, 1, MakeOutputAction({ActionTypeVolumeStep, mix, ActionStylesStepUpDown, kStep}),
                             false);
    page.SetActionAtPosition(column, 2, MakeOutputAction({ActionTypeVolumeStep, mix, ActionStylesStepUpDown, -kStep}),
                             false);
}

bool WriteFile(const fs::path& path, const std::string& text)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(text.data(), std::streamsize(text.size()));
    // Closing flushes the stream, so a write that fails only then, as on a full disk, still shows
    // in fail(). A failed open sets the same flag, which the later calls do not clear.
    file.close();
    return !file.fail();
}

}  // namespace

NVTSPadlumeProfileBuilder::NVTSPadlumeProfileBuilder(std::shared_ptr<NVTSEngineConfigurationManager> configurationManager)
    : configurationManager(std::move(configurationManager))
{
}

std::string NVTSPadlumeProfileBuilder::CreatePLProfile() { return BuildProfile(LayoutPLProfile()); }
std::string NVTSPadlumeProfileBuilder::CreatePLXLProfile() { return BuildProfile(LayoutPLXLProfile()); }
std::string NVTSPadlumeProfileBuilder::CreatePLDialProfile() { return BuildProfile(LayoutPLDialProfile()); }
std::string NVTSPadlumeProfileBuilder::CreatePLMiniProfile() { return BuildProfile(LayoutPLMiniProfile()); }

// Five columns by three rows: inputs in columns 1 to 3, navigation in columns 0 and 4. The monitor
// pages come first, then the same inputs for the stream mix, then one outputs page. Seven inputs
// give (7 + 2) / 3 = 3 pages per mix and 3 + 3 + 1 = 7 in all; without inputs just the outputs
// page remains.
std::vector<NVTSPadlumePage> NVTSPadlumeProfileBuilder::LayoutPLProfile() const
{
    const std::vector<Input> inputs = ReadInputs(configurationManager);
    const size_t n = inputs.size();
    const size_t perMix = (n + 2) / 3;
    std::vector<NVTSPadlumePage> pages;
    for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
        for (size_t k = 0; k < perMix; ++k) {
            NVTSPadlumePage page;
            for (size_t j = 0; j < 3 && 3 * k + j < n; ++j)
                PlaceInputColumn(page, uint8_t(1 + j), inputs[3 * k + j], mix);
            page.SetActionAtPosition(0, 2, PreviousPage(), false);
            page.SetActionAtPosition(4, 2, NextPage(), false);
            pages.push_back(std::move(page));
        }
    }
    // With three pages per mix the outputs page will be pages[6], so its number is 7.
    const unsigned outputsPage = unsigned(2 * perMix + 1);
    for (size_t k = 0; k < perMix; ++k) {
        // Pairs the two pages that show the same inputs. With perMix 3 and k = 1, pages[1] jumps
        // to number 5, which is pages[4], and that one jumps back to number 2. The references stay
        // valid because nothing is added to pages until this loop is over.
        NVTSPadlumePage& monitor = pages[k];
        NVTSPadlumePage& stream = pages[perMix + k];
        monitor.SetActionAtPosition(4, 0, WithImage(MakeGoToPageAction(unsigned(perMix + k + 1)), kStreamIcon), false);
        stream.SetActionAtPosition(4, 0, WithImage(MakeGoToPageAction(unsigned(k + 1)), kHeadphonesIcon), false);
        monitor.SetActionAtPosition(4, 1, WithImage(MakeGoToPageAction(outputsPage), kSpeakerIcon), false);
        stream.SetActionAtPosition(4, 1, WithImage(MakeGoToPageAction(outputsPage), kSpeakerIcon), false);
    }
    NVTSPadlumePage outputs;
    uint8_t column = 1;
    for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixAll})
        PlaceOutputColumn(outputs, column++, mix);
    outputs.SetActionAtPosition(0, 2, PreviousPage(), false);
    outputs.SetActionAtPosition(4, 2, NextPage(), false);
    pages.push_back(std::move(outputs));
    return pages;
}

// Eight columns by four rows: up to three inputs a page, each as a monitor and stream column pair
// (the second input takes columns 2 and 3), and the outputs of both mixes repeated in columns 6
// and 7. Pages come from inputs alone, so without inputs the result is empty.
std::vector<NVTSPadlumePage> NVTSPadlumeProfileBuilder::LayoutPLXLProfile() const
{
    const std::vector<Input> inputs = ReadInputs(configurationManager);
    std::vector<NVTSPadlumePage> pages;
    for (size_t first = 0; first < inputs.size(); first += 3) {
        NVTSPadlumePage page;
        for (size_t j = 0; j < 3 && first + j < inputs.size(); ++j) {
            const Input& input = inputs[first + j];
            for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
                const uint8_t column = uint8_t(2 * j + (IsMonitorMix(mix) ? 0 : 1));
                PlaceInputColumn(page, column, input, mix);
                page.SetActionAtPosition(column, 3,
                                         MakeEffectAction({ActionTypeEffect, input.identifier, mix, input.name, 0}), false);
            }
        }
        for (const char* mix : {kMixIDMonitor, kMixIDStream})
            PlaceOutputColumn(page, IsMonitorMix(mix) ? 6 : 7, mix);
        pages.push_back(std::move(page));
    }
    // Needs the final page count, so it waits until the pages exist: the first gets no previous
    // key and the last no next key. Row 3 of columns 6 and 7 is free because PlaceOutputColumn
    // fills rows 0 to 2.
    for (size_t i = 0; i < pages.size(); ++i) {
        if (i > 0)
            pages[i].SetActionAtPosition(6, 3, PreviousPage(), false);
        if (i + 1 < pages.size())
            pages[i].SetActionAtPosition(7, 3, NextPage(), false);
    }
    return pages;
}

// Dials 0 to 2 each carry a stack with the two mixes of one input; dial 3 carries the outputs and
// is repeated on each page. Four inputs give two pages, the second using dials 0 and 3. Without
// inputs there are no pages.
std::vector<NVTSPadlumePage> NVTSPadlumeProfileBuilder::LayoutPLDialProfile() const
{
    const std::vector<Input> inputs = ReadInputs(configurationManager);
    std::vector<NVTSPadlumePage> pages;
    for (size_t first = 0; first < inputs.size(); first += 3) {
        NVTSPadlumePage page;
        for (size_t j = 0; j < 3 && first + j < inputs.size(); ++j) {
            const Input& input = inputs[first + j];
            std::vector<NVTSPadlumeAction> stack;
            for (const char* mix : {kMixIDMonitor, kMixIDStream})
                stack.push_back(MakeInputAction(
                    {ActionTypeVolumeStep, input.identifier, mix, input.name, ActionStyleEncodersVolume, kDialStep}));
            page.SetDialStackAtPosition(uint8_t(j), 0, stack);
        }
        std::vector<NVTSPadlumeAction> outputs;
        for (const char* mix : {kMixIDMonitor, kMixIDStream, kMixAll})
            outputs.push_back(MakeOutputAction({ActionTypeVolumeStep, mix, ActionStyleEncodersVolume, kDialStep}));
        page.SetDialStackAtPosition(3, 0, outputs);
        pages.push_back(std::move(page));
    }
    return pages;
}

// One page per input on four columns by two rows: monitor mix in row 0, stream mix in row 1, with
// step down to the left of step up. One outputs page follows, so three inputs give four pages.
std::vector<NVTSPadlumePage> NVTSPadlumeProfileBuilder::LayoutPLMiniProfile() const
{
    const std::vector<Input> inputs = ReadInputs(configurationManager);
    std::vector<NVTSPadlumePage> pages;
    for (const Input& input : inputs) {
        NVTSPadlumePage page;
        for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
            const uint8_t row = IsMonitorMix(mix) ? 0 : 1;
            page.SetActionAtPosition(0, row, MakeInputAction({ActionTypeVolume, input.identifier, mix, input.name, 0}),
                                     false);
            page.SetActionAtPosition(1, row,
                                     MakeInputAction({ActionTypeVolumeStep, input.identifier, mix, input.name,
                                                      ActionStylesStepLeftRight, -kStep}),
                                     false);
            page.SetActionAtPosition(2, row,
                                     MakeInputAction({ActionTypeVolumeStep, input.identifier, mix, input.name,
                                                      ActionStylesStepLeftRight, kStep}),
                                     false);
        }
        pages.push_back(std::move(page));
    }
    // Three inputs put the outputs page at pages[3], number 4. Its key fits at column 3 because
    // the loop above uses columns 0 to 2.
    const unsigned outputsPage = unsigned(inputs.size() + 1);
    for (auto& page : pages)
        page.SetActionAtPosition(3, 1, MakeGoToPageAction(outputsPage), false);
    NVTSPadlumePage outputs;
    for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
        const uint8_t row = IsMonitorMix(mix) ? 0 : 1;
        outputs.SetActionAtPosition(0, row, MakeOutputAction({ActionTypeVolume, mix}), false);
        outputs.SetActionAtPosition(
            1, row, MakeOutputAction({ActionTypeVolumeStep, mix, ActionStylesStepLeftRight, -kStep}), false);
        outputs.SetActionAtPosition(
            2, row, MakeOutputAction({ActionTypeVolumeStep, mix, ActionStylesStepLeftRight, kStep}), false);
    }
    pages.push_back(std::move(outputs));
    return pages;
}

const std::vector<std::string>& NVTSPadlumeProfileBuilder::IconFileNames()
{
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const auto& icon : kPadlumeIcons)
            list.push_back(icon.fileName);
        return list;
    }();
    return names;
}

std::string NVTSPadlumeProfileBuilder::IconSVG(const std::string& fileName)
{
    for (const auto& icon : kPadlumeIcons)
        if (fileName == icon.fileName)
            return icon.svg;
    return {};
}

// Each step checks its result and leaves through fail, which stores the message and returns the
// empty path; after a success mLastError is empty. A partly written folder stays on disk after a
// failure until the next export or the end of the program.
std::string NVTSPadlumeProfileBuilder::BuildProfile(const std::vector<NVTSPadlumePage>& pages)
{
    mLastError.clear();
    auto fail = [this](const std::string& message) {
        mLastError = message;
        NPL_ERR("profile export failed: %s", message.c_str());
        return std::string();
    };
    gLastExport.Remove();

    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    if (error)
        return fail("no temporary folder: " + error.message());
    // mkdtemp replaces the six X in place, so the pattern must be a writable string; afterwards it
    // holds the real folder name.
    std::string pattern = (temporary / "NorvaneProfiles-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))  // a new folder with mode 0700, never an existing path
        return fail("cannot create a folder in " + temporary.string() + ": " + std::strerror(errno));
    // Recorded at once, so that a failure further down still leaves the folder to be removed
    // later.
    gLastExport.path = pattern;
    const fs::path folder = pattern;
    // The tree to be zipped has its own subfolder beside the zip file, which keeps the archive
    // from taking itself in.
    const fs::path work = folder / "NewProfile";
    const fs::path profile = work / (str_toupper(NplUuid_GenerateUUIDString()) + ".plProfile");
    const fs::path zipPath = folder / kZipName;

    try {
        if (!fs::create_directories(profile / "Profiles", error) || error)
            return fail("cannot create " + (profile / "Profiles").string() + ": " + error.message());

        Json manifest = {{"Device", {{"Model", ""}, {"UUID", ""}}},
                         {"Name", "Tessaro"},
                         {"Pages", {{"Current", ""}, {"Pages", Json::array()}}},
                         {"Version", "2.0"}};
        bool first = true;
        for (const NVTSPadlumePage& page : pages) {
            const std::string uuid = page.GetUUID();
            // The profile manifest lists the page by its UUID, while the folder is named with the
            // same 128 bits in base32. An empty name would make the page folder "Profiles" itself,
            // so it ends the export.
            const std::string pageFolderName = str_toupper(base32UUIDStringFromUUIDString(uuid));
            if (pageFolderName.empty())
                return fail("page UUID is not canonical: " + uuid);
            if (first)
                manifest["Pages"]["Current"] = uuid;
            first = false;
            manifest["Pages"]["Pages"].push_back(uuid);
            const fs::path pageFolder = profile / "Profiles" / pageFolderName;
            if (!fs::create_directory(pageFolder, error) || error)
                return fail("cannot create " + pageFolder.string() + ": " + error.message());
            if (!page.GetImages().empty()) {
                if (!fs::create_directory(pageFolder / "Images", error) || error)
                    return fail("cannot create " + (pageFolder / "Images").string() + ": " + error.message());
                for (const std::string& image : page.GetImages()) {
                    for (const auto& icon : kPadlumeIcons) {
                        // Image entries carry a folder prefix such as "Images/", so the icon is
                        // recognised by its file name within the entry. An image listed twice is
                        // simply written again with the same content.
                        if (image.find(icon.fileName) == std::string::npos)
                            continue;
                        if (!WriteFile(pageFolder / "Images" / icon.fileName, icon.svg))
                            return fail("cannot write " + (pageFolder / "Images" / icon.fileName).string());
                    }
                }
            }
            if (!WriteFile(pageFolder / "manifest.json", page.ToJSON().dump()))
                return fail("cannot write " + (pageFolder / "manifest.json").string());
        }
        if (!WriteFile(profile / "manifest.json", manifest.dump()))
            return fail("cannot write " + (profile / "manifest.json").string());
    } catch (const std::exception& exception) {  // text that is not UTF-8
        return fail(exception.what());
    }

    {
        // The block destroys the zip object before the finished file is examined below.
        CNplWrapZip zip(zipPath.string(), 0, -1);
        if (!zip.isOpen())
            return fail("cannot create " + zipPath.string());
        if (!zip.zipFolder(work.string(), 1, ""))
            return fail("cannot fill " + zipPath.string());
    }
    // On an error file_size returns the largest value, not 0, so error has to be tested after it.
    if (!fs::is_regular_file(zipPath, error) || fs::file_size(zipPath, error) == 0 || error)
        return fail("cannot finish " + zipPath.string());
    return zipPath.string();
}

// Accepts only the hyphenated 8-4-4-4-12 form, in either letter case, and returns 0, or -1 for
// anything else. Bytes converted before a failure stay in the array, so its content counts only
// after a 0.
int NVTSUUIDParse(const std::string& text, uint8_t bytes[16])
{
    // Bytes per group, two digits each: 16 bytes make 32 digits, and 4 hyphens bring the text to
    // 36 characters. The length check on that sum keeps the indexing below within the text.
    static const int groups[] = {4, 2, 2, 2, 6};
    if (text.size() != 36)
        return -1;
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    size_t at = 0;
    int out = 0;
    for (int g = 0; g < 5; ++g) {
        if (g > 0 && text[at++] != '-')
            return -1;
        for (int i = 0; i < groups[g]; ++i, at += 2) {
            const int high = hex(text[at]), low = hex(text[at + 1]);
            if (high < 0 || low < 0)
                return -1;
            bytes[out++] = uint8_t(high * 16 + low);
        }
    }
    return 0;
}

// Packs the 128 bits, highest first, into 26 digits and adds a closing 'z', 27 characters in all:
// 25 digits take 125 bits and the last one carries the remaining 3.
std::string base32UUIDStringFromUUIDString(const std::string& uuid)
{
    // Thirty-two digits: 0 to 9, a to t, then v and w; u is left out, so value 30 is v.
    static const char alphabet[] = "0123456789abcdefghijklmnopqrstvw";
    uint8_t bytes[16];
    if (NVTSUUIDParse(uuid, bytes) != 0)
        return {};
    std::string out;
    uint32_t buffer = 0;
    int bits = 0;
    for (uint8_t byte : bytes) {
        // Written bits may run out of the top of the buffer: at most 4 unwritten bits precede a
        // new byte, so only the lowest 12 matter.
        buffer = (buffer << 8) | byte;
        bits += 8;
        while (bits >= 5) {
            // The mask drops bits already written. A first byte of 0xff gives 255 >> 3 = 31, digit
            // w, and leaves 3 bits waiting.
            out.push_back(alphabet[(buffer >> (bits - 5)) & 31]);
            bits -= 5;
        }
    }
    // The leftover bits become the top of a last digit, filled up with zeros: 101 turns into
    // 10100, value 20, digit k.
    if (bits > 0)
        out.push_back(alphabet[(buffer << (5 - bits)) & 31]);
    out.push_back('z');
    return out;
}

// Changes ASCII letters only, whatever the locale; digits, hyphens and the bytes of multi-byte
// UTF-8 characters pass unchanged.
std::string str_toupper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}
