// The reorderable row: entries, arming a drag (left button only, past the start distance),
// the drag session delivered as the platform would, the drop animation, the snapshot, and the
// add-channel cell.
#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSListWidgetPrivate.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QLayout>
#include <QMimeData>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVariantAnimation>

#include <functional>
#include <stdexcept>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Plays the drag session: enter at the first point, a move for every point, then a drop at the
// last one (or a leave). What the platform would deliver to the row under the cursor.
class ScriptedRow : public NVTSListWidgetPrivate {
public:
    // Points in row coordinates, replayed in order. The first also serves for the enter and the
    // last for the drop or nothing at all when drop is false. An empty path ends the session
    // before an event is sent.
    std::vector<QPoint> path;
    bool drop = true;
    // Counted before the path is looked at, so a session with an empty path counts too. Tests read
    // it to tell whether a press and a move led to a drag.
    int sessions = 0;
    QPixmap pixmap;
    // Runs after the last move and before the drop or leave, the one moment at which the row's
    // mid-drag state can be looked at from outside. It is skipped when the path is empty or the
    // enter is refused.
    std::function<void()> duringDrag;

    // The application passes one leave per drag on to a row; the handler itself, for each.
    void leave()
    {
        QDragLeaveEvent event;
        dragLeaveEvent(&event);
    }

