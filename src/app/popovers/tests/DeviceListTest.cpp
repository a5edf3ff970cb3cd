// The device picker over the fixture: the lists each popover shows, selection, sorting, the
// model's bookkeeping, the delegate's geometry and the information popover.
#include "app/popovers/NVTSDeviceListSorting.h"
#include "app/popovers/tests/DeviceListFixture.h"
#include "app/widgets/NVTSPopoverTooltip.h"

#include <QLabel>
#include <QPainter>
#include <QPixmapCache>
#include <QSignalSpy>
#include <QTest>

using Lines = std::vector<std::string>;

namespace {

// Builds a row with neutral values for what the tests rarely vary. Fields such as separatorAbove,
// additionalInfo and groupId are set on the result afterwards. The type is given as a plain number
// and cast to NVTSEngineItemType.
NVTSDeviceListItem Row(const std::string& name, const std::string& id, int type = 1, bool checked = false,
                       bool available = true)
{
    return NVTSDeviceListItem(QString::fromStdString(name), false, QString(), id, NVTSEngineItemType(type), QIcon(),
                              true, checked, available, false, false, false,
                              NVTSDeviceListItem::AdditionalInfoType::None, {});
}

// Reduces rows to their display names, so that a comparison covers order and membership but not
// flags.
Lines Names(const std::vector<NVTSDeviceListItem>& items)
{
    Lines names;
    for (const auto& item : items)
        names.push_back(item.displayName.toStdString());
    return names;
}

// Sends a real mouse click to the viewport, whose coordinates visualRect uses, so the view's own
// event handling runs. The callers show the view first, since the row needs a laid-out rectangle
// to be hit.
void Click(NVTSDeviceListView* view, int row)
{
    const QRect rect = view->visualRect(view->model()->index(row, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

}  // namespace

class DeviceListTest : public DeviceListFixture {};

TEST_F(DeviceListTest, ResultingListsOfEveryOwner)
{
    struct Case {
        const char* what;
        NVTSDeviceListConfig config;
        Lines rows;
    };
    // The lists follow from SetUp. Music, Game and Aux 2 are in use, so the first list offers the
    // other channels, shows the interface as disabled and leaves the free USB device and the free
    // microphone selectable. Phones and speakers swap roles between the monitor and stream mixes.
    // The empty last list is an expectation too: the microphone-effects mix offers no rows
    // although listOutputs is set.
    const Case cases[] = {
        {"add input", AddInputConfig(),
         {"System", "Browser", "Voice Chat", "SFX", "Aux 1", "---", "Line Interface (Line Interface) (disabled)", "---",
          "USB Audio", "---", "Norvane Cirro Mini"}},
        {"application channel", GroupConfig("Tessaro Music", false),
         {"Player [x]", "---", "Meet (not routable)", "---", "Chat (in Tessaro Game)"}},
        {"external-device channel", GroupConfig("Tessaro Aux 2", true), {"Line Interface [x]", "---", "USB Audio"}},
        {"monitor mix", OutputConfig(kLocal),
         {"Norvane Cirro Mini", "Norvane Cirro Solo", "---", "Default device (Built-in Speakers)", "---",
          "Built-in Speakers (Stream Submix) (disabled)", "Studio Phones [x]"}},
        {"stream mix", OutputConfig(kStream),
         {"Add Additional Output", "---", "Built-in Speakers [x]", "Norvane Cirro Mini", "Norvane Cirro Solo",
          "Studio Phones (Monitor Submix) (disabled)"}},
        {"microphone-effects mix", OutputConfig(kMicFX), {}},
    };
    // Each case gets its own controller over the same unchanged configuration. EXPECT_EQ lets the
    // remaining cases run after a failure, and the case's text tells which one failed.
    for (const auto& c : cases) {
        auto controller = Controller(c.config);
        EXPECT_EQ(Rows(*controller->model()), c.rows) << c.what;
    }
}

TEST_F(DeviceListTest, StreamListWithoutSecondaryOutputChecksTheAddEntry)
{
    // Cleared before any controller exists, because the rows are built from the configuration
    // inside Controller(). Without a secondary output the check mark moves from the speakers to
    // the add entry.
    stream->mSecondaryOutputID.clear();
    auto config = OutputConfig(kStream);
    EXPECT_EQ(Rows(*Controller(config)->model()),
              (Lines{"Add Additional Output [x]", "---", "Built-in Speakers", "Norvane Cirro Mini", "Norvane Cirro Solo",
                     "Studio Phones (Monitor Submix) (disabled)"}));
    // Only with the stream output asked for does the virtual stream device appear.
    config.includeStreamOutput = true;
    const Lines rows = Rows(*Controller(config)->model());
    EXPECT_NE(std::find(rows.begin(), rows.end(), "Stream (Stream Submix) (disabled)"), rows.end())
        << testing::PrintToString(rows);
}

TEST_F(DeviceListTest, UnpluggedMemberIsACheckedAbsentRowThatGoesWhenUnchecked)
{
    auto music = manager->GetInputGroupWithID("Tessaro Music").lock();
    // No application with this identifier was launched, so the row can come from the channel's
    // configuration alone. It is listed after "Player" although its name sorts earlier: the absent
    // row follows the present checked one.
    music->AddInput(std::make_shared<NVTSInputConfiguration>("com.example.Gone", "Gone", NVTSEngineItemTypeApplicationAudio));
    auto controller = Controller(GroupConfig("Tessaro Music", false));
    EXPECT_EQ(Rows(*controller->model()),
              (Lines{"Player [x]", "Gone [x] (absent)", "---", "Meet (not routable)", "---", "Chat (in Tessaro Game)"}));
    controller->getView()->show();
    // Of the signal's arguments the tests read 0, the row, 1, the identifier, and 3, the new
    // checked state.
    QSignalSpy spy(controller.get(), &NVTSDeviceListViewController::deviceSelectionChanged);
    Click(controller->listView(), 1);
    ASSERT_EQ(spy.size(), 1);
    // The row number is the one before the change; by the time the model is compared below, that
    // row has been removed.
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_EQ(spy[0][1].toString(), "com.example.Gone");
    EXPECT_FALSE(spy[0][3].toBool());
    EXPECT_EQ(Rows(*controller->model()), (Lines{"Player [x]", "---", "Meet (not routable)", "---", "Chat (in Tessaro Game)"}));
}

TEST_F(DeviceListTest, SingleSelectionReportsTheNewRowThenTheOld)
{
    auto controller = Controller(OutputConfig(kLocal));
    controller->getView()->show();
    auto* model = controller->model();
    // Rows are looked up by identifier before the click, so the test does not depend on where
    // sorting places the two devices.
    const int phones = model->indexOfIdentifier("phones");
    const int mini = model->indexOfIdentifier(kMini);
    QSignalSpy spy(controller.get(), &NVTSDeviceListViewController::deviceSelectionChanged);
    Click(controller->listView(), mini);
    // One click gives two reports in a fixed order: first the newly checked row with true, then
    // the previously checked one with false. A listener thus learns of the new device before the
    // old one is dropped.
    ASSERT_EQ(spy.size(), 2);
    EXPECT_EQ(spy[0][0].toInt(), mini);
    EXPECT_EQ(spy[0][1].toString().toStdString(), kMini);
    EXPECT_TRUE(spy[0][3].toBool());
    EXPECT_EQ(spy[1][0].toInt(), phones);
    EXPECT_FALSE(spy[1][3].toBool());
    EXPECT_EQ(model->checkedIndices(), std::vector<int>{mini});
}

TEST_F(DeviceListTest, MultiSelectionUnchecksAloneAndSortingMovesTheRow)
{
    auto music = manager->GetInputGroupWithID("Tessaro Music").lock();
    auto controller = Controller(GroupConfig("Tessaro Music", false));
    controller->getView()->show();
    QSignalSpy spy(controller.get(), &NVTSDeviceListViewController::deviceSelectionChanged);
    // Checking "Meet" (row 1) moves it into the checked section, before "Player" by name; the
    // report carries the row it had.
    Click(controller->listView(), 1);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][0].toInt(), 1);
    EXPECT_TRUE(spy[0][3].toBool());
    EXPECT_EQ(Rows(*controller->model()), (Lines{"Meet [x] (not routable)", "Player [x]", "---", "Chat (in Tessaro Game)"}));
    // Unchecking a checked row unchecks it alone.
    spy.clear();
    // The same row number as in the first click, but another row: after the re-sort "Meet" is row
    // 0 and "Player" is row 1. Since "Meet" stays checked, the unchecking produces a single
    // report.
    Click(controller->listView(), 1);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy[0][1].toString(), "com.example.Player");
    EXPECT_FALSE(spy[0][3].toBool());
    EXPECT_EQ(controller->model()->checkedIdentifiers(), std::set<std::string>{"com.example.Meet"});
}

