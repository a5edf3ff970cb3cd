// Effect rows and the effect list: enable state, delete with its confirmation, copy and paste
// through the clipboard, drops; the plug-in tree of the add-effect menu.
#include "app/tests/EffectsTestSupport.h"
#include "app/views/NVTSEffectListView.h"
#include "app/views/NVTSEffectRowView.h"
#include "app/views/NVTSPluginTreeNode.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "audio-toolbox/AudioToolbox.h"
#include "audio-toolbox/EffectGuard.h"
#include "audio-toolbox/Simulation.h"
#include "portable-core/tests/TestOutputFolder.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QStackedWidget>

#include <fstream>

namespace {

using namespace EffectsTest;

class EffectListTest : public EffectsFixture {
protected:
    NVTSEffectListView* List(NVTSEffectsSettingViewController& popover)
    {
        return popover.contentView()->findChild<NVTSEffectListView*>("listView");
    }
};

TEST_F(EffectListTest, RowsShowTheChainWithoutTheRecorderAndTheMonitorMixEnableState)
{
    auto popover = Popover();
    popover->updateUI();
    auto* list = List(*popover);
    ASSERT_EQ(list->count(), 2);
    auto* eq = list->rowViewForRow(0);
    auto* comp = list->rowViewForRow(1);
    EXPECT_EQ(eq->form()->effectsLabel->text(), "EQ");
    EXPECT_TRUE(eq->form()->enableEffectButton->isChecked());
    EXPECT_EQ(comp->form()->effectsLabel->text(), "Comp");
    EXPECT_FALSE(comp->form()->enableEffectButton->isChecked()) << "active in the stream mix only";
    EXPECT_EQ(list->GetRowViewForFilterConfigID("comp"), comp);
    EXPECT_EQ(list->GetRowViewForFilterConfigID("nope"), nullptr);
    EXPECT_EQ(list->itemDelegate()->sizeHint(QStyleOptionViewItem(), list->model()->index(0, 0)).height(), 29);

    // A fresh row, then the reverb that cannot be switched.
    NVTSEffectRowView fresh(manager, Group(kMicGroup), popover.get(), nullptr);
    EXPECT_EQ(fresh.form()->effectsLabel->text(), "TextLabel");
    EXPECT_FALSE(fresh.form()->enableEffectButton->isChecked());
    EXPECT_TRUE(fresh.form()->enableEffectButton->isEnabled());
    auto reverb = std::make_shared<NVTSFilterConfiguration>("rv", "/audiounit/aufx/rvb2/appl/Apple: AUReverb2", "R",
                                                            "Reverb", "", "", "");
    fresh.setFilterConfig(reverb);
    EXPECT_FALSE(fresh.form()->enableEffectButton->isEnabled());

    // The enable button goes through the manager, and the row redraws from its notice.
    comp->form()->enableEffectButton->click();
    EXPECT_EQ(Group(kMicGroup)->GetFilterConfigurationWithID("comp")->mActiveMixerIDs,
              (std::set<std::string>{kMixIDMonitor, kMixIDStream}));
    EXPECT_TRUE(list->rowViewForRow(1)->form()->enableEffectButton->isChecked());
}

// A list the plug-in scan has not completed yet.
class ScanningPluginManager : public FixedPluginManager {
public:
    void SetComplete(bool complete) { mListComplete = complete; }
};

// A plug-in that refuses every layout it is prepared for.
AudioComponentPlugInInstance* OpenRefusing()
{
    static int instance;
    return reinterpret_cast<AudioComponentPlugInInstance*>(&instance);
}
void CloseRefusing(AudioComponentPlugInInstance*) {}
int32_t Refuse(AudioComponentPlugInInstance*, double, uint32_t, uint32_t) { return -1; }

// An effect without a unit says why in its row, not only when its editor is opened: its plug-in
// crashed or hung an earlier run, cannot run on its channel, or the plug-in scan has not
// described it yet.
TEST_F(EffectListTest, RowsMarkEffectsBypassedOrNotLoadedYet)
{
    static AudioComponentPlugInInterface refusing{};
    refusing.interfaceVersion = 1;
    refusing.open = OpenRefusing;
    refusing.close = CloseRefusing;
    refusing.prepare = Refuse;
    const AudioComponentDescription refusingEffect{kAudioUnitType_Effect, FourCC("Rfse"), FourCC("Test"), 0, 0};
    AudioToolboxSimulation::registerComponent(refusingEffect, "Test: Refuse", 1, &refusing);
    AUGraph graph = nullptr;
    AUNode node = 0;
    ASSERT_EQ(NewAUGraph(&graph), noErr);
    ASSERT_EQ(AUGraphAddNode(graph, &refusingEffect, &node), noErr);
    EXPECT_EQ(AUGraphInitialize(graph), noErr) << "the graph runs without the effect";
    DisposeAUGraph(graph);

    const TestOutputFolder marks("effect-row-guard");
    std::ofstream(marks.path() / "crashed-999999999-0") << "aufx/Crsh/Test\tTest: Crash\n";
    AudioEffectGuard::setFolder(marks.path().string());
    auto plugins = std::make_shared<ScanningPluginManager>();
    plugins->SetAvailablePlugins(Plugins());
    manager->mPluginManager = plugins;
    auto popover = Popover();
    struct Case {
        const char* pluginID;
        bool listComplete;
        const char* shown;
    };
    for (const Case& c : {Case{"/audiounit/aufx/Crsh/Test/Test: Crash", true, "Crash (bypassed)"},
                          Case{"/audiounit/aufx/Crsh/Test/Test: Crash", false, "Crash (bypassed)"},
                          Case{"/audiounit/aufx/Rfse/Test/Test: Refuse", true, "Refuse (bypassed)"},
                          Case{"/audiounit/aufx/Late/Test/Test: Late", false, "Late (not loaded yet)"},
                          Case{"/audiounit/aufx/Late/Test/Test: Late", true, "Late"},
                          Case{"/audiounit/aufx/eq01/Acme/Acme: Equalizer", false, "Equalizer"}}) {
        plugins->SetComplete(c.listComplete);
        const std::string name = std::string(c.pluginID).substr(std::string(c.pluginID).rfind(' ') + 1);
        NVTSEffectRowView row(manager, Group(kMicGroup), popover.get(), nullptr);
        row.setFilterConfig(std::make_shared<NVTSFilterConfiguration>("x", c.pluginID, name, name, "", "", ""));
        EXPECT_EQ(row.form()->effectsLabel->text().toStdString(), c.shown) << c.pluginID << " " << c.listComplete;
        EXPECT_EQ(row.form()->effectsLabel->toolTip().isEmpty(), std::string(c.shown) == name) << c.shown;
        if (std::string(c.shown) == "Crash (bypassed)" && c.listComplete) {
            row.resize(300, 32);
            AppWidgetsTest::saveScreenshots(&row, QStringLiteral("effect-row-bypassed"));
        }
    }
    // An open row follows the scan: once the list is complete it no longer says "not loaded yet".
    plugins->SetComplete(false);
    NVTSEffectRowView row(manager, Group(kMicGroup), popover.get(), nullptr);
    row.setFilterConfig(std::make_shared<NVTSFilterConfiguration>("x", "/audiounit/aufx/Late/Test/Test: Late", "Late",
                                                                  "Late", "", "", ""));
    EXPECT_EQ(row.form()->effectsLabel->text().toStdString(), "Late (not loaded yet)");
    plugins->SetComplete(true);
    NVTSEffectRowView::updateEveryRow();  // what the scan's end does (InstalledPluginsScanned)
    EXPECT_EQ(row.form()->effectsLabel->text().toStdString(), "Late");
    AudioEffectGuard::setFolder("");
    AudioToolboxSimulation::reset();
}

// An effect whose host has not made it yet reads "(starting)"; the rows of an open list change
// when the host's notice reaches the GUI thread (no timer): ready, or bypassed when it faulted.
TEST_F(EffectListTest, RowsOfAnOpenListFollowTheirEffectHosts)
{
    auto popover = Popover();
    popover->updateUI();
    auto* list = List(*popover);
    auto* eq = list->GetRowViewForFilterConfigID("eq");
    auto* comp = list->GetRowViewForFilterConfigID("comp");
    ASSERT_TRUE(eq && comp);
    const std::string id = eq->filterConfig->mPluginID;
    const AudioComponentDescription effect{NVTSAudioPluginManager::GetComponentTypeCodeForIdentifier(id),
                                           NVTSAudioPluginManager::GetEffectTypeCodeForIdentifier(id),
                                           NVTSAudioPluginManager::GetManufacturerCodeForIdentifier(id), 0, 0};
    AudioToolboxSimulation::setEffectStarting(effect, true);
    EXPECT_EQ(eq->form()->effectsLabel->text(), "EQ") << "not before the notice is handled";
    RunPosted();
    EXPECT_EQ(eq->form()->effectsLabel->text(), "EQ (starting)");
    EXPECT_EQ(comp->form()->effectsLabel->text(), "Comp (starting)") << "an effect of the same plug-in";
    EXPECT_FALSE(eq->form()->effectsLabel->toolTip().isEmpty());
    eq->resize(300, 32);
    AppWidgetsTest::saveScreenshots(eq, QStringLiteral("effect-row-starting"));

    AudioToolboxSimulation::setEffectStarting(effect, false);
    RunPosted();
    EXPECT_EQ(eq->form()->effectsLabel->text(), "EQ") << "ready: it plays in its chain";
    EXPECT_TRUE(eq->form()->effectsLabel->toolTip().isEmpty());

    // A host that faults while the effect starts: bypassed, told by the same notice.
    AudioToolboxSimulation::setEffectStarting(effect, true);
    RunPosted();
    AudioToolboxSimulation::reportEffectFault(effect, "Norvane: EQ", AudioEffectGuard::Reason::Loading);
    AudioToolboxSimulation::setEffectStarting(effect, false);
    RunPosted();
    EXPECT_EQ(eq->form()->effectsLabel->text(), "EQ (bypassed)");
    AudioEffectGuard::enableAgain({AudioEffectGuard::effectKey(effect)});
}

TEST_F(EffectListTest, DeleteAsksAndTheDontAskBitIsStoredEvenOnCancel)
{
    auto popover = Popover();
    popover->updateUI();
    auto* list = List(*popover);
    int reopened = 0;
    NVTSPopoverReopener::RegisterReopenerWithID(NVTSEffectsSettingViewController::kPopoverReopenerID,
                                                [&] { ++reopened; });

    // Cancel with "Don't ask me again": the effect stays, the preference is stored, reopened.
    AnswerNextBox("cancelButton", true);
    list->rowViewForRow(0)->form()->removeEffectButton->click();
    RunPosted();
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "eq", "comp"}));
    EXPECT_TRUE(NVTSPreferences::GetInstance()->dontShowAlertOnDeleteAudioEffect());
    EXPECT_EQ(reopened, 1);

    // Now without a box: removed, the popover refreshed in place and not reopened.
    int changes = 0;
    QObject::connect(popover.get(), &NVTSEffectsSettingViewController::effectsConfigChanged, [&] { ++changes; });
    list->rowViewForRow(0)->form()->removeEffectButton->click();
    RunPosted();
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "comp"}));
    EXPECT_EQ(reopened, 1);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(list->count(), 1);

    // A delete whose popover is gone by the next turn does not touch it.
    list->rowViewForRow(0)->form()->removeEffectButton->click();
    popover.reset();
    RunPosted();
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec"}));
    NVTSPopoverReopener::UnregisterReopenerWithID(NVTSEffectsSettingViewController::kPopoverReopenerID);
}