    ScriptedRow()
    {
        // Installed for each row, but a test may set another session in its place. path, drop,
        // sessions and duringDrag then have no effect, since play() is what reads them.
        setDragSession([this](QDrag* drag) { return play(drag); });
    }

private:
    // The result stands for what a finished drag would return: the drop's action if the row
    // accepted the drop, IgnoreAction for an empty path, a refused enter, a leave or a refused
    // drop.
    Qt::DropAction play(QDrag* drag)
    {
        ++sessions;
        pixmap = drag->pixmap();
        if (path.empty())
            return Qt::IgnoreAction;
        // The mime data is that of the row's own drag, so the row can recognise it.
        QDragEnterEvent enter(path.front(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &enter);
        // A widget that refuses the enter gets no moves and no drop from Qt, so the script stops
        // here as well.
        if (!enter.isAccepted())
            return Qt::IgnoreAction;
        // The first point gets a move in addition to its enter: three points make three moves,
        // which is the count of dragMouseMove signals the drop test expects.
        for (const QPoint& point : path) {
            QDragMoveEvent move(point, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(this, &move);
        }
        if (duringDrag)
            duringDrag();
        if (!drop) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(this, &leave);
            return Qt::IgnoreAction;
        }
        QDropEvent dropped(path.back(), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(this, &dropped);
        return dropped.isAccepted() ? dropped.dropAction() : Qt::IgnoreAction;
    }
};

// A shown row of four draggable entries, entry0 to entry3, each 100 by 160. Tests find their
// positions from the laid-out geometry, so a change to the layout has to be activated before
// CentreOf() is used again.
class ListWidget : public ::testing::Test {
protected:
    void SetUp() override
    {
        AppWidgetsTest::start();
        row.setObjectName("row");
        // The id selector keeps this background to the row itself; a bare declaration would be
        // inherited by the entries.
        row.setStyleSheet("QWidget#row { background-color: #2d2d2d; }");
        // Without this attribute Qt does not paint a stylesheet background for a QWidget subclass
        // that leaves painting to the base class.
        row.setAttribute(Qt::WA_StyledBackground);
        static const char* colours[] = {"#c0392b", "#27ae60", "#2980b9", "#8e44ad"};
        for (int i = 0; i < 4; ++i) {
            auto* entry = new QWidget;
            entry->setObjectName(QStringLiteral("entry%1").arg(i));
            entry->setFixedSize(100, 160);
            entry->setStyleSheet(QStringLiteral("background-color: %1;").arg(colours[i]));
            entry->setAttribute(Qt::WA_StyledBackground);
            // Kept in creation order whatever the row does later: entries[0] is the widget named
            // entry0 even after it has moved. Order() gives the row's own order.
            entries.push_back(entry);
            row.addWidget(entry, true);
        }
        row.dragEnabled = true;
        row.show();
        // Lays the entries out now instead of at the next pass of the event loop, because the
        // tests read their geometry straight away.
        row.layout()->activate();
    }
    std::vector<QString> Order() const
    {
        std::vector<QString> names;
        for (QWidget* widget : row.widgets())
            names.push_back(widget->objectName());
        return names;
    }
    // In row coordinates, as geometry() is relative to the parent. The index is the creation
    // number, not the present place in the row.
    QPoint CentreOf(int index) const { return entries[index]->geometry().center(); }
    void Press(const QPoint& at, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mousePress(&row, button, Qt::NoModifier, at);
    }
    // Built by hand because QTest::mouseMove has no parameter for held buttons. A move is not
    // caused by a button, hence NoButton; the ones being held go into the buttons argument.
    void Move(const QPoint& to, Qt::MouseButtons buttons = Qt::LeftButton)
    {
        QMouseEvent move(QEvent::MouseMove, to, row.mapToGlobal(to), Qt::NoButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &move);
    }
    // Drives the drop animation to its end without waiting.
    void FinishAnimation() { row.moveAnimation->setCurrentTime(row.moveAnimation->duration()); }

    // Members are initialised in the order of declaration, so this has to stay above row. SetUp()
    // would be too late, as it runs after the fixture and its row have been constructed. The comma
    // expression turns the call into a value for the initialiser.
    bool started = (AppWidgetsTest::start(), true);  // before any widget
    ScriptedRow row;
    std::vector<QWidget*> entries;
};

using Names = std::vector<QString>;

TEST_F(ListWidget, EntriesInsertMoveAndRemove)
{
    QSignalSpy moved(&row, &NVTSListWidgetPrivate::itemMoved);
    QSignalSpy changed(&row, &NVTSListWidgetPrivate::itemsChanged);
    // Caught by hand rather than with EXPECT_THROW, since the message is checked too. Index 5 lies
    // beyond the end of a row of four.
    try {
        row.insertWidget(5, new QWidget, true);
        FAIL() << "no exception";
    } catch (const std::out_of_range& error) {
        EXPECT_STREQ(error.what(), "Invalid index");
    }
    // With four entries the valid source indices are 0 to 3, so 4 is the first one refused.
    EXPECT_THROW(row.moveWidget(4, 0), std::out_of_range);
    EXPECT_THROW(row.moveWidget(0, 5), std::out_of_range);
    // Refused calls must not announce a change.
    EXPECT_EQ(changed.count(), 0);

    // An entry inserted again is only moved: one move, one change.
    row.insertWidget(3, entries[0], true);
    ASSERT_EQ(moved.count(), 1);
    // The insert index 3 means the gap before entry3, counted with entry0 still in its place.
    // Taking entry0 out shifts the rest down by one, so it ends at index 2 and the signal carries
    // 0 and 2.
    EXPECT_EQ(moved[0], (QList<QVariant>{0, 2}));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(Order(), (Names{"entry1", "entry2", "entry0", "entry3"}));
    row.moveWidget(1, 1);
    EXPECT_EQ(moved.count(), 1);

    row.removeWidget(entries[3]);
    // Removal hands the widget back without a parent, so the test has to delete it.
    EXPECT_EQ(entries[3]->parent(), nullptr);
    EXPECT_EQ(row.widgetCount(), 3);
    EXPECT_EQ(row.indexOf(entries[3]), -1);
    delete entries[3];
    // The removal left the old geometry in place until the layout runs again, and the look-up by
    // point below depends on it.
    row.layout()->activate();
    // The row now reads entry1, entry2, entry0, so the centre of index 1 lies on entry2.
    EXPECT_EQ(row.widgetAt(row.widgets()[1]->geometry().center()), entries[2]);
    // Look-ups outside the row answer with nullptr or -1, while insertWidget() and moveWidget()
    // throw for a bad index.
    EXPECT_EQ(row.widgetAt(7), nullptr);
    EXPECT_EQ(row.indexAt(QPoint(-5, -5)), -1);
}

TEST_F(ListWidget, ArmsOnlyForTheLeftButtonOnDraggableEntries)
{
    // Each case breaks one condition and keeps the other two, so a refusal can be traced to that
    // condition.
    const struct {
        const char* name;
        Qt::MouseButton button;
        bool rowEnabled;
        bool entryEnabled;
    } refused[] = {
        {"right button", Qt::RightButton, true, true},
        {"drag disabled on the row", Qt::LeftButton, false, true},
        {"entry not draggable", Qt::LeftButton, true, false},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        row.dragEnabled = c.rowEnabled;
        row.insertWidget(0, entries[0], c.entryEnabled);  // already an entry: nothing changes
        if (!c.entryEnabled) {
            // Inserting an existing entry does not change whether it is draggable, so it has to
            // leave the row and come back. entry0 stays undraggable from here on, which is why
            // this case is last and the rest of the test presses on entry1.
            row.removeWidget(entries[0]);
            row.insertWidget(0, entries[0], false);
            row.layout()->activate();
        }
        Press(CentreOf(0), c.button);
        EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
        // Qt's default start distance is 10 pixels, so 50 is well past it and a short move cannot
        // be the reason that no drag starts.
        Move(CentreOf(0) + QPoint(50, 0), c.button);
        EXPECT_EQ(row.sessions, 0);
        // Ends the press so that the next case begins with no button down.
        QTest::mouseRelease(&row, c.button, Qt::NoModifier, CentreOf(0));
    }

    // Press and release: idle again, and a later move with no button starts nothing.
    row.dragEnabled = true;
    Press(CentreOf(1));
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::DragArmed);
    QTest::mouseRelease(&row, Qt::LeftButton, Qt::NoModifier, CentreOf(1));
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
    Move(CentreOf(1) + QPoint(80, 0), Qt::NoButton);
    EXPECT_EQ(row.sessions, 0);

    // A release that never arrived: the first move without the button (delivered with mouse
    // tracking on) disarms.
    row.setMouseTracking(true);
    Press(CentreOf(1));
    Move(CentreOf(1) + QPoint(80, 0), Qt::NoButton);
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
    EXPECT_EQ(row.sessions, 0);
}

TEST_F(ListWidget, StartsAfterTheStartDistance)
{
    // Asked of the application instead of written as a number, because the platform can set it.
    const int distance = QApplication::startDragDistance();
    const QPoint start = CentreOf(1);
    Press(start);
    // Moving by exactly the start distance is not enough. With a distance of 10, (10, 0) leaves
    // the row armed and (10, 1) starts the drag, so the vertical part counts as well.
    Move(start + QPoint(distance, 0));
    EXPECT_EQ(row.sessions, 0);
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::DragArmed);
    // Created after the first move, so it records the drag itself: true when it starts and false
    // when it ends.
    QSignalSpy scroll(&row, &NVTSListWidgetPrivate::autoScroll);
    Move(start + QPoint(distance, 1));
    EXPECT_EQ(row.sessions, 1);
    // A fatal check, because the next lines index into the spy.
    ASSERT_EQ(scroll.count(), 2);
    EXPECT_TRUE(scroll[0][0].toBool());
    EXPECT_FALSE(scroll[1][0].toBool());
    // No path: the drag went nowhere and the row is as before.
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
    EXPECT_TRUE(entries[1]->isVisible());
    EXPECT_EQ(Order(), (Names{"entry0", "entry1", "entry2", "entry3"}));
}

