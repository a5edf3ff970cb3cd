// The intro wizard on a test configuration (built directly: no rule of the main window shows
// it): the state's page rules, the view's flow with NEXT and BACK, the marker's targets and
// hiding, the page dots, the first-channel list width, and a screenshot
// (build/screenshots/17e-wizard-select-output.png).
#include "app/controller/NVTSMonitoringManager.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageAddFirstChannel.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageAllChannels.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageRouteAudio.h"
#include "app/views/IntroWizard/NVTSIntroWizardPageSelectOutput.h"
#include "app/views/IntroWizard/NVTSIntroWizardState.h"
#include "app/views/IntroWizard/NVTSIntroWizardView.h"
#include "app/views/IntroWizard/NVTSWizardHighlightAnimation.h"
#include "app/views/IntroWizard/NVTSWizardHighlightView.h"
#include "app/views/IntroWizard/NVTSWizardPageNumberView.h"
#include "app/views/NVTSOutputSectionView.h"
#include "app/widgets/NVTSAddChannelCell.h"
#include "app/widgets/NVTSChannelListWidget.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSWidget.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "config-manager/NVTSSystemDeviceManager.h"
#include "config-manager/tests/ManagerTestSupport.h"

#include <QEnterEvent>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Makes a group with a single member, both named after the number: Group(1) is "group1", shown as
// "Channel 1", with the input "member1".
std::shared_ptr<NVTSInputConfigurationGroup> Group(int n) {
    const std::string id = "group" + std::to_string(n);
    auto group = std::make_shared<NVTSInputConfigurationGroup>(id, "Channel " + std::to_string(n));
    group->AddInput(std::make_shared<NVTSInputConfiguration>("member" + std::to_string(n), "Member",
                                                             NVTSEngineItemTypeSystemDevice));
    return group;
}

// Checks the page rules without a view. The state alone would step back from page 1 to page 0, and
// from page 0 to -1; that the user cannot do so from page 1 is the view's rule, tested in
// FlowNextBackAndFinish.
TEST(IntroWizardState, PageRules) {
    struct Case {
        int page;
        bool inputAdded;
        int next, previous;
    };
    // Reach each (page, flag) and apply next / previous from it.
    const Case cases[] = {
        {0, false, 1, -1}, {1, false, 2, 0}, {1, true, 3, 0}, {2, false, 4, 1},
        {2, true, 3, 1},   {3, false, 4, 2}, {3, true, 4, 1}, {4, false, 5, 2}, {4, true, 5, 3},
    };
    for (const Case& c : cases) {
        // Gets to the wanted page through the state's own steps only, so a start that no user
        // could reach is not tested.
        auto reach = [&] {
            NVTSIntroWizardState state;
            if (c.inputAdded) state.userDidAddInput();  // page 0 -> 1
            while (state.page() < c.page) {
                const int before = state.page();
                state.nextPage();
                if (state.page() > c.page) {  // jumped over: step back from above
                    state.previousPage();
                    // Going forward and back again ended where it began, so the page cannot be
                    // reached and the loop would never end. With the flag set, page 1 leads to 3
                    // and 3 leads back to 1, so page 2 is given up here.
                    if (state.page() == before) break;
                }
            }
            return state;
        };
        NVTSIntroWizardState state = reach();
        if (state.page() != c.page) continue;  // not reachable with that flag
        // Both directions work on copies, so the step forward does not disturb the start of the
        // step back.
        NVTSIntroWizardState forward = state;
        forward.nextPage();
        EXPECT_EQ(forward.page(), c.next) << c.page << " " << c.inputAdded;
        NVTSIntroWizardState back = state;
        back.previousPage();
        EXPECT_EQ(back.page(), c.previous) << c.page << " " << c.inputAdded;
    }

    // Adding an input moves on (two pages from page 1); hidden highlights remember their flags.
    NVTSIntroWizardState state;
    state.nextPage();
    // Hidden for page 1 with no output chosen. The hiding belongs to that combination and not to
    // the page as such, which is why choosing an output shows the highlight again.
    state.setHighlightHidden();
    EXPECT_TRUE(state.highlightHidden());
    state.userDidSelectOutput();
    EXPECT_FALSE(state.highlightHidden());  // page 1 compares the output flag
    state.userDidAddInput();
    EXPECT_EQ(state.page(), 3);
    // Hidden for page 3. Going back to page 1 shows the highlight, since that page was hidden only
    // without an output, and returning to page 3 finds it still hidden.
    state.setHighlightHidden();
    state.previousPage();
    EXPECT_EQ(state.page(), 1);
    EXPECT_FALSE(state.highlightHidden());
    state.nextPage();
    EXPECT_EQ(state.page(), 3);
    EXPECT_TRUE(state.highlightHidden());
}

