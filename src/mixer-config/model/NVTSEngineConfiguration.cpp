/*
 * Keeps the mixer's channels and outputs in two ordered lists and serves edits and lookups on
 * them. Index calls check their range and work on top-level entries, while getInputWithID also
 * searches inside groups and returns the first match as a weak pointer. Filter calls for one item
 * go through that lookup and hand the work to the item found, so an unknown identifier changes
 * nothing. The lists own their entries, and the scans call methods on them without a null test, so
 * null must never get in.
 */
#include "mixer-config/model/NVTSEngineConfiguration.h"

#include "portable-core/log/DebugPrint.h"

#include <algorithm>

namespace {
NPL_DBG_MODULE("NVTSEngineConfiguration");

// Shifts only the 26 ASCII capitals: 'Q' (81) becomes 81 - 65 + 97 = 113, which is 'q'. Other
// bytes, including those of multi-byte UTF-8 characters, pass through unchanged, and the locale
// has no influence.
std::string asciiLower(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// Gives null both for a plain input and for a null pointer, so callers need a single test. A
// non-null result shares ownership with the argument.
std::shared_ptr<NVTSInputConfigurationGroup> asGroup(const std::shared_ptr<NVTSInputConfiguration>& input)
{
    return std::dynamic_pointer_cast<NVTSInputConfigurationGroup>(input);
}
}  // namespace

// The buffer setting is created here because the accessors in the header dereference
// mBufferSetting without a null check.
NVTSEngineConfiguration::NVTSEngineConfiguration() : mBufferSetting(std::make_shared<NVTSEngineBufferSetting>()) {}

// Counted afresh on each call, so a changed availability shows at once without a tally to
// maintain.
uint64_t NVTSEngineConfiguration::getActiveOutputCount() const
{
    return static_cast<uint64_t>(
        std::count_if(mOutputs.begin(), mOutputs.end(), [](const auto& output) { return output->GetIsAvailable(); }));
}

NVTSInputConfigurationGroupList NVTSEngineConfiguration::GetInputGroups() const
{
    NVTSInputConfigurationGroupList groups;
    for (const auto& input : mInputs)
        if (auto group = asGroup(input))
            groups.push_back(group);
    return groups;
}

// With mInputs holding mic, a group G of a and b, and app, the result is mic, G, a, b, app: five
// entries where getInputCount gives 3. Groups are opened one level deep; a member that was itself
// a group would not be expanded.
NVTSInputConfigurationList NVTSEngineConfiguration::GetAllInputsDeep() const
{
    NVTSInputConfigurationList all;
    for (const auto& input : mInputs) {
        all.push_back(input);
        if (auto group = asGroup(input))
            for (const auto& member : group->GetInputs())
                all.push_back(member);
    }
    return all;
}

// For the same mic, G (a, b), app the result is mic, a, b, app. An empty group contributes
// nothing.
NVTSInputConfigurationList NVTSEngineConfiguration::GetPlainInputsDeep() const
{
    NVTSInputConfigurationList plain;
    for (const auto& input : mInputs) {
        if (auto group = asGroup(input)) {
            for (const auto& member : group->GetInputs())
                plain.push_back(member);
        } else {
            plain.push_back(input);
        }
    }
    return plain;
}

// The weak result does not keep the input alive. Lock it and test for null, since it is empty for
// an index at or past the count and expires once the input loses its last owner.
NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::getInputAtIndex(uint64_t index) const
{
    if (index >= mInputs.size()) {
        NPL_ERR("Index <%lu> for input out of range", static_cast<unsigned long>(index));
        return {};
    }
    return mInputs[index];
}

// An empty result means either an index out of range, which getInputAtIndex logs, or a plain input
// at that place, which leaves no log line.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfiguration::getInputGroupAtIndex(uint64_t index) const
{
    return asGroup(getInputAtIndex(index).lock());
}

// Unlike getInputAtIndex, an index out of range gives the empty result silently.
std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfiguration::getOutputAtIndex(uint64_t index) const
{
    if (index >= mOutputs.size())
        return {};
    return mOutputs[index];
}

// Compares exactly, case included, in the order of GetAllInputsDeep. With duplicate identifiers
// the earlier entry hides the later one, and a group is met before its own members.
NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::getInputWithID(const std::string& identifier) const
{
    for (const auto& input : GetAllInputsDeep())
        if (input->GetIdentifier() == identifier)
            return input;
    return {};
}

// The cast comes after the search, so when the first item with this identifier is a plain input
// the result is empty, even if a group further on carries the same identifier.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfiguration::GetInputGroupWithID(
    const std::string& identifier) const
{
    return asGroup(getInputWithID(identifier).lock());
}

