// The download list and its rows: the column follows the history (newest first, at most four
// rows high), rows are reused and deleted from the bottom, the widgets each status shows, the
// elided name, the file-type icon the label's sheet picks, and the row's buttons.
#include "store/NVBZDownloadAbortButton.h"
#include "store/NVBZDownloadClearButton.h"
#include "store/NVBZDownloadFileTypeIconLabel.h"
#include "store/NVBZDownloadHeadlineLabel.h"
#include "store/NVBZDownloadInfoButton.h"
#include "store/NVBZDownloadItem.h"
#include "store/NVBZDownloadList.h"
#include "store/NVBZDownloadProgressBar.h"
#include "store/NVBZDownloadScrollArea.h"
#include "store/NVBZDownloadWarningButton.h"
#include "store/tests/DownloadWidgetsTestSupport.h"
#include "style/StyleCore.h"

#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace DownloadTest;
using Entry = NVBZDownloadHistory::Entry;
using Status = NVBZDownloadCommon::DownloadStatus;

namespace {

// An empty name is replaced by "Item " and the id, so a test cannot get an entry without a name
// from here. The type is Plugin throughout.
Entry entry(const QString& id, Status status, const QString& name = QString())
{
    Entry e;
    e.id = id;
    e.name = name.isEmpty() ? QStringLiteral("Item ") + id : name;
    e.type = NVBZDownloadCommon::Plugin;
    e.status = status;
    return e;
}

// The ids count up from "0" in history order, oldest first, so the highest number is the newest
// entry.
std::vector<Entry> entries(int count)
{
    std::vector<Entry> list;
    for (int i = 0; i < count; ++i)
        list.push_back(entry(QString::number(i), Status::Completed));
    return list;
}

// Searches all descendants by object name and gives null when the name or the type does not match.
// The names are therefore relied on here: renaming a widget breaks these tests.
template <typename T>
T* child(QWidget* parent, const char* name)
{
    return parent->findChild<T*>(QLatin1String(name));
}

QScrollArea* scrollAreaOf(NVBZDownloadList& list)
{
    return child<QScrollArea>(&list, "scrollArea");
}

}  // namespace

TEST(DownloadList, EmptyHistoryShowsHeadlineAndClearOnly)
{
    engine();
    NVBZDownloadList list;
    list.setClearButtonVisible(true);
    list.updateList({});
    list.show();
    // Lets the pending layout and show events run, since the sizes and positions checked below are
    // settled only then.
    QCoreApplication::processEvents();
    EXPECT_EQ(list.objectName(), "NVBZDownloadList");
    EXPECT_EQ(list.width(), 415);
    EXPECT_EQ(list.itemCount(), 0);
    EXPECT_EQ(scrollAreaOf(list)->height(), 0);
    auto* headline = child<NVBZDownloadHeadlineLabel>(&list, "headlineLabel");
    // Stops the test here, because the next line would use a null pointer.
    ASSERT_TRUE(headline);
    EXPECT_EQ(headline->text(), "Downloads");
    auto* clear = child<NVBZDownloadClearButton>(&list, "clearButton");
    ASSERT_TRUE(clear);
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(clear->text(), "Clear");
    // The button takes no more room than its text needs.
    EXPECT_EQ(clear->size(), clear->minimumSizeHint());
    // Anchored at the top right with a margin of 16, so its x depends on its own width.
    EXPECT_EQ(clear->pos(), QPoint(415 - clear->width() - 16, 16));

    // The click is checked only for the signal it sends; emptying the history is up to the
    // receiver.
    QSignalSpy clean(&list, &NVBZDownloadList::cleanList);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(clean.count(), 1);
}