TEST(WizardPageNumberView, DotsAndSize) {
    AppWidgetsTest::start();
    NVTSWizardPageNumberView view;
    view.setNumberOfPages(2);
    // Pages count from 0, so this is the second of the two.
    view.setCurrentPage(1);
    // The second disc starts at 24 and is 16 wide, which with a margin of 4 gives 24 + 16 + 4 =
    // 44. The height is 4 + 16 + 4 = 24.
    EXPECT_EQ(view.sizeHint(), QSize(44, 24));
    EXPECT_EQ(view.rectForPage(1), QRect(24, 4, 16, 16));
    // The pixel positions below hold only at exactly this size; row 12 is the middle of the 24.
    view.resize(view.sizeHint());
    const QImage image = view.grab().toImage();
    EXPECT_EQ(image.pixelColor(12, 12), QColor("#666666"));      // the grey dot at x 8
    // The background is taken from the picture's corner and not written as a fixed colour, so the
    // test works with whatever palette is in use.
    const QColor background = image.pixelColor(2, 2);
    EXPECT_NE(background, QColor("#666666"));
    EXPECT_EQ(image.pixelColor(6, 12), background);              // nothing left of it
    // Two pixels inside the disc's left edge and left of the number, so it hits plain blue. The
    // last check, at 42, is beyond the disc's right edge at 40.
    EXPECT_EQ(image.pixelColor(26, 12), QColor(21, 81, 255));    // the blue disc from x 24
    EXPECT_EQ(image.pixelColor(42, 12), background);
    // The number in white inside the disc.
    bool white = false;
    // One bright pixel is enough, because the exact shape of the digit depends on the font. The
    // disc's own blue has a lightness of (255 + 21) / 2 = 138 and cannot pass the limit of 200.
    for (int x = 28; x < 36; ++x)
        for (int y = 6; y < 18; ++y) white = white || image.pixelColor(x, y).lightness() > 200;
    EXPECT_TRUE(white);
}

// Our drawings behind the wizard and its overlays: 51 marker frames of 32 x 32, the last a copy
// of the first, from which the marker learns a loop of 50; the welcome, route-audio, completion
// and logo bitmaps in both densities.
TEST(WizardImages, MarkerFramesAndPictures) {
    AppWidgetsTest::start();
    const QImage first(QStringLiteral(":/images/wizard-highlight/00.png"));
    for (int i = 0; i <= 50; ++i) {
        // The number is padded to two digits, so 7 asks for "07.png".
        const QImage frame(QStringLiteral(":/images/wizard-highlight/%1.png").arg(i, 2, 10, QLatin1Char('0')));
        EXPECT_EQ(frame.size(), QSize(32, 32)) << i;
        if (i == 50) {
            EXPECT_EQ(frame, first);
        } else if (i > 0) {
            // Frames 1 to 49 must differ from the first, so that the only repeat is the one that
            // closes the loop.
            EXPECT_NE(frame, first) << i;
        }
    }
    NVTSWizardHighlightView marker(QStringLiteral(":/images/wizard-highlight"), nullptr);
    // 52 steps carry the marker past the end of the loop. It must then count 50 frames, without
    // the copy, and be near the start again.
    for (int i = 0; i < 52; ++i) marker.advanceOneFrame();
    EXPECT_EQ(marker.frameCount(), 50);
    EXPECT_EQ(marker.frameIndex(), 1);

    const std::pair<const char*, QSize> pictures[] = {{"MissionComplete", QSize(256, 256)},
                                                      {"wizard_welcome_mac", QSize(420, 340)},
                                                      {"windows_route_app_audio", QSize(1170, 975)},
                                                      {"logo", QSize(64, 64)}};
    for (const auto& [name, size] : pictures) {
        // A missing picture loads as an empty image and fails on its size. The second check asks
        // for twice the size, so the logo is 64 wide in one file and 128 in the other.
        EXPECT_EQ(QImage(QStringLiteral(":/images/%1.png").arg(QLatin1String(name))).size(), size) << name;
        EXPECT_EQ(QImage(QStringLiteral(":/images/%1@2x.png").arg(QLatin1String(name))).size(), size * 2) << name;
    }
}