TEST_F(EffectListTest, DeleteConfirmedRemovesAndAnUnknownIdAsksNothing)
{
    AnswerNextBox("acceptButton");
    NVTSEffectRowView::deleteFilterWithConfigID(manager, Group(kMicGroup), "eq");
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "comp"}));
    NVTSEffectRowView::deleteFilterWithConfigID(manager, Group(kMicGroup), "gone");  // no box would block here
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "comp"}));
}

// The paste itself goes through the program's main window: app-ui-tests. Here, without the
// program's application object, it changes nothing.
TEST_F(EffectListTest, CopyPutsTheSortedIndentedDocumentAndPasteNeedsTheProgramsMainWindow)
{
    auto popover = Popover();
    popover->updateUI();
    auto* list = List(*popover);
    Group(kMicGroup)->GetFilterConfigurationWithID("eq")->mFilterSettings = {1, 2, 3};

    QMenu menu;
    auto actions = list->makeContextMenuActions(&menu);
    EXPECT_FALSE(actions[1]->isEnabled()) << "nothing selected: no copy";
    EXPECT_TRUE(actions[0]->isEnabled());
    menu.clear();

    list->item(0)->setSelected(true);
    list->copyEffectTriggered();
    const QMimeData* clip = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(clip->hasFormat("com.tessaro.filterconfig"));
    EXPECT_FALSE(clip->hasText()) << "no other format";
    const QByteArray copied = clip->data("com.tessaro.filterconfig");

    // Python writes the same document: indent 4, sorted keys.
    QProcess python;
    python.start("python3", {"-c", "import json,sys; d=json.loads(sys.stdin.buffer.read());"
                                   "sys.stdout.write(json.dumps(d, indent=4, sort_keys=True))"});
    python.write(copied);
    python.closeWriteChannel();
    ASSERT_TRUE(python.waitForFinished(20000));
    EXPECT_EQ(python.readAllStandardOutput(), copied);
    EXPECT_TRUE(copied.contains("\"appVersion\": \"\""));
    EXPECT_TRUE(copied.contains("\"pluginDisplayName\": \"EQ\""));

    auto pasteActions = list->makeContextMenuActions(&menu);
    EXPECT_TRUE(pasteActions[2]->isEnabled());
    int changes = 0;
    QObject::connect(list, &NVTSEffectListView::effectsConfigChanged, [&] { ++changes; });
    list->pasteEffectTriggered();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "eq", "comp"}));
}