TEST(DownloadList, SixEntriesGiveSixRowsNewestFirstFourVisible)
{
    engine();
    NVBZDownloadList list;
    list.updateList(entries(6));
    list.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(list.itemCount(), 6);
    for (int row = 0; row < 6; ++row) {
        // Reverses the history order: row 0 shows id 5, row 5 shows id 0.
        EXPECT_EQ(list.itemAt(row)->uniqueId(), QString::number(5 - row)) << row;
        EXPECT_EQ(list.itemAt(row)->height(), 58);
        EXPECT_EQ(list.itemAt(row)->width(), 415);
    }
    // The area stops growing at four rows, 4 x 58 = 232, although the content is 6 x 58 = 348
    // high.
    EXPECT_EQ(scrollAreaOf(list)->height(), 4 * 58);
    QScrollBar* bar = scrollAreaOf(list)->verticalScrollBar();
    // Compares the class name from the meta object, so the test does not need the type itself.
    EXPECT_STREQ(bar->metaObject()->className(), "NVBZDownloadScrollBar");
    EXPECT_EQ(bar->contextMenuPolicy(), Qt::NoContextMenu);
    // The scroll range is the hidden part, 348 - 232 = 116, or two rows.
    EXPECT_EQ(bar->maximum(), 2 * 58);
    EXPECT_EQ(bar->width(), 8);
    const QImage drawn = bar->grab().toImage();
    // Counts the pixels in the handle's exact colour; each comparison adds 0 or 1. More than 160
    // on a bar 8 wide means a handle over 20 high.
    int handle = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            handle += QColor(drawn.pixel(x, y)).name() == "#666666";
    EXPECT_GT(handle, 8 * 20);  // the sheet's handle, at most 30 high
    EXPECT_EQ(scrollAreaOf(list)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Id 3 is in row 5 - 3 = 2.
    EXPECT_EQ(list.findItem("3"), list.itemAt(2));
    EXPECT_EQ(list.findItem("nothing"), nullptr);

    // Hidden entries get no row.
    auto some = entries(6);
    // Index and id agree in this list, so ids 1 and 4 disappear and the others close up without
    // gaps.
    some[1].hidden = true;
    some[4].hidden = true;
    list.updateList(some);
    ASSERT_EQ(list.itemCount(), 4);
    const QStringList ids{list.itemAt(0)->uniqueId(), list.itemAt(1)->uniqueId(), list.itemAt(2)->uniqueId(),
                          list.itemAt(3)->uniqueId()};
    EXPECT_EQ(ids, QStringList({"5", "3", "2", "0"}));
}

TEST(DownloadList, ShrinkingDeletesTheBottomRowsAndRefillsTheRest)
{
    engine();
    NVBZDownloadList list;
    list.updateList(entries(3));
    // A QPointer turns null when its widget is deleted, so deletion can be checked without
    // touching a dangling pointer.
    QPointer<NVBZDownloadItem> top = list.itemAt(0);
    QPointer<NVBZDownloadItem> middle = list.itemAt(1);
    QPointer<NVBZDownloadItem> bottom = list.itemAt(2);

    // Three rows shrink to one: rows 2 and 1 are deleted from the bottom up and row 0 is kept and
    // filled with the new entry.
    list.updateList({entry("x", Status::Failed)});
    QCoreApplication::processEvents();
    ASSERT_EQ(list.itemCount(), 1);
    EXPECT_FALSE(middle);
    EXPECT_FALSE(bottom);
    ASSERT_TRUE(top);
    // The same widget must be reused, not a new one with equal content.
    EXPECT_EQ(list.itemAt(0), top.data());
    EXPECT_EQ(top->uniqueId(), "x");
    EXPECT_EQ(child<QLabel>(top, "titleLabel")->text(), "Item x");
    EXPECT_EQ(scrollAreaOf(list)->height(), 58);

    // Takes away the last row. On an empty list the call has no effect, as the second one shows.
    list.removeItem();
    EXPECT_EQ(list.itemCount(), 0);
    list.removeItem();
    EXPECT_EQ(list.itemCount(), 0);
}

TEST(DownloadList, ProgressForAnUnshownIdIsIgnored)
{
    engine();
    NVBZDownloadList list;
    Entry running = entry("a", Status::Downloading);
    running.bytesReceived = 512;
    running.bytesTotal = 1024;
    list.updateList({running});
    auto* bar = child<QProgressBar>(list.itemAt(0), "progressBar");
    // 512 of 1024 bytes is 50 percent.
    EXPECT_EQ(bar->value(), 50);

    Entry other = entry("b", Status::Downloading);
    other.bytesReceived = 1024;
    other.bytesTotal = 1024;
    // updateItem finds its row by id and never adds one. Were "b" applied to the only row, the bar
    // would jump to 100.
    list.updateItem(other);
    EXPECT_EQ(list.itemAt(0)->uniqueId(), "a");
    EXPECT_EQ(bar->value(), 50);

    running.bytesReceived = 768;
    // The same id again changes the row in place: 768 of 1024 is 75 percent.
    list.updateItem(running);
    EXPECT_EQ(bar->value(), 75);
}

TEST(DownloadItem, EachStatusShowsItsWidgets)
{
    engine();
    // One row of the table below. An empty string for warning or finished means that the label has
    // no text and is hidden.
    struct Case {
        Status status;
        bool bar;
        bool progress;
        const char* warning;
        const char* finished;
        bool abort;
        bool failed;
        bool info;
    };
    const Case cases[] = {
        {Status::Init, true, true, "", "", true, false, false},
        {Status::Downloading, true, true, "", "", true, false, false},
        {Status::Aborted, false, false, "", "Download aborted", false, false, false},
        {Status::Completed, false, false, "", "Download completed", false, false, true},
        {Status::Failed, false, false, "Download failed", "", false, true, false},
    };
    QWidget window;
    // Created before the window is shown, because a child added to a visible window stays hidden
    // until it is shown itself. Without a visible window isVisible() would be false for all of the
    // widgets.
    auto* item = new NVBZDownloadItem(entry("a", Status::Init), &window);
    window.show();
    for (const Case& c : cases) {
        Entry e = entry("a", c.status);
        // Chosen for the text format: 1536 / 1024 = 1.5 kB, and 1048576 bytes is still written as
        // 1024 kB.
        e.bytesReceived = 1536;
        e.bytesTotal = 1048576;
        e.speed = 512;
        // One item goes through all the states in turn, so widgets of the previous state have to
        // be hidden again, not just left alone.
        item->updateData(e);
        const int s = int(c.status);
        auto* bar = child<QProgressBar>(item, "progressBar");
        EXPECT_EQ(bar->isVisible(), c.bar) << s;
        EXPECT_EQ(bar->value(), 0) << s;  // 1536 of 1048576 is below 1 %
        auto* progress = child<QLabel>(item, "progressLabel");
        EXPECT_EQ(progress->isVisible(), c.progress) << s;
        // Byte counts are set in every case, yet only Downloading may print them.
        EXPECT_EQ(progress->text().toStdString(),
                  c.status == Status::Downloading ? "1.5 kB of 1024 kB (512 Bytes/sec)" : "")
            << s;
        EXPECT_EQ(child<QLabel>(item, "warningLabel")->text().toStdString(), c.warning) << s;
        // The first character of an empty string is 0, so the label is expected to be visible
        // exactly when there is a text.
        EXPECT_EQ(child<QLabel>(item, "warningLabel")->isVisible(), *c.warning != 0) << s;
        EXPECT_EQ(child<QLabel>(item, "finishedLabel")->text().toStdString(), c.finished) << s;
        EXPECT_EQ(child<QLabel>(item, "finishedLabel")->isVisible(), *c.finished != 0) << s;
        EXPECT_EQ(child<QWidget>(item, "abortButton")->isVisible(), c.abort) << s;
        EXPECT_EQ(child<QWidget>(item, "warningButton")->isVisible(), c.failed) << s;
        EXPECT_EQ(child<QWidget>(item, "infoButton")->isVisible(), c.info) << s;
    }
    // The last case was Failed, so the button is visible at this point but cannot be clicked.
    EXPECT_FALSE(child<QWidget>(item, "warningButton")->isEnabled());

    // An unknown total: the bar at 0 and only the speed part of the text.
    Entry unknown = entry("a", Status::Downloading);
    // bytesTotal keeps its default, which the row takes as unknown, so no percentage can be worked
    // out.
    unknown.bytesReceived = 4096;
    unknown.speed = 512;
    item->updateData(unknown);
    EXPECT_EQ(child<QProgressBar>(item, "progressBar")->value(), 0);
    // The leading space separates the speed from the amounts and remains when these are left out.
    EXPECT_EQ(child<QLabel>(item, "progressLabel")->text(), " (512 Bytes/sec)");
    // Percent truncated; more than announced stays at 100.
    unknown.bytesTotal = 3;
    // 2 of 3 is 66.7 percent, shown as 66.
    unknown.bytesReceived = 2;
    item->updateData(unknown);
    EXPECT_EQ(child<QProgressBar>(item, "progressBar")->value(), 66);
    // 5 of 3 would be 166 percent; the bar is held at its maximum.
    unknown.bytesReceived = 5;
    item->updateData(unknown);
    EXPECT_EQ(child<QProgressBar>(item, "progressBar")->value(), 100);
}

TEST(DownloadItem, LongNameIsElidedAndReElidedOnResize)
{
    engine();
    NVBZDownloadList list;
    // Long enough, 275 characters, to be cut both at the normal width of 415 and at 900.
    const QString longName = QString("Very long plug-in name ").repeated(12).trimmed();
    list.updateList({entry("a", Status::Completed, longName)});
    list.show();
    QCoreApplication::processEvents();
    NVBZDownloadItem* item = list.itemAt(0);
    auto* title = child<QLabel>(item, "titleLabel");
    const QString narrow = title->text();
    EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
    // Without the ellipsis the rest must be the start of the name, so the cut is at the right end.
    EXPECT_TRUE(longName.startsWith(narrow.chopped(1)));
    EXPECT_LE(title->fontMetrics().horizontalAdvance(narrow), title->width());

    item->setFixedWidth(900);
    QCoreApplication::processEvents();
    const QString wide = title->text();
    EXPECT_TRUE(wide.endsWith(QChar(0x2026))) << wide.toStdString();
    // The wider text can only come from the full name, so the item has to keep that and not elide
    // the text already shortened.
    EXPECT_GT(wide.size(), narrow.size());

    // The same id again keeps the name; a new id takes the new one.
    list.updateList({entry("a", Status::Completed, "Other name")});
    // Filling a row with the id it already shows does not take over a changed name; only a
    // different id does that.
    EXPECT_EQ(item->name(), longName);
    list.updateList({entry("b", Status::Completed, "Short")});
    EXPECT_EQ(title->text(), "Short");
}

TEST(DownloadItem, NameIsShownAsWrittenNeverAsMarkup)
{
    engine();
    NVBZDownloadList list;
    const QString name = QStringLiteral("<b>Pack</b><img src=\"icon.png\">");
    list.updateList({entry("a", Status::Completed, name)});
    list.show();
    QCoreApplication::processEvents();
    auto* title = child<QLabel>(list.itemAt(0), "titleLabel");
    // text() returns the raw string even for a label that renders markup, so the width is needed
    // as a second check.
    EXPECT_EQ(title->text(), name);
    // Markup would be rendered: the tags would take no room.
    EXPECT_GE(title->sizeHint().width(), title->fontMetrics().horizontalAdvance(name));
}

TEST(DownloadItem, AbortAndInfoEmitTheirTriggerTheWarningIconNever)
{
    engine();
    NVBZDownloadList list;
    // The rows appear in reverse order, so the clicks below find them by id and not by row number.
    list.updateList({entry("done", Status::Completed), entry("failed", Status::Failed), entry("run", Status::Downloading)});
    list.show();
    QCoreApplication::processEvents();
    // Listens to the list, not to the rows, and so also covers the passing on of a row's signal.
    QSignalSpy triggered(&list, &NVBZDownloadList::triggered);

    QTest::mouseClick(child<QWidget>(list.findItem("run"), "abortButton"), Qt::LeftButton);
    QTest::mouseClick(child<QWidget>(list.findItem("done"), "infoButton"), Qt::LeftButton);
    QTest::mouseClick(child<QWidget>(list.findItem("failed"), "warningButton"), Qt::LeftButton);
    // Three clicks, two signals: the one on the disabled warning button sends nothing. The
    // assertion also protects the access to index 1 below.
    ASSERT_EQ(triggered.count(), 2);
    EXPECT_EQ(triggered.at(0).at(0).toString(), "run");
    EXPECT_EQ(triggered.at(0).at(1).value<NVBZDownloadList::Trigger>(), NVBZDownloadList::Abort);
    EXPECT_EQ(triggered.at(1).at(0).toString(), "done");
    EXPECT_EQ(triggered.at(1).at(1).value<NVBZDownloadList::Trigger>(), NVBZDownloadList::Info);
    // Pins the numbers behind the names, so that reordering the enumerators fails here.
    EXPECT_EQ(int(NVBZDownloadList::Abort), 0);
    EXPECT_EQ(int(NVBZDownloadList::Remove), 1);
    EXPECT_EQ(int(NVBZDownloadList::Info), 2);
}

TEST(DownloaderSheets, FileTypeIconFollowsTheLabelsFileType)
{
    engine();
    NVBZDownloadFileTypeIconLabel label;
    label.ensurePolished();
    EXPECT_EQ(label.property("nqss-var-FILE_TYPE").toString(), "unknown");
    // styleSheet() holds the sheet after the variable has been evaluated, so the chosen image can
    // be read from its text.
    EXPECT_TRUE(label.styleSheet().contains("dm-category-unknown.svg")) << label.styleSheet().toStdString();

    // The last row casts a number that has no enumerator and must end at the same icon as Unknown.
    const std::pair<NVBZDownloadCommon::SupportedFileTypes, const char*> types[] = {
        {NVBZDownloadCommon::Plugin, "dm-category-plugin.svg"},
        {NVBZDownloadCommon::Profile, "dm-category-profile.svg"},
        {NVBZDownloadCommon::IconPack, "dm-category-icon-pack.svg"},
        {NVBZDownloadCommon::SoundEffect, "dm-category-sound-effect.svg"},
        {NVBZDownloadCommon::Vst, "dm-category-vst.svg"},
        {NVBZDownloadCommon::Preset, "dm-category-preset.svg"},
        {NVBZDownloadCommon::Unknown, "dm-category-unknown.svg"},
        {NVBZDownloadCommon::SupportedFileTypes(42), "dm-category-unknown.svg"},
    };
    for (const auto& [type, image] : types) {
        // Cleared for each type, so that a message found below belongs to this type's sheet.
        clearMessages();
        label.setFileType(type);
        EXPECT_TRUE(label.styleSheet().contains(image)) << image << ": " << label.styleSheet().toStdString();
        EXPECT_TRUE(diagnostics().isEmpty()) << diagnostics().toStdString();
    }
    // Texts the code never sets: the empty one and another case select the unknown icon too.
    for (const char* text : {"", "Plugin", "other"}) {
        // Sets the variable past setFileType, so nothing evaluates the sheet again until the
        // explicit repolish below.
        label.setProperty("nqss-var-FILE_TYPE", QString::fromLatin1(text));
        NQUStyleCore::instance()->repolish(&label, false);
        EXPECT_TRUE(label.styleSheet().contains("dm-category-unknown.svg")) << text;
    }
    // The label draws the picture.
    label.resize(40, 40);
    label.setFileType(NVBZDownloadCommon::Plugin);
    const QImage image = label.grab().toImage();
    // Counts pixels in the icon's grey. More than 20 of them show that a picture was drawn and not
    // just named in the sheet, without depending on its exact shape.
    int grey = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            grey += QColor(image.pixel(x, y)).name() == "#969696";
    EXPECT_GT(grey, 20);
}
