// Stereo level meter, gain indicator, labels and their styling, the clipboard label and the
// channel cell base.
#include "app/widgets/NVTSChannelListCell.h"
#include "app/widgets/NVTSClipboardLabel.h"
#include "app/widgets/NVTSGainIndicatorView.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSLevelmeterHMono.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "app/widgets/NVTSWizardStyling.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QClipboard>
#include <QEnterEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The tests create their widgets in their own bodies, after SetUp(), so starting the environment
// here is early enough.
class MetersAndLabels : public ::testing::Test {
protected:
    void SetUp() override { AppWidgetsTest::start(); }
};

TEST_F(MetersAndLabels, StereoMeterForm)
{
    NVTSLevelmeterHStereo meter;
    EXPECT_EQ(meter.objectName(), "NVTSLevelmeterHStereo");
    EXPECT_EQ(meter.minimumHeight(), 18);
    EXPECT_EQ(meter.maximumHeight(), 18);
    EXPECT_EQ(meter.layout()->spacing(), 2);
    EXPECT_EQ(meter.layout()->contentsMargins(), QMargins(0, 3, 0, 2));
    EXPECT_EQ(meter.topBar()->objectName(), "mTopBar");
    EXPECT_EQ(meter.bottomBar()->height(), meter.bottomBar()->minimumHeight());
    EXPECT_EQ(meter.topBar()->maximumHeight(), 6);

    // Half taken downwards, minus 4, never below 0.
    const std::pair<int, int> heights[] = {{20, 6}, {21, 6}, {19, 5}, {9, 0}, {8, 0}, {7, 0}, {0, 0}, {-3, 0}};
    for (const auto& [h, bar] : heights) {
        // This is the meter's own setFixedHeight(), which sizes the bars. QWidget's function of
        // that name is not virtual, so a call through a QWidget pointer would fix the height of
        // the meter itself instead. Examples: 21 gives 10 - 4 = 6, 19 gives 9 - 4 = 5, and 7 gives
        // 3 - 4, which is raised to 0.
        meter.setFixedHeight(h);
        EXPECT_EQ(meter.topBar()->minimumHeight(), bar) << h;
        EXPECT_EQ(meter.bottomBar()->maximumHeight(), bar) << h;
        EXPECT_EQ(meter.maximumHeight(), 18);  // the widget's own height is left alone
    }
}

TEST_F(MetersAndLabels, StereoMeterLevelsAndEnabling)
{
    NVTSLevelmeterHStereo meter;
    meter.setLevelLeft(0.25);
    meter.setLevelRight(0.75);
    EXPECT_DOUBLE_EQ(meter.levelLeft(), 0.25);
    EXPECT_DOUBLE_EQ(meter.levelRight(), 0.75);
    meter.setLevelLeft(1.7);
    // Levels above 1 are cut to 1.
    EXPECT_DOUBLE_EQ(meter.levelLeft(), 1.0);
    meter.setEnabled(false);
    // Disabling the meter reaches both bars.
    EXPECT_FALSE(meter.topBar()->isEnabled());
    EXPECT_FALSE(meter.bottomBar()->isEnabled());
    meter.setLevelLeft(0.5);
    // A level given while the meter is disabled reads back as 0. The test sets it again after
    // enabling instead of expecting the earlier value to return.
    EXPECT_DOUBLE_EQ(meter.levelLeft(), 0.0);
    meter.setEnabled(true);
    EXPECT_TRUE(meter.bottomBar()->isEnabled());
    meter.setLevelLeft(0.5);
    EXPECT_DOUBLE_EQ(meter.levelLeft(), 0.5);
}

TEST_F(MetersAndLabels, GainIndicatorForm)
{
    NVTSGainIndicatorView view;
    EXPECT_EQ(view.objectName(), "NVTSGainIndicatorView");
    EXPECT_EQ(view.minimumHeight(), 36);
    EXPECT_EQ(view.layout()->contentsMargins(), QMargins(0, 2, 0, 2));
    // The view is never shown, so it needs a size of its own before it can be grabbed.
    view.resize(300, 36);
    // The picture is in device pixels, so the logical point (4, 4) is multiplied by the ratio: at
    // 2 the pixel read is (8, 8). Row 4 lies below the 2 pixel top margin.
    const QImage shot = view.grab().toImage();
    // The scale image's left end (the condenser colour) sits in the top rows.
    EXPECT_GT(qAlpha(shot.pixel(int(4 * shot.devicePixelRatio()), int(4 * shot.devicePixelRatio()))), 0);
}

