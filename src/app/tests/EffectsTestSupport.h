// The effects popover's fixture: the strip fixture's configuration whose microphone channel
// holds the sample recorder, "EQ" and "Comp" (Loopkeep units registered with the parameter
// service in the monitor and stream mixes, as a graph registers them, plus the "Vocara" node),
// and the installed plug-ins of the add-effect menu.
#pragma once

#include "app/controller/NVTSPopoverReopener.h"
#include "app/controller/NVTSPreferences.h"
#include "mixer-config/tools/NVTSFilterConfigurationManager.h"
#include "app/tests/StripTestSupport.h"
#include "app/views/NVTSEffectsSettingViewController.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/Simulation.h"
#include "core-audio/Simulation.h"
#include "dispatch/Simulation.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixing-engine/NVTSAudioEngineGraphNode.h"
#include "mixing-engine/NVTSAudioPlugin.h"
#include "mixing-engine/NVTSAudioPluginManager.h"
#include "mixing-engine/NVTSDenoiseAudioUnit.h"
#include "mixing-engine/NVTSPluginParameterCommunication.h"
#include "portable-core/time/NplUuid.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTest>
#include <QTimer>

#include <map>

namespace EffectsTest {

using namespace NVTSSharedNames;
using StripTest::kMicGroup;
using StripTest::kMicMember;

// Its type, subtype and manufacturer match the "aufx/Dado/Manu" part of the plug-in identifiers
// below. The two zeros are the flags and their mask, so a component search with it doesn't filter
// by flags.
inline const AudioComponentDescription kLoopkeep{kAudioUnitType_Effect, FourCC("Dado"), FourCC("Manu"), 0, 0};

// The installed plug-ins stay as the test sets them (a rescan would read the plug-in folder).
class FixedPluginManager : public NVTSAudioPluginManager {
public:
    void RescanPlugins(bool) override {}
};

// SetUp builds three layers that share identifiers: the effects in the channel's chain, one audio
// unit node per effect and mix registered under the effect's mFilterConfigID, and the menu's
// plug-in list. A parameter set for an effect thus reaches a real simulated unit. TearDown takes
// the layers apart in an order that matters.
class EffectsFixture : public StripTest::StripFixture {
protected:
    void SetUp() override
    {
        // Runs first because Group() and manager, used below, are inherited.
        StripTest::StripFixture::SetUp();
        CoreAudioSimulation::reset();
        AudioToolboxSimulation::reset();
        // Must come before the Node calls, whose component search has to find the noise reduction
        // unit.
        registerDenoiseAudioUnit();
        parameters = NVTSPluginParameterCommunication::getPluginParameterCommunicationInstance();
        store = std::make_unique<NVTSPreferences>(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        // User-scope settings persist on disk between runs, so leftovers of an earlier test would
        // otherwise show up here.
        store->clear();
        auto group = Group(kMicGroup);
        for (const auto& [id, name] : std::vector<std::pair<std::string, std::string>>{
                 {"rec", kSampleRecorderName}, {"eq", "EQ"}, {"comp", "Comp"}}) {
            // "eq" gets the plug-in identifier "/audiounit/aufx/Dado/Manu/Norvane: EQ"; only "rec"
            // takes the shared constant.
            auto effect = std::make_shared<NVTSFilterConfiguration>(
                id, id == "rec" ? kSampleRecorderPluginID : "/audiounit/aufx/Dado/Manu/Norvane: " + name, name, name,
                "Fx", "Norvane", "");
            effect->mActiveMixerIDs = {kMixIDMonitor, kMixIDStream};
            group->AddFilterConfiguration(effect);
        }
        // Leaves "comp" inactive in the monitor mix, so the two mixes differ. The loop below still
        // registers a unit for it in both.
        Group(kMicGroup)->GetFilterConfigurationWithID("comp")->mActiveMixerIDs = {kMixIDStream};
        for (const char* mix : {kMixIDMonitor, kMixIDStream}) {
            NVTSPluginParameterCommunication::NodeList nodes;
            for (const auto& effect : group->GetFilterConfigurations())
                nodes.push_back(Node(effect->mPluginDisplayName, effect->mFilterConfigID, kLoopkeep));
            // This node has no filter configuration behind it, so its name doubles as its filter
            // ID.
            nodes.push_back(Node(kDenoiseEffectName, kDenoiseEffectName, DenoiseAudioUnitComponentDescription()));
            // Registration goes by the channel's member, not its group: parameter calls need
            // kMicMember, chain lookups kMicGroup.
            parameters->startListeningToParametersForFiltersFromInput(kMicMember, &nodes, mix);
            registered.push_back(nodes);
        }
        auto plugins = std::make_shared<FixedPluginManager>();
        // Plugins() is virtual, and SetUp runs after construction, so a derived fixture's override
        // is the one called here.
        plugins->SetAvailablePlugins(Plugins());
        manager->mPluginManager = plugins;
    }
    void TearDown() override
    {
        NVTSEffectsMainWindowSeam::Get() = {};
        // The service goes before the units it was given are disposed below; from here on
        // `parameters` dangles.
        NVTSPluginParameterCommunication::deletePluginParameterCommunicationInstance();
        // Node created these instances with AudioComponentInstanceNew, so each needs its dispose
        // call, made before the simulation is reset.
        for (const auto& nodes : registered)
            for (const auto& node : nodes)
                AudioComponentInstanceDispose(node->mAudioUnit);
        AudioToolboxSimulation::reset();
        StripTest::StripFixture::TearDown();
        store.reset();
    }
    std::shared_ptr<NVTSAudioEngineGraphNode> Node(const std::string& name, const std::string& filterID,
                                                    const AudioComponentDescription& description)
    {
        auto node = std::make_shared<NVTSAudioEngineGraphNode>(name);
        node->mFilterID = filterID;
        AudioComponent component = AudioComponentFindNext(nullptr, &description);
        // ASSERT_NE can't be used in a function that returns a value. A missing component
        // therefore fails the test, but a node without a unit is still returned.
        EXPECT_NE(component, nullptr) << name;
        if (component) {
            EXPECT_EQ(AudioComponentInstanceNew(component, &node->mAudioUnit), noErr);
        }
        return node;
    }
    virtual NVTSAudioPluginManagerBase::PluginList Plugins()
    {
        // The two "Gate" entries share name, category and empty vendor and differ only in
        // identifier (gt01, gt02), so code keyed by name would merge them.
        auto plugin = [](const std::string& id, const std::string& name, const std::string& category,
                         const std::string& vendor) {
            return std::make_shared<NVTSAudioPlugin>(id, name, category, vendor, "", "");
        };
        return {plugin("/audiounit/aufx/Dado/Manu/Norvane: Norvane Sample Recorder", kSampleRecorderName, "Fx", "Norvane"),
                plugin("/audiounit/aufx/Dnse/NORV/Norvane: Vocara", kDenoiseEffectName, "Fx", "Norvane"),
                plugin("/audiounit/aufx/eq01/Acme/Acme: Equalizer", "Equalizer", "EQ", "Acme"),
                plugin("/audiounit/aufx/dl01/Acme/Acme: delay", "delay", "Time", "Acme"),
                plugin("/audiounit/aufx/gt01/Solo/Solo: Gate", "Gate", "Dynamics", ""),
                plugin("/audiounit/aufx/gt02/Solo/Solo: Gate", "Gate", "Dynamics", "")};
    }
    std::vector<std::string> ChainIDs(const std::string& groupID = kMicGroup)
    {
        std::vector<std::string> ids;
        for (const auto& effect : Group(groupID)->GetFilterConfigurations())
            ids.push_back(effect->mFilterConfigID);
        return ids;
    }
    std::vector<std::string> ChainNames(const std::string& groupID = kMicGroup)
    {
        std::vector<std::string> names;
        for (const auto& effect : Group(groupID)->GetFilterConfigurations())
            names.push_back(effect->mPluginDisplayName);
        return names;
    }
    std::unique_ptr<NVTSEffectsSettingViewController> Popover(const std::string& groupID = kMicGroup)
    {
        return std::make_unique<NVTSEffectsSettingViewController>(manager, Group(groupID), nullptr);
    }

    std::unique_ptr<NVTSPreferences> store;
    // Not owned: points to the service's single instance, valid from SetUp until TearDown deletes
    // it.
    NVTSPluginParameterCommunication* parameters = nullptr;
    // One node list per mix; holding the nodes keeps their units reachable for disposal.
    std::vector<NVTSPluginParameterCommunication::NodeList> registered;
};

// Runs the event loop until the posted zero-delay work has run.
inline void RunPosted()
{
    // Posted work may post more, which can need another pass. The fixed count also ends the loop
    // when work keeps reposting itself.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

// Answers the next modal box, once it shows, by clicking the named button (after ticking its
// check box when asked).
inline void AnswerNextBox(const char* button, bool tick = false)
{
    // Call this before opening the box: a modal box blocks its caller, and the timer fires from
    // the box's own event loop. `button` is captured as a pointer, so the text must outlive the
    // wait, as a literal does.
    auto* poll = new QTimer(QCoreApplication::instance());
    QObject::connect(poll, &QTimer::timeout, [poll, button, tick] {
        QWidget* box = QApplication::activeModalWidget();
        if (!box)
            return;
        // Stopped before the click, since the click may open a second box whose event loop would
        // fire the timer again. deleteLater keeps the timer alive while this handler runs.
        poll->stop();
        poll->deleteLater();
        if (tick)
            if (auto* check = box->findChild<QAbstractButton*>("checkBox"))
                check->setChecked(true);
        // The lookup goes by object name, not by visible label, and happens once, so the name must
        // match exactly.
        if (auto* target = box->findChild<QAbstractButton*>(button))
            target->click();
    });
    poll->start(1);
}

}  // namespace EffectsTest