// Runs the view over a real manager and a fake engine. The helpers change the configuration and
// then call the view's notice methods themselves, so each test decides when the view learns of a
// change.
class IntroWizardTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppWidgetsTest::start();
        manager->GetSystemDeviceManager()->SetAvailableDevices(
            {}, {std::make_shared<NVTSSystemOutputDevice>("speakers", "Desk Speakers", NVTSEngineItemTypeSystemDevice,
                                                          true, NVTSAudioOutputTerminalTypeHeadphones, "")});
        // One channel exists before the view is built. The wizard must therefore not take it for
        // the user's first one, and the channels the tests add start at number 1.
        configuration->insertInput(Group(0), 0);
        // The controller is an empty weak pointer: these tests run the view without one.
        view = std::make_unique<NVTSIntroWizardView>(manager, monitoring, std::weak_ptr<NVTSApplicationController>());
        view->resize(900, 500);
        // The checks with isVisible() need a view that is really shown, since a child of a hidden
        // window does not count as visible.
        view->show();
    }
    // Sets the output in the configuration first and tells the view second, so the view finds the
    // new state if it looks it up.
    void SelectOutput() {
        local = AddOutput(*configuration, "speakers", kLocal);
        view->didChangeMixerToOutputWithID(kLocal, "speakers");
    }
    // Appends the group and reports the position it got. With the one group from SetUp it goes in
    // at 1, the count becomes 2, and 2 - 1 = 1 is reported.
    void AddChannel(int n) {
        configuration->insertInput(Group(n), configuration->getInputCount());
        view->didAddInputWithIdentifier(configuration->getInputCount() - 1, "group" + std::to_string(n));
    }
    QWidget* Target() const { return view->highlightAnimation()->target(); }
    // Being visible is not enough: the frame timer must run too, because a marker that the pointer
    // has entered stops its timer.
    bool MarkerShown() const {
        NVTSWizardHighlightView* marker = view->highlightAnimation()->highlightView();
        return marker && marker->isVisible() && marker->frameTimer()->isActive();
    }

    // The order of these members matters. Each is built from those above it, and destruction runs
    // the other way, so the view goes first and the journal, which the engine was built with, goes
    // last.
    Journal journal;
    std::shared_ptr<FakeAudioEngine> engine = std::make_shared<FakeAudioEngine>(journal);
    std::shared_ptr<NVTSEngineConfigurationManager> manager = std::make_shared<NVTSEngineConfigurationManager>(engine);
    std::shared_ptr<NVTSEngineConfiguration> configuration = manager->GetActiveConfiguration();
    std::shared_ptr<NVTSMonitoringManager> monitoring = std::make_shared<NVTSMonitoringManager>(manager);
    std::shared_ptr<NVTSOutputConfiguration> local;
    std::unique_ptr<NVTSIntroWizardView> view;
};