TEST_F(DeviceListTest, RebuildingTheSelectionReportsNothing)
{
    auto controller = Controller(GroupConfig("Tessaro Music", false));
    QSignalSpy viewSpy(controller->listView(), &NVTSDeviceListView::selectionAtIndexChanged);
    // Changes the model alone: "Player" in row 0 is checked already and "Chat" in row 2 joins it.
    // The view's selection follows with the rebuild, which must not emit selectionAtIndexChanged,
    // or a refresh would look like a choice by the user.
    controller->model()->addCheckedIndex(2);
    controller->listView()->rebuildSelectionModel();
    EXPECT_TRUE(viewSpy.isEmpty());
    std::vector<int> selected;
    for (const auto& index : controller->listView()->selectionModel()->selectedIndexes())
        selected.push_back(index.row());
    // selectedIndexes promises no order, while the checked rows are compared as an ascending list.
    std::sort(selected.begin(), selected.end());
    EXPECT_EQ(selected, controller->model()->checkedIndices());
    // Fixes the actual rows as well; the comparison above would also pass if both lists were
    // empty.
    EXPECT_EQ(selected, (std::vector<int>{0, 2}));
}

TEST_F(DeviceListTest, RoutingFileKeepsThePreviousListOnBadContent)
{
    auto controller = Controller(GroupConfig("Tessaro Music", false));
    // The list keeps the spelling of the file; differences in case are ignored later, when
    // applications are matched.
    EXPECT_EQ(controller->notRoutableApps(), Lines{"MEET"});
    // Covers invalid JSON and a wrong type at each level: the list, one of its elements, the
    // section and the root. One bad element rejects the whole list, so "Meet" from the third text
    // is not taken over.
    for (const char* text : {"not json", R"({"NotRoutableApps": {"list": "Meet"}})",
                             R"({"NotRoutableApps": {"list": ["Meet", 3]}})", R"({"NotRoutableApps": []})", "[]"}) {
        WriteRouting(text);
        controller->loadNotRoutableApps();
        EXPECT_EQ(controller->notRoutableApps(), Lines{"MEET"}) << text;
    }
    // A valid file replaces the list instead of adding to it: "MEET" is gone afterwards.
    WriteRouting(R"({"NotRoutableApps": {"list": ["chat", "player"]}})");
    controller->loadNotRoutableApps();
    EXPECT_EQ(controller->notRoutableApps(), (Lines{"chat", "player"}));
    // The file is only read.
    EXPECT_TRUE(QFileInfo(routingFile).isFile());
    // A file that no longer exists counts like bad content: the last list stays, and loading does
    // not create the file again.
    QFile::remove(routingFile);
    controller->loadNotRoutableApps();
    EXPECT_EQ(controller->notRoutableApps(), (Lines{"chat", "player"}));
    EXPECT_FALSE(QFileInfo::exists(routingFile));
}