// Never returns a group found at the top level. A plain top-level input matches too, so a hit does
// not prove membership in a group; GetInputGroupWithChildInputID answers that question.
NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::GetChildInputWithID(const std::string& identifier) const
{
    for (const auto& input : GetPlainInputsDeep())
        if (input->GetIdentifier() == identifier)
            return input;
    return {};
}

// Looks only inside groups, so a plain top-level input gives an empty result. If several groups
// hold the identifier, the first in channel order wins.
std::weak_ptr<NVTSInputConfigurationGroup> NVTSEngineConfiguration::GetInputGroupWithChildInputID(
    const std::string& identifier) const
{
    for (const auto& group : GetInputGroups())
        for (const auto& member : group->GetInputs())
            if (member->GetIdentifier() == identifier)
                return group;
    return {};
}

// The index refers to mInputs, so a group member yields mInvalidIndex even though getInputWithID
// finds it. The range checks of the index calls refuse that value.
uint64_t NVTSEngineConfiguration::GetIndexOfInputWithID(const std::string& identifier) const
{
    for (size_t i = 0; i < mInputs.size(); ++i)
        if (mInputs[i]->GetIdentifier() == identifier)
            return i;
    return mInvalidIndex;
}

bool NVTSEngineConfiguration::GetHasAnyInputsWithIDs(const std::vector<std::string>& identifiers) const
{
    // Built once, outside the loop, since flattening the groups again for each wanted identifier
    // would give the same list.
    const auto all = GetAllInputsDeep();
    for (const auto& identifier : identifiers) {
        const std::string wanted = asciiLower(identifier);
        for (const auto& input : all)
            if (asciiLower(input->GetIdentifier()) == wanted)
                return true;
    }
    return false;
}

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfiguration::getOutputWithID(const std::string& identifier,
                                                                                bool matchSecondary) const
{
    for (const auto& output : mOutputs) {
        // The const reference stays usable for this pass whether the conditional yields the member
        // itself or a temporary copy.
        const std::string& compared = matchSecondary ? output->mSecondaryOutputID : output->GetIdentifier();
        if (compared == identifier)
            return output;
    }
    return {};
}

std::string NVTSEngineConfiguration::GetOutputIDForMixerID(const std::string& mixerID) const
{
    for (const auto& output : mOutputs)
        if (output->mMixerID == mixerID)
            return output->GetIdentifier();
    return "";
}

// An empty result does not tell a mixer ID without an output from an output that has no secondary
// identifier.
std::string NVTSEngineConfiguration::GetSecondaryOutputIDForMixerID(const std::string& mixerID) const
{
    for (const auto& output : mOutputs)
        if (output->mMixerID == mixerID)
            return output->mSecondaryOutputID;
    return "";
}

NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::insertInput(const std::string& identifier,
                                                                   const std::string& name,
                                                                   NVTSEngineItemType itemType, uint64_t index)
{
    // An index equal to the count is allowed and appends: with 3 inputs, 0 to 3 are accepted and 4
    // is refused.
    if (index > mInputs.size()) {
        NPL_ERR("Index <%lu> for input out of range", static_cast<unsigned long>(index));
        return {};
    }
    auto input = std::make_shared<NVTSInputConfiguration>(identifier, name, itemType);
    mInputs.insert(mInputs.begin() + static_cast<ptrdiff_t>(index), input);
    // mInputs holds an owning reference by now, so the weak pointer made from this local remains
    // valid after the return.
    return input;
}

