// The channel list over the real configuration manager, with simple strips standing in for the
// input channel cells: which cells exist, the add cell's number, dragging a strip into a
// configuration move, auto-scroll and the scroll bar's hiding, and a screenshot
// (build/screenshots/17c-channel-list*.png).
#include "app/tests/RecordingStrip.h"
#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSChannelListInputCell.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSListWidgetPrivate.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/tests/ManagerTestSupport.h"
#include "mixer-config/model/NVTSInputConfigurationGroup.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QLayout>
#include <QLabel>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <gtest/gtest.h>

// A recording strip drawn as the group's name on a coloured frame, for the screenshot.
class StripCell : public RecordingStrip {
public:
    // The group is moved into the base class, so the body asks identifier() for the name and must
    // not touch the parameter again.
    StripCell(std::shared_ptr<NVTSInputConfigurationGroup> group, Journal& journal)
        : RecordingStrip(std::move(group), journal)
    {
        // The fixed width makes the geometry predictable. Eight strips with a spacing of 8 need 8
        // x 150 + 7 x 8 = 1256 pixels, more than the 720 the list gets, so the tests with eight
        // channels can scroll.
        setFixedWidth(150);
        setMinimumHeight(300);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* name = new QLabel(QString::fromStdString(identifier()), this);
        name->setStyleSheet("QLabel { color: #e6e6e6; font-weight: bold; background-color: #3a3a3a; border-radius: 8px; }");
        name->setAlignment(Qt::AlignCenter);
        layout->addWidget(name);
    }
};