TEST_F(ListWidget, DropBeforeEntryThreeMovesEntryZero)
{
    QSignalSpy moved(&row, &NVTSListWidgetPrivate::itemMoved);
    QSignalSpy mouse(&row, &NVTSListWidgetPrivate::dragMouseMove);
    const int w = entries[0]->width(), s = row.spacing();
    // Ten pixels in from the left edge of entry3, which is within its left half and so selects the
    // gap before it.
    const QPoint target = entries[3]->geometry().topLeft() + QPoint(10, 40);
    row.path = {CentreOf(0) + QPoint(20, 0), CentreOf(2), target};
    row.duringDrag = [&] {
        EXPECT_FALSE(entries[0]->isVisible());
        EXPECT_TRUE(row.indicator()->isVisible());
        // Counted with the hidden entry0 still in its place; the final index is therefore one
        // less, 2.
        EXPECT_EQ(row.dropIndex(), 3);
        // Indicator plus the shrunk source gap keep the row's width.
        EXPECT_EQ(row.sourceGapWidth(), w - row.indicator()->width());
        EXPECT_FALSE(row.updatesEnabled());  // painting resumes 10 ms after the indicator moved
        // Nothing in this callback returns to the event loop, so the delayed resume cannot happen
        // before the picture is taken.
        row.setUpdatesEnabled(true);
        AppWidgetsTest::saveScreenshot(row.grab().toImage(), "17c-list-drag", qApp->devicePixelRatio());
    };
    Press(CentreOf(0));
    // The whole session runs inside this call: when it returns, the script has already played the
    // enter, the moves and the drop.
    Move(CentreOf(0) + QPoint(20, 0));
    ASSERT_EQ(row.sessions, 1);
    EXPECT_EQ(mouse.count(), 3);
    // The drop merely starts the animation. The order changes and itemMoved is emitted when it
    // ends, so a listener must not expect the new order right after the drop.
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::DropAnimation);
    EXPECT_FALSE(row.indicator()->isVisible());
    EXPECT_EQ(moved.count(), 0);
    // The times have to stay short of the animation's end, since the gaps are gone after it. At
    // each of them the source gap has lost what the drop gap has gained, so the row keeps its
    // width.
    for (int t : {0, 30, 75, 120, 149}) {
        row.moveAnimation->setCurrentTime(t);
        EXPECT_EQ(row.sourceGapWidth() + row.dropGapWidth(), w + s) << t;
    }
    FinishAnimation();
    ASSERT_EQ(moved.count(), 1);
    EXPECT_EQ(moved[0], (QList<QVariant>{0, 2}));
    EXPECT_EQ(Order(), (Names{"entry1", "entry2", "entry0", "entry3"}));
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
    EXPECT_TRUE(entries[0]->isVisible());
    EXPECT_EQ(row.layout()->count(), 4);  // no gap, no indicator
    EXPECT_EQ(row.dragIndex(), -1);
}