TEST_F(EffectListTest, PlainTextAndDataThatIsNotAnEffectDocumentAreNotPasted)
{
    auto popover = Popover();
    auto* list = List(*popover);
    list->item(0);
    int changes = 0;
    QObject::connect(list, &NVTSEffectListView::effectsConfigChanged, [&] { ++changes; });
    const std::string document =
        NVTSFilterConfigurationManager::JSONStringFromFilterConfigurations(Group(kMicGroup)->GetFilterConfigurations(), "");

    auto* text = new QMimeData;
    text->setText(QString::fromStdString(document));
    QApplication::clipboard()->setMimeData(text);
    QMenu menu;
    EXPECT_FALSE(list->makeContextMenuActions(&menu)[2]->isEnabled()) << "the JSON as plain text only";
    list->pasteEffectTriggered();

    for (const QByteArray& data : {QByteArray("not json {"), QByteArray(""), QByteArray("\xff\xfe\x00", 3),
                                   QByteArray("{\"filterConfigurations\": 5}"), QByteArray("[1, 2]"),
                                   QByteArray("{\"filterConfigurations\": []}")}) {
        auto* mime = new QMimeData;
        mime->setData("com.tessaro.filterconfig", data);
        QApplication::clipboard()->setMimeData(mime);
        list->pasteEffectTriggered();
    }
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "eq", "comp"}));
}