namespace {

// Plays a drag session onto the row: moves along the path, then a drop.
class ScriptedDrag {
public:
    // The first point serves for both the enter and the first move, and the drop lands on the last
    // one. The path must not be empty, since front() and back() need an element.
    static void Play(NVTSListWidgetPrivate* row, QDrag* drag, const std::vector<QPoint>& path)
    {
        QDragEnterEvent enter(path.front(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &enter);
        for (const QPoint& point : path) {
            QDragMoveEvent move(point, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(row, &move);
        }
        QDropEvent drop(path.back(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(row, &drop);
    }
};

class CountingManager : public NVTSEngineConfigurationManager {
public:
    using NVTSEngineConfigurationManager::NVTSEngineConfigurationManager;
    // The call is noted before it is passed on, and the real move still runs, so the observers are
    // notified as usual.
    void MoveInputAtIndexToIndex(size_t from, size_t to) override
    {
        moves.push_back({from, to});
        NVTSEngineConfigurationManager::MoveInputAtIndexToIndex(from, to);
    }
    std::vector<std::pair<size_t, size_t>> moves;
};

// Keeps the list in step as the mixer view does.
class ListOwner : public NVTSConfigurationObserverInterface {
public:
    // Not owned. It is null until the fixture builds the list and again after TearDown, so every
    // callback checks it first.
    NVTSChannelListWidget* list = nullptr;
    NVTSEngineConfigurationManager* manager = nullptr;
    int populates = 0;
    void didAddInputWithIdentifier(size_t index, const std::string& id) override
    {
        // An identifier that belongs to no group gives an expired pointer and adds no cell.
        if (list && !manager->GetInputGroupWithID(id).expired())
            list->insertInputWithIdentifier(id, index);
    }
    void didRemoveInputWithIdentifier(size_t index, const std::string& id) override
    {
        if (list)
            list->removeInputWithIdentifier(id, index);
    }
    void didMoveInputWithIdentifier(size_t, const std::string&) override
    {
        // Counted before the check for a list, so this is the number of move notices and not of
        // rebuilds that took place.
        ++populates;
        if (list)
            list->populate();
    }
    void didChangeVolumeForInput(const std::string& id, const std::string& mix, double volume) override
    {
        if (list)
            list->didChangeVolumeForInput(id, mix, volume);
    }
};

// Group, title and member get different names from the same number, so a test can tell which of
// them a lookup matched: 1 gives "group1", "Channel 1" and "member1".
std::shared_ptr<NVTSInputConfigurationGroup> Group(int n)
{
    const std::string id = "group" + std::to_string(n);
    auto group = std::make_shared<NVTSInputConfigurationGroup>(id, "Channel " + std::to_string(n));
    group->AddInput(std::make_shared<NVTSInputConfiguration>("member" + std::to_string(n), "Member",
                                                             NVTSEngineItemTypeSystemDevice));
    return group;
}

class ChannelListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppWidgetsTest::start();
        owner->manager = manager.get();
        manager->addConfigurationObserver(owner);
    }
    // The owner is a shared object and can outlive the list, so it lets go of the list before the
    // members are destroyed.
    void TearDown() override { owner->list = nullptr; }

    // Fills the configuration directly and leaves it to the test to populate the list. Numbering
    // starts at 0 on each call, so a second call in one test would repeat the identifiers.
    void AddGroups(int count)
    {
        for (int i = 0; i < count; ++i)
            configuration->insertInput(Group(i), configuration->getInputCount());
    }
    // Built on first use, so a test can fill the configuration beforehand. The factory is set
    // before anything is populated, since it decides which widgets become the cells, and the owner
    // learns of the list only once it is fully set up.
    NVTSChannelListWidget& List()
    {
        if (!list) {
            list = std::make_unique<NVTSChannelListWidget>(manager);
            list->setInputCellFactory([this](const auto&, const std::shared_ptr<NVTSInputConfigurationGroup>& group) {
                return new StripCell(group, journal);
            });
            list->setDragEnabled(true);
            list->setSpacing(8);
            list->resize(720, 340);
            owner->list = list.get();
        }
        return *list;
    }
    // Shown, with the layout requests of the list, its content and the scroll area all handled.
    void ShowSettled()
    {
        List().show();
        // Handling one layout request can post another for the parent, so a single pass could
        // leave the outer widgets with old sizes.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
    }
    // Cell names in order, the add cell as "+<number>".
    std::vector<std::string> Cells()
    {
        std::vector<std::string> names;
        for (QWidget* widget : List().widgetList()) {
            // Everything that is not the add cell is taken to be a channel cell; the cast in the
            // other branch is unchecked.
            if (auto* add = qobject_cast<NVTSAddChannelCell*>(widget))
                names.push_back("+" + std::to_string(add->channelNumber()));
            else
                names.push_back(static_cast<NVTSChannelListCell*>(widget)->identifier());
        }
        return names;
    }

    // Declared first and so destroyed last, because the engine and the strips keep writing to it
    // by reference.
    Journal journal;
    std::shared_ptr<CountingManager> manager =
        std::make_shared<CountingManager>(std::make_shared<FakeAudioEngine>(journal));
    // Read from the manager, so it has to be declared after it.
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<ListOwner> owner = std::make_shared<ListOwner>();
    std::unique_ptr<NVTSChannelListWidget> list;
};

using Names = std::vector<std::string>;

TEST_F(ChannelListTest, AddCellFollowsTheChannelCount)
{
    List().populate();
    // With no inputs only the add cell is left, numbered with the count plus one.
    EXPECT_EQ(Cells(), (Names{"+1"}));
    EXPECT_EQ(List().getAddInputWidget()->objectName(), "Add Input Channel Cell");

    AddGroups(8);
    List().populate();
    // Populating twice must replace the cells and not append to them: eight strips and the add
    // cell stay nine.
    List().populate();
    EXPECT_EQ(Cells().size(), 9u);
    EXPECT_EQ(Cells().back(), "+9");
    EXPECT_EQ(List().widgetList()[0]->objectName().toStdString(), configuration->GetInputs()[0]->GetDisplayName());

    // A ninth input goes before the add cell, which then goes.
    QSignalSpy changed(&List(), &NVTSChannelListWidget::widgetListChanged);
    // Goes through the manager this time, so the list hears of it through its owner.
    manager->insertInput(Group(8), 8);
    EXPECT_EQ(Cells().size(), 9u);
    EXPECT_EQ(Cells().back(), "group8");
    EXPECT_EQ(List().getAddInputWidget(), nullptr);
    // The new strip and the removal of the add cell are separate changes of the list.
    EXPECT_GE(changed.count(), 2);

    // Removing one of nine brings a new add cell numbered 9.
    manager->removeInputAtIndex(3);
    // Index 3 was group3. Eight inputs remain, so the add cell returns with 8 + 1 = 9.
    EXPECT_EQ(Cells(), (Names{"group0", "group1", "group2", "group4", "group5", "group6", "group7", "group8", "+9"}));
    EXPECT_FALSE(List().containsInputWithIdentifier("member4"));  // only the group's own identifier counts
    EXPECT_TRUE(List().containsInputWithIdentifier("group4"));

    // A member's identifier finds its group's cell.
    List().removeInputWithIdentifier("member4", 0);
    // Only the cell was removed. The configuration still holds eight inputs, so the number stays 9
    // although seven strips are left.
    EXPECT_EQ(Cells(), (Names{"group0", "group1", "group2", "group5", "group6", "group7", "group8", "+9"}));

    // Cells of inputs that are not there, and an index past the end.
    List().insertInputWithIdentifier("group0", 0);  // already shown
    List().insertInputWithIdentifier("nothing", 0);
    EXPECT_EQ(Cells().size(), 8u);
    QWidget outsider;
    // Eight cells allow the positions 0 to 8, so 9 is the first one refused.
    EXPECT_THROW(List().insertWidget(9, &outsider, false), std::out_of_range);
}

TEST_F(ChannelListTest, ForwardsToTheCellOfAnInputOrMember)
{
    AddGroups(2);
    List().populate();
    // Drops whatever the setup wrote, so the comparison below covers only the calls that follow.
    journal.clear();
    // The member is resolved to the strip of its group, which notes the volume 0.5 as 50.
    List().didChangeVolumeForInput("member1", kStream, 0.5);
    List().didChangeMuteForInput("group0", kLocal, true);
    List().hardwareDidChangeForInput("member0", "Microphone Mute");
    List().updateAfterInputAvailabilityChange("group1");
    List().updateInputCellAfterFilterConfigChange("member1");
    // Matches neither a group nor a member and must leave no entry: six calls, five lines.
    List().didChangeVolumeForInput("nobody", kStream, 0.5);
    EXPECT_EQ(journal, (Journal{"group1: volume " + kStream + " 50", "group0: mute " + kLocal,
                                "group0: hardware Microphone Mute", "group1: availability", "group1: effects"}));

    QSignalSpy firmware(&List(), &NVTSChannelListWidget::updateFirmwareClicked);
    // Emitted in the strip's name; the list has to pass it on as its own signal with the member's
    // identifier unchanged.
    emit static_cast<StripCell*>(List().widgetList()[1])->updateFirmwareClicked("member1", true);
    ASSERT_EQ(firmware.count(), 1);
    EXPECT_EQ(firmware[0][0].value<std::string>(), "member1");

    // A strip's remove button removes its input without a question.
    auto* strip = static_cast<StripCell*>(List().widgetList()[0]);
    QObject::connect(strip, &StripCell::removeChannel, &List(), &NVTSChannelListWidget::removeChannelButtonClicked);
    // The removal takes this strip out of the list, so the pointer must not be used afterwards.
    emit strip->removeChannel();
    EXPECT_EQ(manager->getInputCount(), 1u);
    EXPECT_EQ(Cells(), (Names{"group1", "+2"}));
}

TEST_F(ChannelListTest, DraggingAStripMovesTheInputOnce)
{
    AddGroups(4);
    List().populate();
    ShowSettled();
    // Kept to compare the pointers later: the same widgets in a new order show that the strips
    // were moved and not built again.
    const QWidgetList before = List().widgetList();
    NVTSListWidgetPrivate* row = List().listWidget();
    row->layout()->activate();
    QSignalSpy moved(row, &NVTSListWidgetPrivate::itemMoved);
    QSignalSpy scrolling(row, &NVTSListWidgetPrivate::autoScroll);

    // Entry 0 onto the gap before entry 3, by synthesised mouse events; the session is played
    // onto the row as the platform would deliver it.
    const QPoint start = before[0]->geometry().center();
    // Ten pixels inside the left edge of a strip 150 wide, well within its left half, so the drop
    // means the gap before it.
    const QPoint target = before[3]->geometry().topLeft() + QPoint(10, 60);
    // Replaces the platform's drag loop, which would otherwise block until a real drop. The
    // function runs inside the mouse move below, so its references to local variables stay valid.
    row->setDragSession([&](QDrag* drag) {
        EXPECT_TRUE(List().autoScrollTimer()->isActive());
        ScriptedDrag::Play(row, drag, {start + QPoint(30, 0), target});
        return Qt::MoveAction;
    });
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, start);
    // Thirty pixels are meant to exceed the distance at which a drag starts. The whole session,
    // drop included, is over when this call returns.
    QTest::mouseMove(row, start + QPoint(30, 0));
    // One signal switches auto-scroll on at the start of the drag and one switches it off at the
    // end.
    EXPECT_EQ(scrolling.count(), 2);
    EXPECT_FALSE(List().autoScrollTimer()->isActive());
    EXPECT_TRUE(manager->moves.empty());  // the strip glides first
    // Jumps to the end of the animation without waiting; only then is the move reported.
    row->moveAnimation->setCurrentTime(row->moveAnimation->duration());

    ASSERT_EQ(moved.count(), 1);
    // The strip was dropped into gap 3, but taking entry 0 out shifts the later ones left by one,
    // so its final index is 3 - 1 = 2.
    EXPECT_EQ(moved[0], (QList<QVariant>{0, 2}));
    EXPECT_EQ(manager->moves, (std::vector<std::pair<size_t, size_t>>{{0, 2}}));
    EXPECT_EQ(owner->populates, 1);  // notified, and the rebuild was skipped
    EXPECT_EQ(Cells(), (Names{"group1", "group2", "group0", "group3", "+5"}));
    EXPECT_EQ(List().widgetList()[2], before[0]);
    EXPECT_EQ(List().widgetList()[0], before[1]);
    std::vector<std::string> order;
    for (const auto& input : configuration->GetInputs())
        order.push_back(input->GetIdentifier());
    EXPECT_EQ(order, (Names{"group1", "group2", "group0", "group3"}));

    // The add cell is no drag source, and nothing can land behind it.
    const QPoint addCell = List().getAddInputWidget()->geometry().center();
    QTest::mousePress(row, Qt::LeftButton, Qt::NoModifier, addCell);
    // The press did not arm a drag, as it would on a strip.
    EXPECT_EQ(row->state(), NVTSListWidgetPrivate::Idle);
    QTest::mouseRelease(row, Qt::LeftButton, Qt::NoModifier, addCell);
    // The position after the last widget is the gap behind the add cell.
    EXPECT_FALSE(row->canDrop(row->widgetCount()));
}

TEST_F(ChannelListTest, AutoScrollStep)
{
    AddGroups(8);
    List().populate();
    ShowSettled();
    const int width = List().viewport()->width();
    // Each edge has a scroll zone of 75 pixels. A wider viewport keeps the two apart and leaves a
    // middle where nothing scrolls.
    ASSERT_GT(width, 200);
    std::cerr << "content " << List().widget()->width() << " min " << List().widget()->minimumSizeHint().width() << " list " << List().listWidget()->width() << " " << List().listWidget()->sizeHint().width() << " max " << List().horizontalScrollBar()->maximum() << " viewport " << width << "\n";
    // Scrolled away from the start, so a step to the left has room and is not cut off at 0. The
    // value is read back because the bar limits it to its maximum.
    List().horizontalScrollBar()->setValue(100);
    const int value = List().horizontalScrollBar()->value();
    const struct {
        int x;
        int step;
    } cases[] = {
        {25, -17},          // -trunc(20 x OutSine(2/3))
        {0, -20},           // at the edge
        {-30, -20},         // outside: clamped
        {75, 0},            // the threshold itself
        {width / 2, 0},     // the middle
        {width - 25, 17},   // right edge, mirrored
        {width + 40, 20},
    };
    for (const auto& c : cases) {
        // The position is given in content coordinates, so the scroll value is added to an x
        // measured from the visible left edge. For x = 25 the depth is (75 - 25) / 75 = 2/3, the
        // sine of 60 degrees is 0.866, and 20 x 0.866 = 17.3 is cut to 17.
        List().updateAutoScroll(QPoint(value + c.x, 100));
        EXPECT_EQ(List().autoScrollStep(), c.step) << c.x;
    }
    // The 16 ms timer applies the step while a drag runs.
    List().updateAutoScroll(QPoint(value + 25, 100));
    List().setAutoScroll(true);
    EXPECT_TRUE(List().autoScrollTimer()->isActive());
    EXPECT_EQ(List().autoScrollTimer()->interval(), 16);
    // Fires the timer's signal by hand. No event loop runs in between, so exactly one step is
    // applied.
    QMetaObject::invokeMethod(List().autoScrollTimer(), "timeout", Qt::DirectConnection);
    EXPECT_EQ(List().horizontalScrollBar()->value(), value - 17);
    List().setAutoScroll(false);
    EXPECT_FALSE(List().autoScrollTimer()->isActive());
}

TEST_F(ChannelListTest, ScrollBarHidesAfterScrolling)
{
    AddGroups(8);
    List().populate();
    ShowSettled();
    QScrollBar* bar = List().horizontalScrollBar();
    QTimer* hide = List().scrollBarHideTimer();
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->objectName(), "ListWidgetHorizontalScrollBar");
    EXPECT_TRUE(hide->isSingleShot());
    // Showing and laying out the list must not count as scrolling.
    EXPECT_FALSE(hide->isActive());