void NVTSEngineConfiguration::insertInput(std::shared_ptr<NVTSInputConfiguration> input, uint64_t index)
{
    // Null is stopped before it reaches the list, because the lookups call GetIdentifier on
    // entries without testing them.
    if (!input) {
        dbgCheckAssertion(false, "insertInput", __FILE__, __LINE__);
        return;
    }
    if (index > mInputs.size()) {
        NPL_ERR("Index <%lu> for input out of range", static_cast<unsigned long>(index));
        return;
    }
    mInputs.insert(mInputs.begin() + static_cast<ptrdiff_t>(index), std::move(input));
}

// The upcast lets a group share insertInput's null and range checks. A null group stays null
// through the cast and is refused there.
void NVTSEngineConfiguration::insertInputGroup(std::shared_ptr<NVTSInputConfigurationGroup> group, uint64_t index)
{
    insertInput(std::static_pointer_cast<NVTSInputConfiguration>(std::move(group)), index);
}

// Erasing drops the list's reference, so weak pointers handed out earlier expire unless another
// owner remains. Later channels move down by one, which makes stored indexes stale.
void NVTSEngineConfiguration::removeInputAtIndex(uint64_t index)
{
    if (index >= mInputs.size()) {
        NPL_ERR("Index <%lu> for input out of range", static_cast<unsigned long>(index));
        return;
    }
    mInputs.erase(mInputs.begin() + static_cast<ptrdiff_t>(index));
}

// Moves one entry and keeps the order of the rest. With A, B, C, D, moving 0 to 2 passes through
// B, A, C, D and ends as B, C, A, D; moving 3 to 1 gives A, D, B, C. The target is the final
// position, not an insertion point, so the count itself is refused here although the inserts
// accept it. Equal indexes run neither loop.
void NVTSEngineConfiguration::MoveInputAtIndexToIndex(uint64_t from, uint64_t to)
{
    if (from >= mInputs.size() || to >= mInputs.size()) {
        NPL_ERR("Move of input from <%lu> to <%lu> out of range", static_cast<unsigned long>(from),
                static_cast<unsigned long>(to));
        return;
    }
    // Neighbour swaps: no reference is released or taken during the move.
    for (uint64_t i = from; i < to; ++i)
        std::swap(mInputs[i], mInputs[i + 1]);
    for (uint64_t i = from; i > to; --i)
        std::swap(mInputs[i], mInputs[i - 1]);
}

NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::AddInputToGroup(const std::string& identifier,
                                                                       const std::string& name,
                                                                       NVTSEngineItemType itemType,
                                                                       const std::string& groupIdentifier)
{
    auto group = GetInputGroupWithID(groupIdentifier).lock();
    // Also taken when the identifier belongs to a plain input. Nothing has been created yet, and
    // no log line is written.
    if (!group)
        return {};
    auto input = std::make_shared<NVTSInputConfiguration>(identifier, name, itemType);
    group->AddInput(input);
    return input;
}

NVTSInputConfigurationWeakPtr NVTSEngineConfiguration::AddInputToGroup(const NVTSSystemInputDevice& device,
                                                                       const std::string& groupIdentifier)
{
    // Only the device's identifier, name and item type are passed on.
    return AddInputToGroup(device.mIdentifier, device.mName, device.mItemType, groupIdentifier);
}

void NVTSEngineConfiguration::removeInputFromGroup(const std::string& inputIdentifier,
                                                   const std::string& groupIdentifier)
{
    if (auto group = GetInputGroupWithID(groupIdentifier).lock())
        group->removeInputWithID(inputIdentifier);
}

std::weak_ptr<NVTSOutputConfiguration> NVTSEngineConfiguration::insertOutput(
    const std::string& identifier, const std::string& name, NVTSEngineItemType itemType, const std::string& mixerID,
    NVTSAudioOutputTerminalType terminalType, uint64_t index)
{
    if (index > mOutputs.size()) {
        NPL_ERR("Index <%lu> for output out of range", static_cast<unsigned long>(index));
        return {};
    }
    auto output = std::make_shared<NVTSOutputConfiguration>(identifier, name, itemType, mixerID);
    // The constructor does not take the terminal type, so it is set before the output enters the
    // list.
    output->mTerminalType = terminalType;
    mOutputs.insert(mOutputs.begin() + static_cast<ptrdiff_t>(index), output);
    return output;
}