TEST_F(MetersAndLabels, LabelSettersAndWizardStyling)
{
    NVTSLabel label(QStringLiteral("Header"));
    label.setFontWeight(QFont::Normal);
    // An invalid property means that none was set: the normal weight on a fresh label leaves the
    // stylesheet's own value in force.
    EXPECT_FALSE(label.property("nqss-var-font_weight").isValid());
    label.setFontWeight(QFont::Bold);
    EXPECT_EQ(label.property("nqss-var-font_weight").toString(), "bold");
    label.setFontWeight(QFont::DemiBold);
    // Bold is written as a word and DemiBold as its number.
    EXPECT_EQ(label.property("nqss-var-font_weight").toString(), "600");
    label.setTextColor(QColor(10, 20, 30, 100));
    // The alpha of 100 is dropped; 10, 20 and 30 become 0a, 14 and 1e.
    EXPECT_EQ(label.property("nqss-var-color").toString(), "#0a141e");

    // A size of zero or less selects the default, 40 for a header and 15 for a body. A positive
    // size is used as given for both.
    const std::tuple<int, int, int> sizes[] = {{0, 40, 15}, {-1, 40, 15}, {22, 22, 22}};
    for (const auto& [given, header, body] : sizes) {
        // New labels in each round, so that no property is carried over from the round before.
        NVTSLabel head;
        NVTSWizardStyling::setupMessageHeaderLabel(&head, given);
        EXPECT_EQ(head.property("nqss-var-font_size").toInt(), header);
        EXPECT_EQ(head.property("nqss-var-font_weight").toString(), "bold");
        EXPECT_EQ(head.property("nqss-var-color").toString(), "#111111");
        EXPECT_EQ(head.property("nqss-var-color_disabled").toString(), "#c4c4c4");
        NVTSLabel message;
        NVTSWizardStyling::setupMessageBodyLabel(&message, given);
        EXPECT_EQ(message.property("nqss-var-font_size").toInt(), body);
        EXPECT_FALSE(message.property("nqss-var-font_weight").isValid());
    }
    NVTSLabel styled(QStringLiteral("Big"));
    NVTSWizardStyling::setupMessageHeaderLabel(&styled, 0);
    // Applies the stylesheet without showing the label; the font has the size from the sheet only
    // after that.
    styled.ensurePolished();
    EXPECT_EQ(styled.font().pixelSize(), 40) << styled.styleSheet().toStdString() << AppWidgetsTest::diagnostics().toStdString();
}

TEST_F(MetersAndLabels, ClipboardLabel)
{
    NVTSClipboardLabel label;
    label.setText(QStringLiteral("1.2.3"));
    label.show();
    // Waiting first keeps the window system's own enter, which may come with the window, from
    // arriving between the events sent below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    QEvent leave(QEvent::Leave);  // wherever the pointer was when the window came up
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.copyButton()->isVisible());
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), label.mapToGlobal(QPointF(2, 2)));
    // sendEvent() delivers at once and does not take ownership, so the same two event objects can
    // be sent again further down.
    QApplication::sendEvent(&label, &enter);
    EXPECT_TRUE(label.copyButton()->isVisible());
    // The text shown at the click, not when the button appeared.
    label.setText(QStringLiteral("4.5.6"));
    label.copyButton()->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "4.5.6");
    QApplication::sendEvent(&label, &leave);
    EXPECT_FALSE(label.copyButton()->isVisible());

    label.setEnabled(false);
    QApplication::sendEvent(&label, &enter);
    // The pointer entering a disabled label must not bring the button up.
    EXPECT_FALSE(label.copyButton()->isVisible());
}

TEST_F(MetersAndLabels, ChannelCellBase)
{
    NVTSChannelListCell cell("com.norvane.add-channel-cell");
    EXPECT_EQ(cell.identifier(), "com.norvane.add-channel-cell");
    EXPECT_EQ(cell.property("nqss-override").toString(), "NVTSChannelListCell");
    EXPECT_EQ(cell.sizeHint(), QSize(150, 300));
    // An invalid minimum hint sets no lower limit, so a layout may make the cell smaller than its
    // size hint of 150 by 300.
    EXPECT_FALSE(cell.minimumSizeHint().isValid());
}

}  // namespace
