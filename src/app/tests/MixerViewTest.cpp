// The mixer view over the fixture configuration with the real channel list and output section:
// their places and settings, the observer calls routed as a table, nothing reaching a widget that
// is gone, and screenshots of the whole main window (build/screenshots/17d-main-window-strips*.png).
#include "app/controller/AppDelegate.h"
#include "app/controller/NVTSMonitoringManager.h"
#include "app/tests/RecordingStrip.h"
#include "app/tests/StripTestSupport.h"
#include "app/tests/ViewsTestSupport.h"
#include "app/views/NVTSMainWindow.h"
#include "app/views/NVTSMixerView.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSChannelListCell.h"
#include "app/widgets/NVTSChannelListInputCell.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSInputChannelCell.h"
#include "app/widgets/NVTSListWidgetPrivate.h"
#include "app/widgets/NVTSMuteVolumeButton.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "appkit/NSApplication.h"
#include "store/DownloaderResources.h"
#include "store/NVBZDownloadButton.h"
#include "store/NVBZDownloadItem.h"
#include "store/NVBZDownloadList.h"
#include "store/NVBZDownloadManager.h"
#include "store/NVBZDownloadManagerWidget.h"
#include "store/NVBZDownloadPopup.h"
#include "store/tests/BrowserCatcher.h"
#include "style/widgets/Slider.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPainter>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>
#include <QVBoxLayout>

#include <functional>

namespace {

using namespace StripTest;
namespace names = NVTSSharedNames;

using Notes = std::vector<std::string>;

}  // namespace

namespace {

// Fixture for the mixer view tests. A test either constructs NVTSMixerView directly, which fills
// the list with the real strips, or takes RecordingView(), whose strips log the calls they get
// into notes. Both kinds of view share the manager and monitoring held by the fixture.
class MixerViewTest : public StripFixture {
protected:
    // The monitoring manager is built last because it takes the inherited manager, so whatever the
    // base SetUp does to that manager is already done by then.
    void SetUp() override
    {
        ViewsTest::start();
        StripFixture::SetUp();
        monitoring = std::make_shared<NVTSMonitoringManager>(manager);
    }

    // The view with recording strips in the list (rebuilt through the view's own populate route).
    std::unique_ptr<NVTSMixerView> RecordingView()
    {
        // The constructor already fills the list with real strips, so a factory set afterwards
        // comes too late for them. MixerConfigChanged() then rebuilds the list through the new
        // factory; without it notes would stay empty.
        auto view = std::make_unique<NVTSMixerView>(manager, monitoring, nullptr);
        // The factory captures the fixture and its strips write into notes, so the view must not
        // outlive the fixture. Views held in a local of the test body meet this.
        view->channelList()->setInputCellFactory(
            [this](const std::shared_ptr<NVTSEngineConfigurationManager>&,
                   const std::shared_ptr<NVTSInputConfigurationGroup>& group) -> NVTSChannelListCell* {
                return new RecordingStrip(group, notes);
            });
        view->MixerConfigChanged();
        return view;
    }
    // Returns the identifiers of the shown input strips from first to last. The second cast is
    // only a filter: list widgets that are not input cells are skipped, so the size of the result
    // counts strips, not list entries.
    static std::vector<std::string> Strips(NVTSMixerView& view)
    {
        std::vector<std::string> ids;
        for (QWidget* widget : view.channelList()->widgetList())
            if (auto* cell = dynamic_cast<NVTSChannelListCell*>(widget); cell && dynamic_cast<NVTSChannelListInputCell*>(cell))
                ids.push_back(cell->identifier());
        return ids;
    }
    // Reads the position a user would see, on a scale where a volume of 0.3 shows as 30 and 1.0 as
    // 100. The output section must still exist and name must be the object name of one of its
    // sliders, as neither is checked here.
    static int Slider(NVTSMixerView& view, const char* name)
    {
        return view.outputSection()->findChild<NQUSlider*>(QString::fromLatin1(name))->value();
    }