TEST(DeviceListModel, Bookkeeping)
{
    QString name = QStringLiteral("microphone");
    // Works in place and raises the first letter. Text starting with a digit or a sign stays as it
    // is, and so does an empty string, which has no first character to look at.
    adjustDisplayName(name);
    EXPECT_EQ(name, "Microphone");
    for (const char* unchanged : {"1st", "#mic", ""}) {
        QString text = QString::fromLatin1(unchanged);
        adjustDisplayName(text);
        EXPECT_EQ(text, QString::fromLatin1(unchanged));
    }

    NVTSDeviceListModel model;
    // Identifiers need not be unique: rows 0 and 2 both carry "x". Checking by identifier marks
    // both of them, while looking up an index or an item returns the first.
    model.addItems({Row("a", "x"), Row("b", "y"), Row("c", "x"), Row("d", "z"), Row("e", "w")});
    model.addCheckedIdentifier("x");
    EXPECT_EQ(model.checkedIndices(), (std::vector<int>{0, 2}));
    EXPECT_EQ(model.indexOfIdentifier("x"), 0);
    EXPECT_EQ(model.itemWithIdentifier("x").displayName, "A");
    // An unknown identifier gives an item with type 0 and its flags off, not an error, so callers
    // have to recognise that result themselves.
    const auto missing = model.itemWithIdentifier("nothing");
    EXPECT_EQ(missing.itemType, NVTSEngineItemType(0));
    EXPECT_FALSE(missing.enabled || missing.checked || missing.available);

    // Hiding affects only what the role returns. The checked state is kept underneath and is
    // visible again once the boxes are shown.
    model.setCheckboxesHidden(true);
    EXPECT_FALSE(model.data(model.index(0, 0), NVTSDeviceListModel::CheckedRole).isValid());
    EXPECT_EQ(model.checkedIdentifiers(), std::set<std::string>{"x"});
    model.setCheckboxesHidden(false);
    EXPECT_EQ(model.data(model.index(0, 0), NVTSDeviceListModel::CheckedRole).toInt(), int(Qt::Checked));

    // Rows 0, 2 and 4 are checked now, and keeping row 2 clears the other two. The next call names
    // row 1, which is not checked: the method unchecks row 2 and does not check row 1, so nothing
    // is left.
    model.addCheckedIndex(4);
    model.uncheckAllButOne(2);
    EXPECT_EQ(model.checkedIndices(), std::vector<int>{2});
    model.uncheckAllButOne(1);
    EXPECT_TRUE(model.checkedIndices().empty());

    EXPECT_EQ(model.data(model.index(1, 0), NVTSDeviceListModel::AdditionalInfoRole).toInt(), 0);
    EXPECT_FALSE(model.data(model.index(1, 0), NVTSDeviceListModel::AdditionalInfoIconRole).isValid());
    EXPECT_EQ(model.sizeForRow(model.index(1, 0)).toSize(), QSize(21, 21));
    // There are five rows, so index(7, 0) is an invalid index. The accessors answer such positions
    // with neutral values: an invalid size, an empty identifier for row 5, type 0 for row -1 and
    // no item flags.
    EXPECT_EQ(model.sizeForRow(model.index(7, 0)).toSize(), QSize(-1, -1));
    EXPECT_EQ(model.identifierAtIndex(5), "");
    EXPECT_EQ(model.typeAtIndex(-1), NVTSEngineItemType(0));
    EXPECT_EQ(model.flags(model.index(9, 0)), Qt::NoItemFlags);

    // Both "x" rows go; the separator of a removed row moves on, and never stays on the first.
    auto rows = model.items();
    // The separators are set on a copy of the rows, which then replaces the model's content. They
    // stand above "B" and "D" here.
    rows[1].separatorAbove = true;
    rows[3].separatorAbove = true;
    model.clearAllItems();
    model.addItems(rows);
    // "D" had the separator; "E" slides into row 3 and takes it over. That row's height becomes 36
    // instead of 21, so a separator adds 15.
    model.removeItemWithIdentifier("z");
    EXPECT_EQ(Names(model.items()), (Lines{"A", "B", "C", "E"}));
    EXPECT_TRUE(model.items()[3].separatorAbove);
    EXPECT_EQ(model.sizeForRow(model.index(3, 0)).toSize(), QSize(21, 36));
    // Removes "A" and "C". "B" becomes the first row and loses its separator, while "E" keeps the
    // one it took over.
    model.removeItemWithIdentifier("x");
    EXPECT_EQ(Names(model.items()), (Lines{"B", "E"}));
    EXPECT_FALSE(model.items()[0].separatorAbove);
    EXPECT_TRUE(model.items()[1].separatorAbove);
}

