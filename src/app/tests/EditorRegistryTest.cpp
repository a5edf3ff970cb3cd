// The editor-window registry over a test window: one controller per effect, where a window
// opens (stored bounds, (0, 0) included, else centred), what closes it for good (its effect or
// input going away) and what only retargets it, and what closing all windows keeps.
#include "app/controller/NVTSPreferences.h"
#include "app/views/NVTSAudioUnitEditorWindowBase.h"
#include "app/views/NVTSAudioUnitEditorWindowControllerBase.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/NVTSEngineConfigurationManager.h"
#include "config-manager/tests/FakeAudioEngine.h"
#include "mixer-config/model/NVTSFilterConfiguration.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"
#include "mixer-config/tools/NVTSConfigurationCalculator.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QCoreApplication>

#include <algorithm>
#include <optional>

#include <gtest/gtest.h>

namespace {

// A window of a fixed frame that records what it was asked.
class TestWindow : public NVTSAudioUnitEditorWindowBase {
public:
    // The journal is held by reference, so it must outlive the window: the destructor still writes
    // to it.
    explicit TestWindow(std::vector<std::string>& journal) : mJournal(journal) {}
    ~TestWindow() override { mJournal.push_back("window deleted " + effectIdentifier); }
    // The frame follows the bounds exactly, with no window system that could move or resize it.
    // GetWindowFrame reports it back to the base classes.
    void SetWindowBounds(const NVCRectInteger& newBounds) override
    {
        NVTSAudioUnitEditorWindowBase::SetWindowBounds(newBounds);
        frame = QRect(newBounds.x, newBounds.y, newBounds.width, newBounds.height);
    }
    void Open() override
    {
        NVTSAudioUnitEditorWindowBase::Open();
        mJournal.push_back("open " + effectIdentifier);
    }
    void Close() override
    {
        NVTSAudioUnitEditorWindowBase::Close();
        mJournal.push_back("close " + effectIdentifier);
    }
    QRect GetWindowFrame() const override { return frame; }
    // The starting size of 400 by 300 is what the expected rectangles of the centring cases are
    // worked out from.
    QRect frame{0, 0, 400, 300};

private:
    std::vector<std::string>& mJournal;
};

// Stands in for a real plug-in editor: the base gets a null plug-in instance, and the registry,
// placement and observer logic under test is all in the base class.
class TestController : public NVTSAudioUnitEditorWindowControllerBase {
public:
    TestController(std::shared_ptr<NVTSEngineConfigurationManager> manager, const std::string& inputID,
                   const std::string& effectID, const QRect& initialRect, std::vector<std::string>& journal)
        : NVTSAudioUnitEditorWindowControllerBase(nullptr, std::move(manager), inputID, effectID, initialRect),
          mJournal(journal)
    {
        // Handed to the base through mWindow. This class never deletes it, so a "window deleted"
        // entry shows that the base has let it go.
        auto* window = new TestWindow(journal);
        // Set before anything is journalled, because every entry of the window ends with this
        // identifier.
        window->effectIdentifier = effectID;
        window->controller = this;
        // Makes closing write the bounds to the store, so the tests can tell bounds that were
        // forgotten from bounds that were never saved.
        window->saveBoundsOnClose = true;
        mWindow = window;
    }
    // Records the input instead of building views. The entry therefore also shows whether the new
    // target was already set when the rebuild was requested.
    void RebuildUIAfterAudioNodeChange() override { mJournal.push_back("rebuild for " + mInputID); }
    // The cast holds because the constructor puts a TestWindow into mWindow.
    TestWindow* window() const { return static_cast<TestWindow*>(mWindow); }

private:
    std::vector<std::string>& mJournal;
};

class EditorRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppWidgetsTest::start();
        store = std::make_unique<NVTSPreferences>(QSettings::UserScope, "Norvane Systems GmbH", "TessaroRegistryTest");
        // Settings persist between runs, so a rectangle left from an earlier one would change
        // where windows open.
        store->clear();
        // The factory captures the fixture and passes on its journal, so TearDown has to remove it
        // before the fixture is gone.
        NVTSAudioUnitEditorWindowControllerBase::SetFactory(
            [this](std::shared_ptr<NVTSAudioPluginInstanceBase>, std::shared_ptr<NVTSEngineConfigurationManager> m,
                   const std::string& input, const std::string& effect, const QRect& rect) {
                return std::make_shared<TestController>(std::move(m), input, effect, rect, journal);
            });
        // The calculator gets group availability through this hook. Here it simply asks the group
        // about its own inputs.
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(
            [](const NVTSInputConfigurationGroup* group) { return group->GetHasAvailabeInputs(); });
        // A channel of two members with an effect, and a channel of one.
        auto configuration = std::make_shared<NVTSEngineConfiguration>();
        for (const auto& [groupID, members] : std::vector<std::pair<std::string, std::vector<std::string>>>{
                 {"Tessaro Music", {"app.one", "app.two"}}, {"Tessaro Chat", {"app.chat"}}}) {
            auto group = std::make_shared<NVTSInputConfigurationGroup>(groupID, groupID);
            for (const auto& member : members)
                group->AddInput(std::make_shared<NVTSInputConfiguration>(member, member, NVTSEngineItemTypeApplicationAudio));
            // Effect identifiers are built from the group's, for example "Tessaro Music.eq" and
            // "Tessaro Chat.comp". "eq" is added first, so it has index 0 in each channel.
            for (const char* effect : {"eq", "comp"})
                group->AddFilterConfiguration(std::make_shared<NVTSFilterConfiguration>(
                    groupID + "." + effect, "/audiounit/aufx/Dado/Manu/Norvane: " + std::string(effect), effect, effect,
                    "Fx", "Norvane", ""));
            configuration->insertInput(group, configuration->getInputCount());
        }
        // Made active only when complete, so the manager never works with half-built channels.
        manager->SetActiveConfiguration(configuration);
    }
    // Controllers are released first, then the hooks are removed. Processing events runs deletions
    // that were put off, while the journal and the preferences they may use still exist; the store
    // goes last.
    void TearDown() override
    {
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
        NVTSAudioUnitEditorWindowControllerBase::SetFactory(nullptr);
        NVTSConfigurationCalculator::SetInputGroupAvailabilityGetter(nullptr);
        QCoreApplication::processEvents();
        store.reset();
    }
    // Opened as the effects popover does: made, registered as observer, shown.
    std::shared_ptr<TestController> Open(const std::string& input, const std::string& effect,
                                         const QRect& rect = QRect(100, 100, 1000, 800))
    {
        // The downcast relies on the factory from SetUp, which makes nothing but TestController
        // objects.
        auto controller = std::static_pointer_cast<TestController>(
            NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(nullptr, manager, input, effect, rect));
        // Removals made through the manager reach the editor as configuration notices, so without
        // this registration it would neither close nor retarget.
        manager->addConfigurationObserver(controller);
        controller->ShowPluginWindow();
        return controller;
    }
    // The size alone decides: a rectangle of 0 by 0 counts as absent wherever it lies, and one
    // non-zero side is enough to count as stored.
    bool Stored(const std::string& effect) const
    {
        const NVCRectInteger rect = store->GetFilterWindowRect(effect);
        return rect.width != 0 || rect.height != 0;
    }

    std::vector<std::string> journal;
    Journal engineJournal;
    std::shared_ptr<NVTSEngineConfigurationManager> manager =
        std::make_shared<NVTSEngineConfigurationManager>(std::make_shared<FakeAudioEngine>(engineJournal));
    std::unique_ptr<NVTSPreferences> store;
};