TEST_F(IntroWizardTest, FlowNextBackAndFinish) {
    QSignalSpy finished(view.get(), &NVTSIntroWizardView::wizardFinished);
    // The welcome page has neither dots nor NEXT and BACK; it is left through showNextPage().
    EXPECT_EQ(view->state().page(), 0);
    EXPECT_FALSE(view->pageNumberView()->isVisible());
    EXPECT_FALSE(view->nextButton()->isVisible());
    EXPECT_FALSE(view->backButton()->isVisible());

    view->showNextPage();  // GET STARTED
    EXPECT_EQ(view->state().page(), 1);
    EXPECT_EQ(view->stackedWidget()->currentIndex(), 1);
    EXPECT_TRUE(view->nextButton()->isVisible());
    // NEXT is visible but disabled until a monitor output is chosen.
    EXPECT_FALSE(view->nextButton()->isEnabled());
    EXPECT_FALSE(view->backButton()->isVisible());
    EXPECT_TRUE(view->pageNumberView()->isVisible());
    // The dots count differently from the state: page 1 is dot 0, while pages 2 and 3 share dot 1.
    EXPECT_EQ(view->pageNumberView()->currentPage(), 0);
    EXPECT_EQ(view->pageNumberView()->numberOfPages(), 2);
    // The marker points at the monitor-output button, touching its right edge.
    ASSERT_EQ(Target(), static_cast<QWidget*>(view->selectOutputPage()->outputSection()->localOutputButton()));
    EXPECT_TRUE(MarkerShown());
    const QPoint origin = NVTSWidget::getRelativePosition(view.get(), Target());
    // The marker is 32 high and centred on the button: beside a button of height 48 it would start
    // (48 - 32) / 2 = 8 below the button's top.
    EXPECT_EQ(view->getPositionForHighlight(Target()),
              QPoint(origin.x() + Target()->width(), origin.y() + (Target()->height() - 32) / 2));
    view->showPreviousPage();  // no way back from page 1
    EXPECT_EQ(view->state().page(), 1);
    EXPECT_TRUE(view->selectOutputPage()->headerLabel()->isEnabled());

    // An output change elsewhere than the monitor mix does nothing; choosing the monitor output
    // enables NEXT, greys the texts and moves the marker left of NEXT.
    view->didChangeMixerToOutputWithID(kStream, "x");
    EXPECT_FALSE(view->nextButton()->isEnabled());
    SelectOutput();
    EXPECT_TRUE(view->state().outputSelected());
    EXPECT_TRUE(view->nextButton()->isEnabled());
    // The texts turn grey by being disabled, so the enabled flag is what the test reads.
    EXPECT_FALSE(view->selectOutputPage()->headerLabel()->isEnabled());
    EXPECT_FALSE(view->selectOutputPage()->messageLabel()->isEnabled());
    ASSERT_EQ(Target(), static_cast<QWidget*>(view->nextButton()));
    const QPoint next = NVTSWidget::getRelativePosition(view.get(), view->nextButton());
    // The marker's width of 32 plus a gap of 3: with NEXT at x 800 it would stand at 765.
    EXPECT_EQ(view->getPositionForHighlight(Target()).x(), next.x() - 32 - 3);

    view->nextButton()->click();
    EXPECT_EQ(view->state().page(), 2);
    EXPECT_TRUE(view->backButton()->isVisible());
    EXPECT_EQ(view->pageNumberView()->currentPage(), 1);
    NVTSChannelListWidget* list = view->addFirstChannelPage()->channelListWidget();
    ASSERT_EQ(view->channelListWidget(), list);
    ASSERT_EQ(Target(), static_cast<QWidget*>(list->getAddInputWidget()));
    NVTSAddChannelCell* cell = list->getAddInputWidget();
    const QPoint cellOrigin = NVTSWidget::getRelativePosition(view.get(), cell);
    // Centres the 32 wide marker halfway between the cell's right edge and the middle of the part
    // beside the index. For a width of 160 and an index of 20 these are 160 and 90, halfway is
    // 125, and 125 - 16 = 109, the same as (480 + 20 - 64) / 4.
    EXPECT_EQ(view->getPositionForHighlight(cell).x(),
              cellOrigin.x() + (3 * cell->width() + cell->indexWidth() - 64) / 4);

    view->backButton()->click();
    EXPECT_EQ(view->state().page(), 1);
    // No channel has been added yet, so NEXT leads to page 2 again and not to page 3.
    view->nextButton()->click();

    // One input in the configuration already: the check needs a second one, then moves on.
    view->MixerConfigChanged();
    // The count is still the one group from SetUp, so the notice alone must not move the wizard
    // on.
    EXPECT_EQ(view->state().page(), 2);
    AddChannel(1);
    EXPECT_EQ(view->state().page(), 3);
    EXPECT_EQ(view->pageNumberView()->currentPage(), 1);
    // Both lists got the input, also the one not shown.
    EXPECT_TRUE(view->addFirstChannelPage()->channelListWidget()->containsInputWithIdentifier("group1"));
    EXPECT_TRUE(view->allChannelsPage()->channelListWidget()->containsInputWithIdentifier("group1"));

    // With a channel added, page 2 drops out in both directions: BACK goes from 3 to 1 and NEXT
    // from 1 to 3.
    view->backButton()->click();
    EXPECT_EQ(view->state().page(), 1);
    view->nextButton()->click();
    EXPECT_EQ(view->state().page(), 3);
    EXPECT_EQ(finished.count(), 0);
    view->nextButton()->click();
    EXPECT_EQ(finished.count(), 1);
    // The last NEXT reports the end and leaves the page as it is, although the state's own rule
    // would go on to 4. Closing is left to whoever listens to the signal.
    EXPECT_EQ(view->state().page(), 3);
}