    std::shared_ptr<NVTSMonitoringManager> monitoring;
    // Log shared by the recording strips, one entry per call in the form "identifier: what
    // happened". Building or rebuilding strips may precede a check, so tests clear it right before
    // the call they look at.
    Notes notes;
};

TEST_F(MixerViewTest, PlacesTheRealListAndOutputSection)
{
    NVTSMixerView view(manager, monitoring, nullptr);
    NVTSChannelListWidget* list = view.channelList();
    NVTSOutputSectionView* section = view.outputSection();
    ASSERT_TRUE(list);
    ASSERT_TRUE(section);
    EXPECT_EQ(list->objectName(), QStringLiteral("ListWidget"));
    EXPECT_EQ(section->objectName(), QStringLiteral("OutputSectionWidget"));
    EXPECT_EQ(list->spacing(), 14);
    EXPECT_TRUE(list->listWidget()->dragEnabled);

    // From the top: toolbar, list, "OUTPUTS", output section.
    auto* layout = view.findChild<QVBoxLayout*>(QStringLiteral("mainContentLayout"));
    ASSERT_TRUE(layout);
    // The count is pinned because the checks below go by index. Entries 0 and 2 are nested layouts
    // and 1 and 3 are widgets, and a layout item answers null when asked for the other kind.
    ASSERT_EQ(layout->count(), 4);
    EXPECT_EQ(layout->itemAt(0)->layout()->objectName(), QStringLiteral("toolbarLayout"));
    EXPECT_EQ(layout->itemAt(1)->widget(), list);
    EXPECT_EQ(layout->itemAt(2)->layout()->objectName(), QStringLiteral("outputsLabelLayout"));
    EXPECT_EQ(layout->itemAt(3)->widget(), section);

    // Populated at once with the real strips, in the configuration's order.
    EXPECT_EQ(Strips(view), (std::vector<std::string>{kMicGroup, kAppGroup, kLineGroup}));
    // This view keeps its default factory, so the cast proves that the list built the real cell
    // class for a group.
    EXPECT_TRUE(dynamic_cast<NVTSInputChannelCell*>(list->inputChannelCellForInputID(kAppGroup)));
    EXPECT_TRUE(list->getAddInputWidget()) << "three inputs leave room for more";

    // The list's firmware request reaches the window through the view.
    QSignalSpy firmware(&view, &NVTSMixerView::updateFirmwareClicked);
    // Emitting the list's own signal takes the place of a click in a strip. The spy listens on the
    // view, so a count of one shows that the signal was passed on once, and argument 1 shows that
    // the flag came through unchanged.
    Q_EMIT list->updateFirmwareClicked(kMicMember, true);
    ASSERT_EQ(firmware.count(), 1);
    EXPECT_EQ(firmware.at(0).at(1).toBool(), true);
}

// Each input-side observer call reaches the strip of its input (or member) and only that one.
TEST_F(MixerViewTest, InputCallsRouteToTheirStrip)
{
    auto view = RecordingView();
    ASSERT_EQ(Strips(*view), (std::vector<std::string>{kMicGroup, kAppGroup, kLineGroup}));
    // One call and the complete log it must leave. Since the whole vector is compared, a note from
    // a second strip fails the row just as a missing note does. The call text only labels
    // failures.
    struct Row {
        const char* call;
        std::function<void(NVTSMixerView&)> run;
        Notes expected;
    };
    // Copies as std::string, so that the expected notes can be joined with +. The lambdas capture
    // nothing and use the constants themselves.
    const std::string game = kAppGroup, mic = kMicGroup, line = kLineGroup;
    // A member's identifier must end up at the strip of its group: the call for kMicMember is
    // logged under kMicGroup, and the one for com.example.chat under kAppGroup. The last two rows
    // expect an empty log, one for an identifier without a strip and one for a call that concerns
    // no single strip.
    const Row rows[] = {
        {"didChangeVolumeForInput", [](NVTSMixerView& v) { v.didChangeVolumeForInput(kAppGroup, names::kMixIDMonitor, 0.3); },
         {game + ": volume " + names::kMixIDMonitor + " 30"}},
        {"didChangeMuteForInput", [](NVTSMixerView& v) { v.didChangeMuteForInput(kAppGroup, names::kMixIDStream, true); },
         {game + ": mute " + names::kMixIDStream}},
        {"hardwareDidChange (member)", [](NVTSMixerView& v) { v.hardwareDidChange(kMicMember, "gain"); },
         {mic + ": hardware gain"}},
        {"didEnableInputWithIdentifier", [](NVTSMixerView& v) { v.didEnableInputWithIdentifier(kLineGroup); },
         {line + ": availability"}},
        {"didDisableInputWithIdentifier (member)", [](NVTSMixerView& v) { v.didDisableInputWithIdentifier("com.example.chat"); },
         {game + ": availability"}},
        {"updateInputCellAfterFilterConfigChange", [](NVTSMixerView& v) { v.updateInputCellAfterFilterConfigChange(kMicGroup); },
         {mic + ": effects"}},
        {"unknown input", [](NVTSMixerView& v) { v.didChangeVolumeForInput("nobody", names::kMixIDMonitor, 0.5); }, {}},
        {"SystemAudioConfigChanged", [](NVTSMixerView& v) { v.SystemAudioConfigChanged(); }, {}},
    };
    for (const Row& row : rows) {
        // The rows share one view and one log, so notes left by the previous row must go first.
        // The strip count is checked after each row to show that routing a call neither adds nor
        // drops a strip.
        notes.clear();
        row.run(*view);
        EXPECT_EQ(notes, row.expected) << row.call;
        EXPECT_EQ(Strips(*view).size(), 3u) << row.call;
    }

    // Removal and insertion by identifier; a member or an unknown identifier inserts nothing.
    view->didRemoveInputWithIdentifier(1, kAppGroup);
    EXPECT_EQ(Strips(*view), (std::vector<std::string>{kMicGroup, kLineGroup}));
    view->didAddInputWithIdentifier(1, "com.example.arena");
    view->didAddInputWithIdentifier(1, "no such group");
    EXPECT_EQ(Strips(*view), (std::vector<std::string>{kMicGroup, kLineGroup}));
    // Index 1 puts the group back between the two remaining strips, which restores the order from
    // before the removal.
    view->didAddInputWithIdentifier(1, kAppGroup);
    EXPECT_EQ(Strips(*view), (std::vector<std::string>{kMicGroup, kAppGroup, kLineGroup}));
    view->didAddInputWithIdentifier(0, kAppGroup);
    EXPECT_EQ(Strips(*view).size(), 3u) << "a strip that is shown is not added twice";
    // No event loop runs between these statements, so objects handed to deleteLater would linger.
    // This delivers their pending deletion before the list is rebuilt.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // A configuration change rebuilds every strip from the configuration.
    manager->GetActiveConfiguration()->removeInputAtIndex(2);
    // Index 2 held kLineGroup, so a rebuild from the changed configuration leaves the microphone
    // and application groups in their old order.
    view->MixerConfigChanged();
    EXPECT_EQ(Strips(*view), (std::vector<std::string>{kMicGroup, kAppGroup}));
}

// Each output-side call makes the output section read the configuration again: the mix's volume
// is changed underneath without a notice, then the call shows it.
TEST_F(MixerViewTest, OutputCallsRouteToTheOutputSection)
{
    NVTSMixerView view(manager, monitoring, nullptr);
    // These are the shared objects of the configuration itself, not copies, so writing mVolume on
    // them changes what the output section reads next time.
    auto local = manager->GetOutputForMixerID(names::kMixIDMonitor);
    auto stream = manager->GetOutputForMixerID(names::kMixIDStream);
    ASSERT_TRUE(local && stream);
    // Here output is the object changed behind the view's back and slider names the control that
    // has to show it. The two must belong to the same mix, or the row would watch a slider that
    // never moves.
    struct Row {
        const char* call;
        std::shared_ptr<NVTSOutputConfiguration> output;
        const char* slider;
        std::function<void(NVTSMixerView&)> run;
    };
    const Row rows[] = {
        {"MixerConfigChanged", local, "localVolumeSlider", [](NVTSMixerView& v) { v.MixerConfigChanged(); }},
        {"didEnableOutputWithIdentifier", local, "localVolumeSlider",
         [](NVTSMixerView& v) { v.didEnableOutputWithIdentifier("speakers"); }},
        {"didDisableOutputWithIdentifier", stream, "streamVolumeSlider",
         [](NVTSMixerView& v) { v.didDisableOutputWithIdentifier("stream-out"); }},
        {"didChangeMixerToOutputWithID", stream, "streamVolumeSlider",
         [](NVTSMixerView& v) { v.didChangeMixerToOutputWithID(names::kMixIDStream, "stream-out"); }},
        {"didChangeVolumeForOutputWithID", local, "localVolumeSlider",
         [](NVTSMixerView& v) { v.didChangeVolumeForOutputWithID(names::kMixIDMonitor, "speakers", 0.3); }},
    };
    for (const Row& row : rows) {
        const int before = Slider(view, row.slider);
        row.output->mVolume = 0.3;
        EXPECT_EQ(Slider(view, row.slider), before) << row.call << ": nothing shows without the call";
        row.run(view);
        EXPECT_EQ(Slider(view, row.slider), 30) << row.call;
        // Back to 1.0, so the slider stands at 100 before the next row. Rows share sliders: left
        // at 30, a later row would find its expected value already there and pass even if its call
        // did nothing. That is why the reset is asserted and ends the test if it fails.
        row.output->mVolume = 1.0;
        view.MixerConfigChanged();
        ASSERT_EQ(Slider(view, row.slider), 100);
    }

    auto* streamMute = view.outputSection()->findChild<NVTSMuteVolumeButton*>(QStringLiteral("streamMuteButton"));
    ASSERT_TRUE(streamMute);
    EXPECT_FALSE(streamMute->isChecked());
    // No configuration field is written beforehand here, in contrast to the rows above: the call
    // alone has to turn the button from unchecked to checked.
    view.didSetOutputNodeMutedForMixer(names::kMixIDStream, true);
    EXPECT_TRUE(streamMute->isChecked());
}

// Once a widget is gone its calls reach nothing; the other widget still takes its own.
TEST_F(MixerViewTest, CallsForAWidgetThatIsGoneDoNothing)
{
    auto view = RecordingView();
    // Deleting a child widget also takes it out of its Qt parent, so the view will not delete it
    // again. The accessor must then answer null rather than a stale pointer, which the calls below
    // depend on.
    delete view->outputSection();
    EXPECT_EQ(view->outputSection(), nullptr);
    view->MixerConfigChanged();
    view->didEnableOutputWithIdentifier("speakers");
    view->didDisableOutputWithIdentifier("speakers");
    view->didChangeMixerToOutputWithID(names::kMixIDMonitor, "speakers");
    view->didAddOutputWithIdentifier(0, "speakers");
    view->didChangeVolumeForOutputWithID(names::kMixIDMonitor, "speakers", 0.2);
    view->didSetOutputNodeMutedForMixer(names::kMixIDMonitor, true);
    view->didSetMonitorIdentifierForMixer(names::kMixIDStream, "speakers");
    // MixerConfigChanged() above has rebuilt the strips, so the log is emptied to leave just the
    // note of the next call.
    notes.clear();
    view->didChangeMuteForInput(kLineGroup, names::kMixIDMonitor, true);
    EXPECT_EQ(notes, (Notes{std::string(kLineGroup) + ": mute " + names::kMixIDMonitor}));

    delete view->channelList();
    EXPECT_EQ(view->channelList(), nullptr);
    view->MixerConfigChanged();
    view->didAddInputWithIdentifier(0, kAppGroup);
    view->didRemoveInputWithIdentifier(0, kAppGroup);
    view->didEnableInputWithIdentifier(kAppGroup);
    view->didDisableInputWithIdentifier(kAppGroup);
    view->didChangeVolumeForInput(kAppGroup, names::kMixIDMonitor, 0.2);
    view->didChangeMuteForInput(kAppGroup, names::kMixIDMonitor, true);
    view->hardwareDidChange(kMicMember, "gain");
    view->updateInputCellAfterFilterConfigChange(kMicGroup);
    // The log was not cleared after the list was deleted, so the single entry is still the mute
    // note from above and none of the later calls added one.
    EXPECT_TRUE(notes.size() == 1u);
}

// The whole window over the fixture: the mixer is its content; showing it shows the dock icon and
// closing it hides the icon again.
TEST_F(MixerViewTest, MainWindowWithRealStripsScreenshots)
{
    auto controller = std::make_shared<ViewsTest::TestController>();
    NVTSMainWindow window(manager, monitoring, controller, nullptr);
    ASSERT_EQ(window.GetInstalledContentType(), NVTSMainWindow::WindowContentType::Mixer);
    auto* view = window.findChild<NVTSMixerView*>();
    ASSERT_TRUE(view && view->channelList() && view->outputSection());

    // The policy belongs to the shared application, so it is set to a known start. Otherwise the
    // Regular policy seen after show() could be left over from earlier rather than caused by the
    // window.
    NSApplication::sharedApplication().setActivationPolicy(NSApplicationActivationPolicyAccessory);
    window.show();
    window.resize(1050, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_EQ(NSApplication::sharedApplication().activationPolicy(), NSApplicationActivationPolicyRegular);
    QTest::qWait(100);  // style, layout and the strips' first level poll
    EXPECT_EQ(Strips(*view).size(), 3u);
    AppWidgetsTest::saveScreenshots(&window, QStringLiteral("17d-main-window-strips"));

    window.close();
    EXPECT_EQ(NSApplication::sharedApplication().activationPolicy(), NSApplicationActivationPolicyAccessory);
}

// The store's download widget sits in the tool bar before the store button: hidden without a
// manager, shown with a history; screenshots of the tool bar and of the open popup.
TEST_F(MixerViewTest, DownloadWidgetInTheToolbar)
{
    qInitResources_downloader();
    AppWidgetsTest::mountFolders({QStringLiteral(":/Downloader/qss")}, {QStringLiteral(":/Downloader/Images")});
    auto controller = std::make_shared<ViewsTest::TestController>();
    NVTSMainWindow window(manager, monitoring, controller, nullptr);
    auto* view = window.findChild<NVTSMixerView*>();
    ASSERT_TRUE(view);
    auto* downloads = view->findChild<NVBZDownloadManagerWidget*>(QStringLiteral("downloadManagerWidget"));
    ASSERT_TRUE(downloads);
    EXPECT_EQ(downloads->minimumSize(), QSize(24, 24));
    EXPECT_EQ(downloads->maximumSize(), QSize(24, 24));
    auto* toolbar = view->findChild<QHBoxLayout*>(QStringLiteral("toolbarLayout"));
    ASSERT_TRUE(toolbar);
    // Neighbours are found relative to the widget, so items elsewhere in the tool bar can change
    // freely. The index is -1 if the widget is not directly in this layout.
    const int at = toolbar->indexOf(downloads);
    ASSERT_GE(at, 0);
    EXPECT_EQ(toolbar->itemAt(at + 1)->widget()->objectName(), "openBazaarButton");
    EXPECT_TRUE(toolbar->itemAt(at - 1)->spacerItem());

    window.show();
    window.resize(1050, 700);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Checked after the window is exposed, because a child of a hidden window reports itself
    // invisible whatever its own state.
    EXPECT_FALSE(downloads->isVisible());  // no manager: nothing to show

    // A history of three finished downloads, one failed: the warning image shows.
    QTemporaryDir folder;
    // QFile does not create missing folders, so the history folder has to exist before the file is
    // opened.
    ASSERT_TRUE(QDir(folder.path()).mkpath("history"));
    QFile file(folder.filePath("history/history.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(R"([
  {"extra": "", "id": "reverb", "name": "Plate Reverb", "status": "completed", "type": "plugin"},
  {"extra": "", "id": "keys", "name": "Streaming Profile", "status": "failed", "type": "profile"},
  {"extra": "", "id": "pack", "name": "Neon Icon Pack", "status": "aborted", "type": "iconpack"}
])");
    // Closing flushes the text to disk; the download manager constructed next already has the
    // three entries once its constructor returns.
    file.close();
    NVBZDownloadManager downloadManager(folder.filePath("files"), folder.filePath("history"));
    ASSERT_EQ(downloadManager.downloadHistory().size(), 3u);
    downloads->setDownloadManager(&downloadManager);
    QCoreApplication::processEvents();
    EXPECT_TRUE(downloads->isVisible());
    EXPECT_TRUE(downloads->button()->warning());
    ASSERT_EQ(downloads->button()->imagesDescription().size(), 1);
    // Only the file name is compared, so the folder the image is loaded from does not matter.
    EXPECT_EQ(QFileInfo(downloads->button()->imagesDescription().first().first).fileName(),
              "dm-download-warning-circle2.svg");
    QTest::qWait(50);
    AppWidgetsTest::saveScreenshots(&window, QStringLiteral("21e-mixer-toolbar"));

    QTest::mouseClick(downloads->button(), Qt::LeftButton);
    NVBZDownloadPopup* popup = downloads->currentPopup();
    ASSERT_TRUE(popup);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    EXPECT_EQ(downloads->list()->itemCount(), 3);
    QTest::qWait(50);
    // The popup is a window of its own (it may reach beyond the main window): both are painted
    // into one picture at their places.
    const QRect area = window.geometry().united(popup->geometry());
    // Both geometries are in screen coordinates, so subtracting the corner of the united area
    // gives picture coordinates. With the window at (100, 100) sized 1050 by 700 and the popup at
    // (900, 130) sized 400 by 500, the picture is 1200 by 700, the window lands at (0, 0) and the
    // popup at (800, 30).
    QImage shot(area.size(), QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the two rectangles need not cover the whole area.
    shot.fill(QColor("#101010"));
    {
        // The block ends the painter before the image is saved. The popup is drawn second so that
        // it lies on top of the window.
        QPainter painter(&shot);
        painter.drawImage(window.geometry().topLeft() - area.topLeft(), window.grab().toImage());
        painter.drawImage(popup->geometry().topLeft() - area.topLeft(), popup->grab().toImage());
    }
    AppWidgetsTest::saveScreenshot(shot, QStringLiteral("21e-mixer-popup"), 1.0);

    // The information of a completed download opens the store item's product page in the browser.
    storetest::BrowserCatcher browser;
    QTest::mouseClick(downloads->list()->findItem("reverb")->findChild<QWidget*>("infoButton"), Qt::LeftButton);
    ASSERT_EQ(browser.opened.size(), 1);
    EXPECT_TRUE(browser.opened[0].path().endsWith("/pages")) << browser.opened[0].toString().toStdString();
    EXPECT_EQ(QUrlQuery(browser.opened[0]).queryItemValue("id"), "reverb");
    popup->close();
    // The download manager is declared after the window and so is destroyed before it. Detaching
    // it here keeps the widget from holding a pointer to a destroyed manager while the window is
    // torn down.
    downloads->setDownloadManager(nullptr);
    window.close();
}

}  // namespace