    bar->setValue(50);
    EXPECT_TRUE(hide->isActive());
    EXPECT_EQ(hide->interval(), 2000);

    // Held: stopped, and scrolling while held does not restart it; the release does.
    bar->setSliderDown(true);
    EXPECT_FALSE(hide->isActive());
    // The value still changes while the slider is held, but the bar must not vanish under the
    // user's hand.
    bar->setValue(80);
    EXPECT_FALSE(hide->isActive());
    bar->setSliderDown(false);
    EXPECT_TRUE(hide->isActive());

    // The timer's end: kept with the system setting "Always", hidden otherwise.
    ASSERT_TRUE(bar->isVisible());
    AppWidgetsTest::setShowScrollBars(NQUStyle::scrollBarsAlways);
    // Called directly to spare the two seconds of waiting.
    List().autoHideScrollbar();
    EXPECT_TRUE(bar->isVisible());
    AppWidgetsTest::setShowScrollBars(NQUStyle::scrollBarsAutomatic);
    List().autoHideScrollbar();
    EXPECT_FALSE(bar->isVisible());
    // The setting is shared by the whole process, so the test leaves it on "Always" for the ones
    // that follow.
    AppWidgetsTest::setShowScrollBars(NQUStyle::scrollBarsAlways);
}

TEST_F(ChannelListTest, Screenshot)
{
    AddGroups(3);
    List().populate();
    List().setStyleSheet("NVTSChannelListWidget { background-color: #2d2d2d; }");
    ShowSettled();
    // Only the saving is checked; nothing compares the picture with an expected one.
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(List().grab().toImage(), "17c-channel-list", qApp->devicePixelRatio()));
}

}  // namespace