TEST_F(EditorRegistryTest, OneControllerPerEffectWhateverElseIsGiven)
{
    auto first = Open("app.one", "Tessaro Music.eq");
    // Another input and an empty rectangle are given on purpose. The effect identifier alone is
    // the key, so the existing controller comes back and keeps "app.one" as its window name.
    auto again = NVTSAudioUnitEditorWindowControllerBase::GetOrCreateWindowController(nullptr, manager, "app.chat",
                                                                                     "Tessaro Music.eq", QRect());
    EXPECT_EQ(again, first);
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("Tessaro Music.eq"), first);
    // The lookup is case-sensitive and returns null for an unknown identifier instead of creating
    // a controller.
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("tessaro music.eq"), nullptr);
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 1u);
    EXPECT_EQ(first->window()->windowName, "app.one") << "named after its input";
    EXPECT_TRUE(first->IsOpen());
}

TEST_F(EditorRegistryTest, WhereTheWindowOpens)
{
    struct Case {
        const char* name;
        std::optional<NVCRectInteger> stored;
        QRect initial;
        QRect expected;
    };
    // Centring uses the window's own 400 by 300: in (100, 100, 1000, 800) x is 100 + (1000 - 400)
    // / 2 = 400 and y is 100 + (800 - 300) / 2 = 350. From (-300, -250) the same sum gives (0, 0),
    // a valid position and not a sign of a missing one. Stored bounds replace the size as well.
    const std::vector<Case> cases{
        {"centred on the initial rectangle", std::nullopt, QRect(100, 100, 1000, 800), QRect(400, 350, 400, 300)},
        {"stored bounds", NVCRectInteger{30, 40, 500, 200}, QRect(100, 100, 1000, 800), QRect(30, 40, 500, 200)},
        {"stored at (0, 0) are applied", NVCRectInteger{0, 0, 500, 200}, QRect(100, 100, 1000, 800),
         QRect(0, 0, 500, 200)},
        {"centred at (0, 0) is applied", std::nullopt, QRect(-300, -250, 1000, 800), QRect(0, 0, 400, 300)},
        {"a stored size of 0 by 0 counts as absent", NVCRectInteger{30, 40, 0, 0}, QRect(100, 100, 1000, 800),
         QRect(400, 350, 400, 300)},
        {"no initial rectangle: the window stays", std::nullopt, QRect(), QRect(0, 0, 400, 300)},
    };
    for (const Case& c : cases) {
        // The store is put into the state of the row before opening. Rows without bounds must
        // remove the entry, because the rectangle of the previous row would otherwise still apply.
        if (c.stored)
            store->SetFilterWindowRect(*c.stored, "Tessaro Music.eq");
        else
            store->RemoveFilterWindowRect("Tessaro Music.eq");
        auto controller = Open("app.one", "Tessaro Music.eq", c.initial);
        EXPECT_EQ(controller->window()->frame, c.expected) << c.name;
        // Empties the registry for the next row. Otherwise the existing controller would be
        // returned, with its old frame and its old initial rectangle.
        NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
    }
}