TEST_F(EffectListTest, ADropReportsFromAndToAndLeavesNothingSelected)
{
    auto popover = Popover();
    popover->updateUI();
    popover->contentView()->show();
    auto* list = List(*popover);
    QApplication::processEvents();
    std::vector<std::pair<int, int>> reorders;
    QObject::connect(list, &NVTSEffectListView::effectsReordered, [&](int from, int to) { reorders.push_back({from, to}); });

    list->setCurrentRow(0);
    list->item(0)->setSelected(true);
    auto* data = list->model()->mimeData({list->model()->index(0, 0)});
    const QRect second = list->visualItemRect(list->item(1));
    const QPoint target(second.center().x(), second.bottom() - 2);
    // The window system's drag loop is not there offscreen: the list's handlers are called as it
    // would call them.
    struct Handlers : NVTSEffectListView {
        using NVTSEffectListView::dragEnterEvent;
        using NVTSEffectListView::dragMoveEvent;
        using NVTSEffectListView::dropEvent;
    };
    QDragEnterEvent enter(target, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    (list->*static_cast<void (QAbstractItemView::*)(QDragEnterEvent*)>(&Handlers::dragEnterEvent))(&enter);
    QDragMoveEvent move(target, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    (list->*static_cast<void (QListView::*)(QDragMoveEvent*)>(&Handlers::dragMoveEvent))(&move);
    QDropEvent drop(QPointF(target), Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
    (list->*static_cast<void (NVTSEffectListView::*)(QDropEvent*)>(&Handlers::dropEvent))(&drop);
    ASSERT_EQ(reorders.size(), 1u);
    EXPECT_EQ(reorders[0].first, 0);
    EXPECT_TRUE(list->selectedItems().isEmpty());
    // Without a drag source Qt does not move the row here, so the popover's answer to a drag of
    // the first row to the second is driven directly: the recorder stays first, chain index 1
    // moves to 2.
    popover->effectsReordered(0, 1);
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "comp", "eq"}));
    EXPECT_EQ(list->rowViewForRow(0)->filterConfig->mFilterConfigID, "comp");
    popover->effectsReordered(1, 1);
    EXPECT_EQ(ChainIDs(), (std::vector<std::string>{"rec", "comp", "eq"}));
    delete data;
}