TEST_F(ListWidget, RefusedDropsRestoreTheRow)
{
    QSignalSpy moved(&row, &NVTSListWidgetPrivate::itemMoved);
    // The dragged entry is entry1. A point just inside entry1 selects gap 1 and one just inside
    // entry2 selects gap 2; moving entry1 to either would leave the order as it is. The third
    // point lies to the right of entry3, and the last is a valid gap that is left without a drop.
    const struct {
        const char* name;
        std::vector<QPoint> path;
        bool drop;
    } cases[] = {
        {"the gap before itself", {entries[1]->geometry().topLeft() + QPoint(5, 5)}, true},
        {"the gap after itself", {entries[2]->geometry().topLeft() + QPoint(5, 5)}, true},
        {"behind the last entry", {entries[3]->geometry().topRight() + QPoint(5, 5)}, true},
        {"cancelled", {CentreOf(3) - QPoint(30, 0)}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        row.path = c.path;
        row.drop = c.drop;
        // The indicator appears where a drop would change something. Of these cases that is the
        // cancelled one, the one with drop set to false, so !c.drop serves as the expected value.
        row.duringDrag = [&] { EXPECT_EQ(row.indicator()->isVisible(), !c.drop); };
        // The row is not rebuilt between cases, so anything one case leaves behind shows up in the
        // next.
        Press(CentreOf(1));
        Move(CentreOf(1) + QPoint(20, 0));
        // Idle at once, without passing through DropAnimation.
        EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
        EXPECT_TRUE(entries[1]->isVisible());
        EXPECT_EQ(row.layout()->count(), 4);
        // Asks the layout as well as widgets(): the entry must be back in its own slot, with the
        // gap and the indicator gone.
        EXPECT_EQ(row.layout()->indexOf(entries[1]), 1);
        EXPECT_EQ(Order(), (Names{"entry0", "entry1", "entry2", "entry3"}));
    }
    EXPECT_EQ(moved.count(), 0);
}

TEST_F(ListWidget, LeavingDuringADragRemovesTheIndicator)
{
    const QPoint inside = CentreOf(3) - QPoint(30, 0);
    bool checked = false;
    // Replaces the scripted session because this one leaves and comes back in the middle of the
    // drag. row.sessions is not counted here, so checked proves that the callback ran to its end.
    row.setDragSession([&](QDrag* drag) {
        QDragEnterEvent enter(inside, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &enter);
        QDragMoveEvent move(inside, Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &move);
        EXPECT_TRUE(row.indicator()->isVisible());
        // A leave while the cursor is still over the row keeps everything.
        QCursor::setPos(row.mapToGlobal(inside));
        // A leave event carries no position, so the result depends on where the global cursor is.
        // That is why the cursor is moved before each call.
        row.leave();
        EXPECT_TRUE(row.indicator()->isVisible());
        const QPoint outside = row.mapToGlobal(QPoint(row.width() + 40, row.height() + 40));
        QCursor::setPos(outside);
        // Makes sure the platform really moved the cursor; if it did not, the checks after the
        // next leave would fail for another reason.
        EXPECT_EQ(QCursor::pos(), outside);
        row.leave();
        EXPECT_FALSE(row.indicator()->isVisible());
        EXPECT_EQ(row.dropIndex(), -1);
        // The source gap takes back its full size, the entry's width plus one spacing, once there
        // is no indicator to make room for.
        EXPECT_EQ(row.sourceGapWidth(), entries[0]->width() + row.spacing());
        // Back in: the indicator under the cursor again.
        QDragEnterEvent again(CentreOf(2), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &again);
        QDragMoveEvent back(CentreOf(2), Qt::MoveAction, drag->mimeData(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&row, &back);
        EXPECT_TRUE(row.indicator()->isVisible());
        // The exact centre of entry2 counts as its right half: the result is the gap after it, 3,
        // and not 2.
        EXPECT_EQ(row.dropIndex(), 3);
        checked = true;
        return Qt::IgnoreAction;
    });
    Press(CentreOf(0));
    Move(CentreOf(0) + QPoint(20, 0));
    EXPECT_TRUE(checked);
    EXPECT_EQ(row.state(), NVTSListWidgetPrivate::Idle);
    EXPECT_EQ(Order(), (Names{"entry0", "entry1", "entry2", "entry3"}));
}

TEST_F(ListWidget, ForeignDragsAreNotAccepted)
{
    QMimeData other;
    // No drag of the row is under way here, and the payload is empty, so a list-item format alone
    // must not get the event accepted.
    other.setData("application/x-list-item", QByteArray());
    QDragEnterEvent enter(CentreOf(0), Qt::MoveAction, &other, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &enter);
    EXPECT_FALSE(enter.isAccepted());
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent textEnter(CentreOf(0), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&row, &textEnter);
    EXPECT_FALSE(textEnter.isAccepted());
}

TEST_F(ListWidget, SnapshotHasTheDisplaysPixelSize)
{
    const double ratio = entries[0]->devicePixelRatioF();
    // Checked just for a run that asks for a scale of 2, to show that the scaling took effect.
    // Other runs take the ratio as they find it.
    if (qEnvironmentVariable("QT_SCALE_FACTOR") == "2") {
        EXPECT_DOUBLE_EQ(ratio, 2.0);
    }
    const QPixmap shot = NVTSListWidgetPrivate::snapshot(entries[0]);
    // The size is in device pixels: 200 by 320 at a ratio of 2, and 125 by 200 at 1.25.
    EXPECT_EQ(shot.size(), QSize(qRound(100 * ratio), qRound(160 * ratio)));
    // With the ratio stored in the pixmap, it is drawn at the entry's logical size and not
    // enlarged.
    EXPECT_DOUBLE_EQ(shot.devicePixelRatio(), ratio);
    EXPECT_EQ(shot.toImage().pixelColor(shot.width() / 2, shot.height() / 2), QColor("#c0392b"));
}

TEST(AddChannelCell, PagesNumbersAndClicks)
{
    // This test has no fixture, so it starts the environment itself before it creates the cell.
    AppWidgetsTest::start();
    NVTSAddChannelCell cell(3);
    cell.resize(177, 400);
    cell.show();
    EXPECT_EQ(cell.objectName(), "NVTSAddChannelCell");
    EXPECT_EQ(cell.identifier(), "com.norvane.add-channel-cell");
    // Page 1 is the resting page and page 0 the hovered one, as the enter and leave events below
    // show.
    EXPECT_EQ(cell.stackedWidget()->currentIndex(), 1);
    EXPECT_EQ(cell.channelLabel()->text(), "3");
    EXPECT_EQ(cell.titleLabel()->text(), "CHANNEL 3");
    EXPECT_EQ(cell.subtitleLabel()->text(), "Add audio input");
    EXPECT_EQ(cell.getAddButton()->size(), QSize(18, 18));
    // The width for one digit, kept to compare with that of a two-digit number.
    const int oneDigit = cell.indexWidth();

    cell.setChannelNumber(9);
    EXPECT_EQ(cell.channelLabel()->text(), "9");
    EXPECT_EQ(cell.titleLabel()->text(), "CHANNEL 9");
    cell.setChannelNumber(10);
    EXPECT_GT(cell.indexWidth(), oneDigit);
    cell.setChannelNumber(9);

    QSignalSpy clicked(&cell, &NVTSAddChannelCell::addChannelButtonClicked);
    // Two rounds, so that the change of page is shown to work again after a leave.
    for (int round = 0; round < 2; ++round) {
        QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), cell.mapToGlobal(QPointF(5, 5)));
        QCoreApplication::sendEvent(&cell, &enter);
        EXPECT_EQ(cell.stackedWidget()->currentIndex(), 0);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(&cell, &leave);
        EXPECT_EQ(cell.stackedWidget()->currentIndex(), 1);
    }
    // The last leave brought the resting page back, so the hovered page is put in front before its
    // button is clicked.
    cell.showAddButton();
    QTest::mouseClick(cell.getAddButton(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
    // The hint's words do what they say; another button, or a release beside them, does not.
    QTest::mouseClick(cell.subtitleLabel(), Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 2);
    QTest::mouseClick(cell.subtitleLabel(), Qt::RightButton);
    QTest::mousePress(cell.subtitleLabel(), Qt::LeftButton);
    QTest::mouseRelease(cell.subtitleLabel(), Qt::LeftButton, {}, QPoint(-5, -5));
    // Still 2: neither the right button nor a left press released outside the label may add a
    // signal.
    EXPECT_EQ(clicked.count(), 2);
    AppWidgetsTest::saveScreenshot(cell.grab().toImage(), "17c-add-cell-hovered", qApp->devicePixelRatio());
}

}  // namespace