TEST(DeviceListModel, UsedInOtherGroupBadgeOnlyOnUncheckedRows)
{
    AppWidgetsTest::start();
    NVTSDeviceListModel model;
    auto used = Row("Chat", "chat", 3);
    used.additionalInfo = NVTSDeviceListItem::AdditionalInfoType::UsedInOtherInputGroup;
    used.groupId = "Tessaro Game";
    // The copy differs in identifier and checked state alone, so the different badge results below
    // follow from the check mark.
    auto checked = used;
    checked.identifier = "chat2";
    checked.checked = true;
    model.addItems({used, checked});
    EXPECT_TRUE(model.data(model.index(0, 0), NVTSDeviceListModel::AdditionalInfoIconRole).isValid());
    EXPECT_FALSE(model.data(model.index(1, 0), NVTSDeviceListModel::AdditionalInfoIconRole).isValid());
    EXPECT_FALSE(model.iconForInputGroup("Tessaro Game").isNull());
    EXPECT_TRUE(model.iconForInputGroup("").isNull());
}

TEST(DeviceListSorting, RowOrderAndGroups)
{
    auto app = Row("Zoom", "zoom", 3);
    auto browser = Row("Browser", "browser", 3);
    auto group = Row("Game", "Tessaro Game", 5);
    auto device = Row("Interface", "iface", 1);
    auto music = Row("ZZZ", "Tessaro Music", 4, true);
    auto checkedDevice = Row("Aaa", "aaa", 1, true);
    auto absent = Row("Absent", "absent", 1, true, false);
    // Checked rows lead, and among them the channel of type 4 comes before "Aaa" despite its name.
    // The unchecked rows follow by kind, not by type number: applications (3) by name, then the
    // group (5), then the device (1).
    EXPECT_EQ(Names(NVTSDeviceListSorting::sortInputDeviceListItems({device, group, absent, app, checkedDevice, music, browser})),
              (Lines{"ZZZ", "Aaa", "Absent", "Browser", "Zoom", "Game", "Interface"}));

    auto aux2 = Row("A", "Tessaro Aux 2", 1);
    auto system = Row("Z", "Tessaro System", 9);
    auto other = Row("0", "other", 0);
    // Known channel identifiers outrank the name: "Z" with Tessaro System precedes "A" with
    // Tessaro Aux 2, which in turn precedes "0" with an unknown identifier. The swapped comparison
    // must be false, as sorting needs a strict order.
    EXPECT_TRUE(NVTSDeviceListSorting::isOrderedBefore(system, aux2));
    EXPECT_TRUE(NVTSDeviceListSorting::isOrderedBefore(aux2, other));
    EXPECT_FALSE(NVTSDeviceListSorting::isOrderedBefore(other, aux2));
    // Upper-case letters sort before lower-case ones; equal names fall back to identifiers.
    EXPECT_TRUE(NVTSDeviceListSorting::isOrderedBefore(Row("USB Audio", "b"), Row("Ua", "a")));
    EXPECT_TRUE(NVTSDeviceListSorting::isOrderedBefore(Row("Same", "a"), Row("Same", "b")));

    auto mic = Row("Norvane Cirro Solo", "solo", 1);
    mic.isTessaroMicrophone = true;
    auto def = Row("Default device (X)", "default", 1);
    def.isSystemDefault = true;
    auto internal = Row("Internal", "internal", 4);
    // The order is microphone, system default, ordinary device, then the type 4 row. By name alone
    // the microphone would come last.
    EXPECT_EQ(Names(NVTSDeviceListSorting::sortLocalOutputDeviceListItems({internal, def, device, mic})),
              (Lines{"Norvane Cirro Solo", "Default device (X)", "Interface", "Internal"}));

    auto add = Row("Add Additional Output", "", 0);
    // Returns two groups, the type 0 entries and then the devices. Devices are ordered by name
    // here without preferring the maker's microphone, unlike in the monitor list. With no entries
    // the first group is empty but still present, so the devices keep index 1.
    const auto grouped = NVTSDeviceListSorting::groupedStreamOutputDeviceListItems({device, mic, add});
    ASSERT_EQ(grouped.size(), 2u);
    EXPECT_EQ(Names(grouped[0]), Lines{"Add Additional Output"});
    EXPECT_EQ(Names(grouped[1]), (Lines{"Interface", "Norvane Cirro Solo"}));
    const auto noEntries = NVTSDeviceListSorting::groupedStreamOutputDeviceListItems({device});
    ASSERT_EQ(noEntries.size(), 2u);
    EXPECT_TRUE(noEntries[0].empty());

    std::vector<std::shared_ptr<NVTSSystemDevice>> devices = {
        std::make_shared<NVTSSystemOutputDevice>("a", "A", NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeSpeaker, ""),
        nullptr,
        std::make_shared<NVTSSystemOutputDevice>("b", "B", NVTSEngineItemTypeSystemDevice, false,
                                                 NVTSAudioOutputTerminalTypeSpeaker, "")};
    // The null pointer is dropped before the sorter sees the rows. Reversing is an order no name
    // comparison would give for "A" and "B", so the result shows that the sorter's order is mapped
    // back to the same device objects.
    const auto reversed = NVTSDeviceListSorting::sortDevices(devices, [](std::vector<NVTSDeviceListItem> rows) {
        std::reverse(rows.begin(), rows.end());
        return rows;
    });
    EXPECT_EQ(reversed, (std::vector<std::shared_ptr<NVTSSystemDevice>>{devices[2], devices[0]}));
}