// The plug-in tree: byte order, single-group levels skipped, equal names kept apart.
TEST(PluginTreeTest, OrdersByBytesCollapsesSingleGroupsAndKeepsEqualNames)
{
    auto names = [](const auto& nodes) {
        std::vector<std::string> result;
        for (const auto& node : nodes)
            result.push_back(node->name);
        return result;
    };
    NVTSPluginTreeNode root;
    const std::vector<std::array<std::string, 4>> plugins = {
        {"zeta", "Dyn", "Comp", "id1"},  {"Acme", "EQ", "Eq", "id2"},           {"Acme", "Time", "delay", "id3"},
        {"Acme", "EQ", "Air", "id4"},    {"Misc. Vendors", "Dynamics", "Gate", "id5"},
        {"Misc. Vendors", "Dynamics", "Gate", "id6"}};
    for (const auto& [vendor, category, name, id] : plugins) {
        std::list<std::string> path{vendor, category};
        root.addLeafNode(path, name, id);
    }
    root.removeNodesWithoutSiblings();
    EXPECT_EQ(names(root.children), (std::vector<std::string>{"Acme", "Misc. Vendors", "zeta"}));
    auto acme = *root.children.begin();
    EXPECT_EQ(names(acme->children), (std::vector<std::string>{"EQ", "Time"}));
    EXPECT_EQ(names((*acme->children.begin())->children), (std::vector<std::string>{"Air", "Eq"}));
    auto misc = *std::next(root.children.begin());
    EXPECT_EQ(names(misc->children), (std::vector<std::string>{"Gate", "Gate"})) << "one category: its plug-ins";
    std::vector<std::string> ids;
    for (const auto& leaf : misc->children)
        ids.push_back(leaf->identifier);
    EXPECT_EQ(ids, (std::vector<std::string>{"id5", "id6"}));

    // A single vendor with a single category: the plug-ins stand at the top.
    NVTSPluginTreeNode single;
    for (const char* name : {"b", "a"}) {
        std::list<std::string> path{"Only", "One"};
        single.addLeafNode(path, name, name);
    }
    single.removeNodesWithoutSiblings();
    EXPECT_EQ(names(single.children), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE((*single.children.begin())->children.empty());
}

}  // namespace