TEST_F(IntroWizardTest, NextOnSecondPageFinishesAndMarkerHidesOnEnter) {
    QSignalSpy finished(view.get(), &NVTSIntroWizardView::wizardFinished);
    view->showNextPage();
    QWidget* button = Target();
    ASSERT_TRUE(button);
    ASSERT_TRUE(MarkerShown());
    // The event is made by hand and sent straight to the marked button, so the test does not
    // depend on where the real pointer is.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(button, &enter);
    EXPECT_FALSE(view->highlightAnimation()->highlightView()->frameTimer()->isActive());
    // The same state shows no marker again; the output choice is another state.
    view->nextButton()->click();  // disabled until an output is chosen
    EXPECT_EQ(view->state().page(), 1);
    SelectOutput();
    // The marker hidden for page 1 without an output comes back, now that an output is chosen.
    EXPECT_TRUE(MarkerShown());
    view->nextButton()->click();
    EXPECT_EQ(view->state().page(), 2);
    // No channel was added here, so NEXT on page 2 ends the wizard instead of leading to another
    // page.
    view->nextButton()->click();
    EXPECT_EQ(finished.count(), 1);
}

TEST_F(IntroWizardTest, FirstChannelListWidthAndScreenshot) {
    view->showNextPage();
    SelectOutput();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(view->grab().toImage(), "17e-wizard-select-output", 1.0));
    view->nextButton()->click();
    NVTSIntroWizardPageAddFirstChannel* page = view->addFirstChannelPage();
    NVTSChannelListWidget* list = page->channelListWidget();
    // Adds up what the list needs without a scroll bar. The spacing counts for each widget, the
    // last included: three widgets of 150 with a spacing of 4 and no margins give 3 * 154 + 12 =
    // 474.
    auto expected = [list] {
        double width = 0;
        for (QWidget* widget : list->widgetList()) width += widget->width() + list->spacing();
        return int(width + list->contentsMargins().left() + list->contentsMargins().right() + 12);
    };
    EXPECT_EQ(page->channelListContainer()->width(), expected());
    // Lets pending layout and paint events run once, so that the picture shows the finished page.
    QTest::qWait(0);
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(view->grab().toImage(), "17e-wizard-add-channel", 1.0));
}

}  // namespace