namespace {

// Paints one row of the model through the view's delegate into a white image.
QImage PaintRow(NVTSDeviceListView& view, int row, int height)
{
    QImage image(200, height, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Filled by hand and without state flags, so the row is painted as neither selected nor
    // hovered; what varies comes from the model and the view's settings.
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 200, height);
    option.widget = &view;
    option.palette = view.palette();
    view.itemDelegate()->paint(&painter, option, view.model()->index(row, 0));
    return image;
}

// Searches column by column, so it finds the leftmost red column and, through top, the highest red
// pixel in it. The colour must match exactly. Without a match it returns -1 and leaves top
// untouched.
int FirstRedColumn(const QImage& image, int* top = nullptr)
{
    for (int x = 0; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
            if (image.pixelColor(x, y) == QColor(Qt::red)) {
                if (top)
                    *top = y;
                return x;
            }
    return -1;
}

}  // namespace

TEST(DeviceListDelegate, Geometry)
{
    AppWidgetsTest::start();
    NVTSDeviceListModel model;
    QPixmap red(17, 17);
    red.fill(Qt::red);
    auto first = Row("First", "first");
    first.icon = QIcon(red);
    auto second = first;
    second.identifier = "second";
    second.separatorAbove = true;
    model.addItems({first, second});
    NVTSDeviceListView view;
    view.setModel(&model);
    QStyleOptionViewItem option;
    // A plain row is 24 high in the delegate although the model's sizeForRow gives 21; with a
    // separator both give 36.
    EXPECT_EQ(view.itemDelegate()->sizeHint(option, model.index(0, 0)).height(), 24);
    EXPECT_EQ(view.itemDelegate()->sizeHint(option, model.index(1, 0)).height(), 36);

    int top = -1;
    const QImage divided = PaintRow(view, 1, 36);
    // The divider leaves 6 pixels free on either side of the 200-pixel row, so it covers columns 6
    // to 193 and column 5 stays white.
    EXPECT_EQ(divided.pixelColor(6, 7), QColor(75, 75, 75));
    EXPECT_EQ(divided.pixelColor(193, 7), QColor(75, 75, 75));
    EXPECT_EQ(divided.pixelColor(5, 7), QColor(Qt::white));
    EXPECT_EQ(FirstRedColumn(divided, &top), 34);
    // The content is 21 high and sits at the bottom of the row, so it starts at 36 - 21 = 15. The
    // 17-pixel icon is centred in it, which adds (21 - 17) / 2 = 2. For the plain row the start is
    // 24 - 21 = 3.
    EXPECT_EQ(top, 15 + 2);
    EXPECT_EQ(FirstRedColumn(PaintRow(view, 0, 24), &top), 34);
    EXPECT_EQ(top, 3 + 2);
    // Without the selection icon its column is given up, and the device icon moves from 34 to 5.
    view.setShowSelectionIcon(false);
    EXPECT_EQ(FirstRedColumn(PaintRow(view, 0, 24)), 5);
}

TEST(DeviceListDelegate, CheckPixmapsFollowTheRatio)
{
    AppWidgetsTest::start();
    NVTSDeviceListView view;
    auto* delegate = view.itemDelegateForList();
    QImage canvas(40, 40, QImage::Format_ARGB32);
    QPainter painter(&canvas);
    delegate->setDevicePixelRatio(2);
    // Emptied first, so that a pixmap found below must have been stored by this test's paint
    // calls.
    QPixmapCache::clear();
    for (auto [mode, side] : {std::pair{NVTSDeviceListViewSelectionIconMode::CheckBox, 32},
                              std::pair{NVTSDeviceListViewSelectionIconMode::Highlight, 42}}) {
        delegate->setSelectionIconMode(mode);
        delegate->paintCheckbox(&painter, QRect(0, 0, 34, 21), true);
        const QString key = delegate->checkboxCacheKey(true);
        // The ratio is part of the key, so pixmaps for different screens do not replace each other
        // in the application-wide cache.
        EXPECT_TRUE(key.endsWith("_2")) << key.toStdString();
        QPixmap cached;
        ASSERT_TRUE(QPixmapCache::find(key, &cached)) << key.toStdString();
        // QPixmap::width counts device pixels: at ratio 2 the widths 32 and 42 stand for 16 and 21
        // logical pixels.
        EXPECT_EQ(cached.width(), side);
    }
}

TEST(DeviceListView, InformationPopoverShowsTheNameLiterally)
{
    AppWidgetsTest::start();
    NVTSDeviceListModel model;
    // The name contains markup and an ampersand on purpose: the label text is rich text, so the
    // name has to be escaped to appear as written.
    auto app = Row("<b>x</b>&", "app", 3);
    app.additionalInfo = NVTSDeviceListItem::AdditionalInfoType::NonRoutableApp;
    auto second = app;
    second.identifier = "app2";
    second.displayName = "Other";
    model.addItems({app, second});
    NVTSDeviceListView view;
    view.setModel(&model);
    view.resize(240, 120);
    view.show();
    view.grab();  // paints the rows and records the icon rectangles
    // Asserted because globalAt indexes this list, which is empty until the rows have been
    // painted.
    ASSERT_EQ(view.additionalInfoIconRects().size(), 2u);
    // Converts an icon's position to the global coordinates that processMouseMovedAt expects, a
    // little off the icon's centre.
    const auto globalAt = [&](int i) {
        return view.mapToGlobal(view.additionalInfoIconRects()[size_t(i)].center() + QPoint(2, 5));
    };
    view.processMouseMovedAt(globalAt(0));
    QLabel* label = view.additionalInfoLabel();
    EXPECT_TRUE(view.additionalInfoPopover()->isVisible());
    EXPECT_TRUE(label->text().contains("&lt;b&gt;x&lt;/b&gt;&amp;")) << label->text().toStdString();
    EXPECT_FALSE(label->text().contains("<b>x</b>"));
    // Moving within one icon keeps the popover as it is; another icon re-presents it.
    label->setText("kept");
    // The placeholder text reveals a repeated presentation: if moving one pixel inside the same
    // icon presented the popover again, "kept" would be overwritten.
    view.processMouseMovedAt(globalAt(0) + QPoint(1, 0));
    EXPECT_EQ(label->text(), "kept");
    view.processMouseMovedAt(globalAt(1));
    EXPECT_TRUE(label->text().contains("Other"));
    // Off every icon it closes.
    view.processMouseMovedAt(view.mapToGlobal(QPoint(1, 1)));
    EXPECT_FALSE(view.additionalInfoPopover()->isVisible());
}