TEST_F(EditorRegistryTest, RemovingTheEffectOrDisablingTheInputClosesForGoodAndForgetsTheBounds)
{
    auto eq = Open("app.one", "Tessaro Music.eq");
    // An editor of another channel, to show that removing an effect closes only the editor of that
    // effect.
    auto chat = Open("app.chat", "Tessaro Chat.eq");
    ASSERT_TRUE(Stored("Tessaro Music.eq") == false);
    // Gives the window a non-zero rectangle, so that the save on closing has something to write
    // and its later absence means it was forgotten.
    eq->window()->SetWindowBounds({10, 20, 300, 200});
    journal.clear();

    // The effect removed through its channel group: closed (bounds saved, then forgotten) and
    // unregistered; the other editor stays.
    manager->RemoveFilterConfigurationAtIndexForInputWithID("Tessaro Music", 0, false);
    // Two close entries and no deletion: the window is closed twice, but the reference held by the
    // test keeps controller and window alive.
    EXPECT_EQ(journal, (std::vector<std::string>{"close Tessaro Music.eq", "close Tessaro Music.eq"}))
        << "before and after the removal";
    // Each close saves the bounds again, so they can only be forgotten after the last one. In the
    // other order the entry would come back.
    EXPECT_FALSE(Stored("Tessaro Music.eq"));
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("Tessaro Music.eq"), nullptr);
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("Tessaro Chat.eq"), chat);
    EXPECT_FALSE(eq->IsOpen());

    // The input disabled (its device gone): the same.
    chat->window()->SetWindowBounds({10, 20, 300, 200});
    // Saved by hand, so the assertion below proves that there is an entry for the disabling to
    // remove.
    chat->SavePluginWindowBounds();
    ASSERT_TRUE(Stored("Tessaro Chat.eq"));
    // The notice is delivered to the controller directly, without going through a device change in
    // the manager.
    chat->didDisableInputWithIdentifier("app.chat");
    EXPECT_FALSE(Stored("Tessaro Chat.eq"));
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 0u);

    // The registry held the last references: the controllers go after the current turn.
    eq.reset();
    chat.reset();
    // Dropping the last references here is not enough: the deletion entry must still be missing
    // now and appear only once events have been processed.
    EXPECT_TRUE(std::find(journal.begin(), journal.end(), "window deleted Tessaro Music.eq") == journal.end());
    QCoreApplication::processEvents();
    EXPECT_TRUE(std::find(journal.begin(), journal.end(), "window deleted Tessaro Music.eq") != journal.end());
}

