// The application-icon strip of a channel over the fixture configuration: icons, badge, dots,
// tooltips, the not-routable list, the microphone toggle and the coalescing of notices.
#include "app/tests/StripTestSupport.h"

#include "app/widgets/NVTSChannelCellAppIconView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSPopoverTooltip.h"
#include "notification-center/NVTSNotificationCenter.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>

namespace {

using namespace StripTest;

// Builds the icon strip over groups of a shared configuration and reads back what it laid out:
// labels, tooltips, dots, pages and the timer that gathers notices. The helpers make a ready
// strip, collect its labels from left to right and play a hover over one of them. The view and the
// test share one manager, so a change made before the strip is built shapes its first layout, and
// a later one reaches it through a notice or an explicit update. The not-routable list is read
// from a file and kept in the view, so a rewritten file counts only after a reload.
class AppIconViewTest : public StripFixture {
protected:
    // The group is looked up at the time of the call, so inputs removed earlier are missing from
    // the first layout. The caller owns the strip, and several can exist over the same manager.
    std::unique_ptr<NVTSChannelCellAppIconView> View(const std::string& groupID)
    {
        auto view = std::make_unique<NVTSChannelCellAppIconView>();
        view->initialise(nullptr, Group(groupID), manager);
        view->resize(168, 46);
        return view;
    }
    // Spacers in the row have no widget, so the cast yields null and they are skipped. Indexes
    // into the result therefore count labels only, with the badge, if there is one, last.
    static std::vector<QLabel*> Icons(NVTSChannelCellAppIconView& view)
    {
        std::vector<QLabel*> labels;
        QHBoxLayout* row = view.appIconLayout();
        for (int i = 0; i < row->count(); ++i)
            if (auto* label = qobject_cast<QLabel*>(row->itemAt(i)->widget()))
                labels.push_back(label);
        return labels;
    }
    // sendEvent delivers the event before it returns, so the text can be read at once and no real
    // pointer is needed. The view has one tooltip label for its icons, so a hover that sets no
    // text would return the previous one.
    static QString TooltipFor(NVTSChannelCellAppIconView& view, QLabel* label)
    {
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QCoreApplication::sendEvent(label, &enter);
        return view.tooltipLabel()->text();
    }
    // A yellow pixel near the top right corner of the label's picture.
    static bool HasDot(QLabel* label)
    {
        const QImage image = label->pixmap().toImage();
        // Only the top third of the rows and the right third of the columns are searched, so
        // yellow elsewhere in an icon does not count. A 20 x 20 picture is searched in rows 0 to 5
        // and columns 13 to 19.
        for (int y = 0; y < image.height() / 3; ++y)
            for (int x = image.width() * 2 / 3; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                // Pure yellow is 255, 255, 0. The limits leave room for smoothed edges, while the
                // low blue limit rules out white and light grey.
                if (c.alpha() > 200 && c.red() > 200 && c.green() > 200 && c.blue() < 80)
                    return true;
            }
        return false;
    }
};

TEST_F(AppIconViewTest, FiveAppsGiveThreeIconsAndTheBadgeInactiveLast)
{
    // Written before the view is built, because the first dots are checked without any reload.
    WriteAppRoutingFile(R"({"NotRoutableApps": {"version": "1.0.0", "list": ["STREAMER"]}})");
    auto view = View(kAppGroup);
    EXPECT_EQ(view->displayType(), NVTSChannelCellAppIconView::kAppIcons);
    EXPECT_EQ(view->stackedWidget()->currentWidget()->objectName(), "appIconPage");
    ASSERT_EQ(view->getNumberOfApps(), 5);
    // Available in grouping order, then the one that is not running.
    const char* order[] = {"Arena", "Chat <b>&amp; Co</b>", "Streamer", "Radio", "Tracker (inactive)"};
    // The index runs over the applications and not over the icons, so 3 and 4 reach the two that
    // are hidden behind the badge.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(view->getAppInfoForIconIndex(i)->text, order[i]) << i;
    EXPECT_EQ(view->getAppInfoForIconIndex(5), nullptr);

    const auto icons = Icons(*view);
    // Three application icons and the badge make four labels, so icons[3] is the badge.
    ASSERT_EQ(icons.size(), 4u);
    EXPECT_FALSE(HasDot(icons[0]));
    EXPECT_TRUE(HasDot(icons[2])) << "the name matches in another letter case";
    EXPECT_FALSE(HasDot(icons[3]));
    // Five applications less the three shown leave Radio and the inactive Tracker for the badge to
    // report.
    EXPECT_EQ(TooltipFor(*view, icons[3]), "2 other Apps<br>Some are unavailable");
    EXPECT_EQ(TooltipFor(*view, icons[0]), "Arena");
    // No icon for the chat program: its name goes into markup, escaped.
    EXPECT_EQ(TooltipFor(*view, icons[1]),
              "<b>Chat &lt;b&gt;&amp;amp; Co&lt;/b&gt;</b><br>The icon for this application is currently not available.");

    // A hidden not-routable application marks the badge.
    WriteAppRoutingFile(R"({"NotRoutableApps": {"list": ["radio"]}})");
    NVTSNotificationCenter::defaultNotificationCenter()->postNotification(
        NVTSSharedNames::kReloadNotRoutableAppsNotification, {});
    // The labels are collected again because the earlier pointers may not outlive the reload.
    // Streamer is no longer listed and loses its dot, while Radio has no icon of its own and
    // passes its dot to the badge.
    const auto marked = Icons(*view);
    ASSERT_EQ(marked.size(), 4u);
    EXPECT_FALSE(HasDot(marked[2]));
    EXPECT_TRUE(HasDot(marked[3]));
}

TEST_F(AppIconViewTest, ThreeAppsSitBetweenEqualSpacersTheInactiveOneDimmed)
{
    // Taking out two of the five leaves Arena, Streamer and Tracker, which fit without a badge.
    manager->removeInputFromGroup("com.example.chat", kAppGroup, false);
    manager->removeInputFromGroup("com.example.radio", kAppGroup, false);
    auto view = View(kAppGroup);
    QHBoxLayout* row = view->appIconLayout();
    // One spacer, three labels and one spacer.
    ASSERT_EQ(row->count(), 5);
    QSpacerItem* left = row->itemAt(0)->spacerItem();
    QSpacerItem* right = row->itemAt(4)->spacerItem();
    ASSERT_TRUE(left && right);
    EXPECT_EQ(left->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    // Expanding spacers with the same hint and policy share the spare width evenly, which is what
    // centres the icons.
    EXPECT_EQ(left->sizeHint(), right->sizeHint());
    EXPECT_EQ(left->sizePolicy(), right->sizePolicy());
    EXPECT_EQ(row->spacing(), 8);

    const auto icons = Icons(*view);
    ASSERT_EQ(icons.size(), 3u);
    for (QLabel* icon : icons)
        EXPECT_EQ(icon->size(), QSize(20, 20));
    // A running application has no effect at all, not one with full opacity.
    EXPECT_EQ(icons[0]->graphicsEffect(), nullptr);
    auto* dimmed = qobject_cast<QGraphicsOpacityEffect*>(icons[2]->graphicsEffect());
    ASSERT_NE(dimmed, nullptr);
    EXPECT_DOUBLE_EQ(dimmed->opacity(), 0.5);
    EXPECT_EQ(TooltipFor(*view, icons[2]), "Tracker (inactive)");
}

TEST_F(AppIconViewTest, TheNotRoutableListIsReadOnlyAndKeptOnBadInput)
{
    WriteAppRoutingFile(R"({"NotRoutableApps": {"list": ["one", "two"]}})");
    ::chmod(AppRoutingFile().c_str(), 0444);
    // Built while the file has mode 0444, so the list must load through read access alone.
    auto view = View(kLineGroup);
    const std::vector<std::string> kept{"one", "two"};
    EXPECT_EQ(view->notRoutableApps(), kept);
    ::chmod(AppRoutingFile().c_str(), 0644);

    // Each text fails at a different level: syntax, element type, list type, section type, section
    // name and root type. The second starts with a valid "three" before the number 4, so a loader
    // that stored entries as it went would lose the kept list.
    const char* unusable[] = {
        "not json at all {",
        R"({"NotRoutableApps": {"list": ["three", 4]}})",
        R"({"NotRoutableApps": {"list": "three"}})",
        R"({"NotRoutableApps": ["three"]})",
        R"({"Other": {"list": ["three"]}})",
        R"([1, 2])",
    };
    for (const char* text : unusable) {
        SCOPED_TRACE(text);
        WriteAppRoutingFile(text);
        view->loadNotRoutableApps();
        EXPECT_EQ(view->notRoutableApps(), kept);
    }
    // A missing file is treated like an unreadable one: the last good list stays.
    std::remove(AppRoutingFile().c_str());
    view->loadNotRoutableApps();
    EXPECT_EQ(view->notRoutableApps(), kept);

    // An empty list in a well-formed file is a valid answer and not a failure, so it does replace
    // the kept one.
    WriteAppRoutingFile(R"({"NotRoutableApps": {"list": []}})");
    view->loadNotRoutableApps();
    EXPECT_TRUE(view->notRoutableApps().empty());
}

TEST_F(AppIconViewTest, OtherKindsOfChannel)
{
    // No applications: the add button.
    for (const char* id : {"com.example.arena", "com.example.chat", "com.example.streamer", "com.example.tracker",
                           "com.example.radio"})
        manager->removeInputFromGroup(id, kAppGroup, false);
    auto empty = View(kAppGroup);
    EXPECT_EQ(empty->displayType(), NVTSChannelCellAppIconView::kNoApps);
    EXPECT_EQ(empty->stackedWidget()->currentWidget()->objectName(), "noAppIconPage");
    EXPECT_EQ(empty->addAppButton()->property("nqss-var-imageName").toString(), "AddAppsIcon");
    EXPECT_FALSE(empty->addAppButton()->isCheckable());
    EXPECT_EQ(empty->tooltipLabel()->text(), "Add Apps");

    auto line = View(kLineGroup);
    EXPECT_EQ(line->displayType(), NVTSChannelCellAppIconView::kExternalInput);
    EXPECT_EQ(line->hardwareInputButton()->text(), "External Input");

    // The maker microphone: a muted one shows the checked toggle and the red frame; a press on
    // the view unmutes through the manager.
    auto settings = std::make_shared<NVTSMicrophoneSettings>();
    // The mute is set before the view is built, so the checked toggle comes from the first layout
    // and not from a click.
    settings->mMute = true;
    ASSERT_TRUE(Group(kMicGroup));
    manager->SetMicrophoneSettingsForInputGroup(kMicGroup, settings);
    auto mic = View(kMicGroup);
    EXPECT_EQ(mic->displayType(), NVTSChannelCellAppIconView::kMakerMicrophone);
    EXPECT_TRUE(mic->toggleMuteButton()->isEnabled());
    EXPECT_TRUE(mic->toggleMuteButton()->isChecked());
    EXPECT_EQ(mic->tooltipLabel()->text(), "Unmute");
    QWidget* page = mic->stackedWidget()->currentWidget();
    EXPECT_NE(page->styleSheet().indexOf("3px solid red"), -1);
    // The press goes to the view and not to the button. The result is read from the group's
    // settings first, which shows that the change reached the configuration and not just the
    // toggle.
    QTest::mousePress(mic.get(), Qt::LeftButton);
    EXPECT_FALSE(Group(kMicGroup)->GetMicrophoneSettings()->mMute);
    EXPECT_FALSE(mic->toggleMuteButton()->isChecked());
    EXPECT_EQ(mic->tooltipLabel()->text(), "Mute");
    EXPECT_EQ(page->styleSheet().indexOf("red"), -1);
    // A click on the toggle itself does the same.
    QTest::mouseClick(mic->toggleMuteButton(), Qt::LeftButton);
    EXPECT_TRUE(Group(kMicGroup)->GetMicrophoneSettings()->mMute);
    EXPECT_TRUE(mic->toggleMuteButton()->isChecked());
    QTest::mouseClick(mic->toggleMuteButton(), Qt::LeftButton);
    EXPECT_FALSE(Group(kMicGroup)->GetMicrophoneSettings()->mMute);
    EXPECT_FALSE(mic->toggleMuteButton()->isChecked());
    // Type 2 survives a rebuild.
    mic->updateUI();
    EXPECT_EQ(mic->displayType(), NVTSChannelCellAppIconView::kMakerMicrophone);

    // A disabled microphone channel: a disabled, checked toggle that offers "Mute".
    Group(kMicGroup)->SetIsAvailable(false);
    // The last click left the microphone unmuted, so the checked state below can only come from
    // the channel being unavailable.
    mic->updateUI();
    EXPECT_FALSE(mic->toggleMuteButton()->isEnabled());
    EXPECT_TRUE(mic->toggleMuteButton()->isChecked());
    EXPECT_EQ(mic->tooltipLabel()->text(), "Mute");
}

TEST_F(AppIconViewTest, NoTooltipWhileCtrlAloneIsHeld)
{
    auto view = View(kAppGroup);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    const auto icons = Icons(*view);
    ASSERT_FALSE(icons.empty());

    // Sent to the window and not to the widget, so the key passes through the application's own
    // handling, where the held modifiers are tracked.
    QTest::keyPress(view->windowHandle(), Qt::Key_Control, Qt::ControlModifier);
    ASSERT_TRUE(assumeWindowSwitchMode());
    // The returned text is of no interest here; the hover is sent only to see whether the popover
    // opens.
    TooltipFor(*view, icons[0]);
    EXPECT_FALSE(view->tooltipPopover()->isVisible());
    QTest::keyPress(view->windowHandle(), Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(assumeWindowSwitchMode());
    QTest::keyRelease(view->windowHandle(), Qt::Key_Shift, Qt::ControlModifier);
    // The modifier state belongs to the whole process, so both keys are released before the test
    // goes on; a held Ctrl would suppress tooltips in later tests too.
    QTest::keyRelease(view->windowHandle(), Qt::Key_Control, Qt::NoModifier);
    ASSERT_FALSE(assumeWindowSwitchMode());
    TooltipFor(*view, icons[0]);
    EXPECT_TRUE(view->tooltipPopover()->isVisible());
    EXPECT_EQ(view->tooltipLabel()->text(), "Arena");
    view->tooltipPopover()->close();
}

TEST_F(AppIconViewTest, TenDeviceNoticesGiveOneRebuild)
{
    auto view = View(kAppGroup);
    // Taken after the build, so the layouts made during setup are not counted.
    const int before = view->updateCount();
    for (int i = 0; i < 10; ++i) {
        // Input and output notices alternate to show that both kinds feed the same timer.
        if (i % 2)
            manager->NotifySystemAudioObserversAfterInputChange();
        else
            manager->NotifySystemAudioObserversAfterOutputChange();
    }
    EXPECT_TRUE(view->updateTimer()->isActive());
    EXPECT_EQ(view->updateTimer()->interval(), 100);
    // The notices only start the timer; no rebuild happens inside the calls themselves.
    EXPECT_EQ(view->updateCount(), before);
    QSignalSpy fired(view->updateTimer(), &QTimer::timeout);
    ASSERT_TRUE(fired.wait(2000));
    EXPECT_EQ(view->updateCount(), before + 1);
    EXPECT_FALSE(view->updateTimer()->isActive());

    // Notices after the view went reach nobody.
    view.reset();
    // There is nothing to assert: a view that was still registered would be called after its
    // destruction.
    manager->NotifySystemAudioObserversAfterInputChange();
}

TEST_F(AppIconViewTest, YellowDotGeometry)
{
    // The format has an alpha channel, so the cleared ring can be told from a painted one.
    QImage blue(100, 100, QImage::Format_ARGB32_Premultiplied);
    blue.fill(Qt::blue);
    QPixmap icon = QPixmap::fromImage(blue);
    NVTSChannelCellAppIconView::drawYellowDot(icon);
    const QImage image = icon.toImage();
    // d = 20, e = 13: the dot fills (74..99, 0..25), the ring around it is cleared.
    EXPECT_EQ(image.pixelColor(87, 12), QColor(Qt::yellow));
    // This pixel is about 18 away from the dot's centre near (87, 12), outside its radius of 13
    // and inside the ring. The next one lies far from both and keeps the icon's colour.
    EXPECT_EQ(image.pixelColor(70, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(30, 70), QColor(Qt::blue));
}

}  // namespace