void NVTSEngineConfiguration::insertOutput(std::shared_ptr<NVTSOutputConfiguration> output, uint64_t index)
{
    if (!output) {
        dbgCheckAssertion(false, "insertOutput", __FILE__, __LINE__);
        return;
    }
    if (index > mOutputs.size()) {
        NPL_ERR("Index <%lu> for output out of range", static_cast<unsigned long>(index));
        return;
    }
    mOutputs.insert(mOutputs.begin() + static_cast<ptrdiff_t>(index), std::move(output));
}

void NVTSEngineConfiguration::removeOutputAtIndex(uint64_t index)
{
    if (index >= mOutputs.size()) {
        NPL_ERR("Index <%lu> for output out of range", static_cast<unsigned long>(index));
        return;
    }
    mOutputs.erase(mOutputs.begin() + static_cast<ptrdiff_t>(index));
}

uint64_t NVTSEngineConfiguration::GetFilterCountForInputWithID(const std::string& identifier) const
{
    auto input = getInputWithID(identifier).lock();
    // 0 stands for an unknown identifier as well as for an empty chain, so a loop bounded by it
    // simply does not run.
    return input ? input->GetFilterCount() : 0;
}

// For an unknown identifier the filter is not stored, and the reference passed in is released on
// return.
void NVTSEngineConfiguration::AddFilterConfigurationForInputWithID(const std::string& identifier,
                                                                   std::shared_ptr<NVTSFilterConfiguration> filter)
{
    if (auto input = getInputWithID(identifier).lock())
        input->AddFilterConfiguration(std::move(filter));
}

void NVTSEngineConfiguration::InsertFilterConfigurationAtIndexForInputWithID(
    const std::string& identifier, uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    if (auto input = getInputWithID(identifier).lock())
        input->InsertFilterConfigurationAtIndex(index, std::move(filter));
}

void NVTSEngineConfiguration::SetFilterConfigurationAtIndexForInputWithID(
    const std::string& identifier, uint64_t index, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    // A group passes the call on to its members itself, with the same shared effect.
    if (auto input = getInputWithID(identifier).lock())
        input->SetFilterConfigurationAtIndex(index, std::move(filter));
}

void NVTSEngineConfiguration::SetFilterConfigurationForInputFilterWithID(
    const std::string& identifier, const std::string& filterID, std::shared_ptr<NVTSFilterConfiguration> filter)
{
    if (auto input = getInputWithID(identifier).lock())
        input->SetFilterConfigurationWithID(filterID, std::move(filter));
}

std::shared_ptr<NVTSFilterConfiguration> NVTSEngineConfiguration::GetFilterConfigurationAtIndexForInputWithID(
    const std::string& identifier, uint64_t index) const
{
    auto input = getInputWithID(identifier).lock();
    return input ? input->GetFilterConfigurationAtIndex(index) : nullptr;
}

void NVTSEngineConfiguration::RemoveFilterConfigurationAtIndexForInputWithID(const std::string& identifier,
                                                                             uint64_t index)
{
    if (auto input = getInputWithID(identifier).lock())
        input->RemoveFilterConfigurationAtIndex(index);
}

// Walks top-level entries only; members of a group are not visited on their own. Each chain is
// fetched by identifier rather than from the entry at hand, so the result relies on identifiers
// being unique. An input with 4 filters costs five lookups, one for the count and one for each
// filter.
NVTSFilterConfigurationList NVTSEngineConfiguration::GetAllFilterConfigurations() const
{
    NVTSFilterConfigurationList all;
    for (const auto& input : mInputs) {
        const std::string identifier = input->GetIdentifier();
        const uint64_t count = GetFilterCountForInputWithID(identifier);
        for (uint64_t i = 0; i < count; ++i)
            all.push_back(GetFilterConfigurationAtIndexForInputWithID(identifier, i));
    }
    return all;
}

// Starts from mInputs and not from GetAllInputsDeep, which would run the removal twice on each
// group member.
void NVTSEngineConfiguration::RemoveAllFilterConfigurationsWithPluginIDs(const std::vector<std::string>& pluginIDs)
{
    // A group removes from its own chain and then from each member's.
    for (const auto& input : mInputs)
        input->RemoveAllFilterConfigurationsWithPluginIDs(pluginIDs);
}