TEST_F(EditorRegistryTest, RemovingOneMemberOfTwoRetargetsTheEditor)
{
    auto eq = Open("app.one", "Tessaro Music.eq");
    journal.clear();
    // The effect belongs to the channel and not to the removed member, so it still exists and its
    // editor can follow "app.two".
    manager->removeInputFromGroup("app.one", "Tessaro Music", false);
    EXPECT_EQ(eq->InputID(), "app.two");
    // Exactly one entry: the editor is rebuilt once, with the new input already set, and its
    // window is neither closed nor opened again.
    EXPECT_EQ(journal, (std::vector<std::string>{"rebuild for app.two"}));
    EXPECT_TRUE(eq->IsOpen());
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::GetWindowController("Tessaro Music.eq"), eq);

    // The last member removed: nothing to follow, the editor closes for good.
    journal.clear();
    manager->removeInputFromGroup("app.two", "Tessaro Music", false);
    // One close entry here, unlike the two when an effect is removed.
    EXPECT_EQ(journal, (std::vector<std::string>{"close Tessaro Music.eq"}));
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 0u);
}

TEST_F(EditorRegistryTest, ARebuiltNodeOfTheEffectRebuildsItsEditorOnly)
{
    auto eq = Open("app.one", "Tessaro Music.eq");
    journal.clear();
    // The other effect comes first. Its notice must leave this editor alone, so only the second
    // round may add a rebuild entry.
    for (const std::string id : {"Tessaro Chat.eq", "Tessaro Music.eq"}) {
        // The user info holds a pointer to the string, so the string has to live until the
        // notification has been posted.
        NVTSNotificationUserInfo info{{"filterConfigID", &id}};
        NVTSNotificationCenter::defaultNotificationCenter()->postNotification("audioNodeChanged", info);
    }
    EXPECT_EQ(journal, (std::vector<std::string>{"rebuild for app.one"}));
    // Gone with its controller: a later notice reaches nobody.
    NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
    // Gives up the test's own reference after the registry has released its one. Only then can the
    // controller, and with it its subscription, go away.
    eq.reset();
    journal.clear();
    const std::string id = "Tessaro Music.eq";
    NVTSNotificationUserInfo info{{"filterConfigID", &id}};
    NVTSNotificationCenter::defaultNotificationCenter()->postNotification("audioNodeChanged", info);
    EXPECT_TRUE(journal.empty());
}

TEST_F(EditorRegistryTest, CloseAllWindowsReleasesTheLastFirstAndKeepsTheBounds)
{
    auto eq = Open("app.one", "Tessaro Music.eq");
    auto chat = Open("app.chat", "Tessaro Chat.eq");
    for (const auto& controller : {eq, chat}) {
        controller->window()->SetWindowBounds({10, 20, 300, 200});
        // Saved explicitly, because CloseAllWindows does not go through Close and so would not
        // trigger the save on closing.
        controller->SavePluginWindowBounds();
    }
    // Both references are dropped first, so the registry holds the last ones and the deletions
    // happen inside CloseAllWindows, where their order can be seen.
    eq.reset();
    chat.reset();
    journal.clear();
    NVTSAudioUnitEditorWindowControllerBase::CloseAllWindows();
    // The chat editor was opened second and is deleted first. The entries are there without
    // processing events, so this release is immediate, unlike the one after an effect or input
    // goes away.
    EXPECT_EQ(journal, (std::vector<std::string>{"window deleted Tessaro Chat.eq", "window deleted Tessaro Music.eq"}))
        << "released last first, nothing closed";
    EXPECT_EQ(NVTSAudioUnitEditorWindowControllerBase::RegisteredWindowCount(), 0u);
    // Unlike the removal of an effect, closing all windows leaves the stored rectangles alone, so
    // the editors can open in the same place next time.
    EXPECT_TRUE(Stored("Tessaro Music.eq"));
    EXPECT_TRUE(Stored("Tessaro Chat.eq"));
}

}  // namespace
