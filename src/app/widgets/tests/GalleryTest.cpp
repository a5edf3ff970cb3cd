// A gallery of the toolkit for the eye: build/screenshots/17a-gallery.png (and @2x under
// QT_SCALE_FACTOR=2): icon-and-text buttons in every state, a popover, channel icons per type,
// mute buttons per volume image, the stereo meter at 20 and 9 pixels, the gain indicator,
// colour swatches, labels and a "+2" badge.
#include "app/controller/NVTSPaintingTools.h"
#include "app/widgets/NVTSColorButton.h"
#include "app/widgets/NVTSGainIndicatorView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSLevelmeterHStereo.h"
#include "app/widgets/NVTSMuteVolumeButton.h"
#include "app/widgets/NVTSPopoverView.h"
#include "app/widgets/NVTSWizardStyling.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Builds the window row by row, shows it, opens a popover on one of its buttons and joins both
// into one picture. The checks are that saving succeeds and that the style engine logged nothing;
// how the picture looks is left to the viewer. Without TESSARO_SCREENSHOT_DIR nothing is written
// and saving counts as successful.
TEST(Gallery, Toolkit)
{
    // Must come before the first widget, because it creates the QApplication when there is none
    // yet.
    AppWidgetsTest::start();
    QWidget window;
    window.setObjectName("gallery");
    window.setStyleSheet("QWidget#gallery { background-color: #2d2d2d; }");
    window.setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(&window);

    auto* buttons = new QHBoxLayout;
    // configure runs after the default icon and size are set, so a caller can replace them, as
    // "Update" does with its gear icon on the left.
    auto addButton = [&](const QString& text, auto configure) {
        auto* button = new NVTSIconAndTextButton(text);
        button->setSVGIconPath(":/images/chevron-down-small.svg");
        button->setIconSize(QSize(16, 16));
        configure(button);
        buttons->addWidget(button);
        return button;
    };
    addButton("Normal", [](NVTSIconAndTextButton*) {});
    // Hover and pressed states are forced, since no mouse takes part in the test.
    addButton("Hover", [](NVTSIconAndTextButton* b) { b->setForceHoverState(true); });
    addButton("Pressed", [](NVTSIconAndTextButton* b) { b->setForceClickState(true); });
    addButton("Disabled", [](NVTSIconAndTextButton* b) { b->setEnabled(false); });
    addButton("Background", [](NVTSIconAndTextButton* b) { b->showBackground(true); });
    addButton("Muted", [](NVTSIconAndTextButton* b) { b->setIsMutedMicrophone(true); });
    addButton("Update", [](NVTSIconAndTextButton* b) {
        b->setSVGIconPath(":/images/settings-gear.svg");
        b->setIconAlignment(NVTSIconAndTextButton::IconLeft);
        b->setFirmwareUpdateAvailable(true);
    });
    // The pointer is kept because the popover is later presented at this button.
    auto* anchor = addButton("Popover anchor", [](NVTSIconAndTextButton* b) { b->showBackground(true); });
    // Adding the row to the window's layout makes the window the parent of the buttons, which were
    // created without one; it then deletes them. The same holds for the rows below.
    column->addLayout(buttons);

    auto* icons = new QHBoxLayout;
    // Each pair holds the property key that marks the channel type and the name of its image. The
    // two aux types share one image, so only their keys tell them apart.
    const std::pair<const char*, const char*> types[] = {
        {"nqss-var-is_microphone", "inputs-mic"}, {NVTSInputIconButton::kNVTSPropertyKey_is_system, "inputs-system"},
        {NVTSInputIconButton::kNVTSPropertyKey_is_music, "inputs-music"}, {NVTSInputIconButton::kNVTSPropertyKey_is_browser, "inputs-browser"},
        {NVTSInputIconButton::kNVTSPropertyKey_is_voicechat, "inputs-voicechat"}, {NVTSInputIconButton::kNVTSPropertyKey_is_sfx, "inputs-soundeffect"},
        {NVTSInputIconButton::kNVTSPropertyKey_is_game, "inputs-game"}, {NVTSInputIconButton::kNVTSPropertyKey_is_aux1, "inputs-aux"},
        {NVTSInputIconButton::kNVTSPropertyKey_is_aux2, "inputs-aux"}};
    for (const auto& [key, image] : types) {
        auto* icon = new NVTSInputIconButton;
        icon->updateIconStyle(key, image);
        icons->addWidget(icon);
    }
    // Repeats the music icon in the disabled state, for comparison with the enabled one above.
    auto* disabledIcon = new NVTSInputIconButton;
    disabledIcon->updateIconStyle(NVTSInputIconButton::kNVTSPropertyKey_is_music, "inputs-music");
    disabledIcon->setEnabled(false);
    icons->addWidget(disabledIcon);
    for (int volume : {0, 20, 50, 90}) {
        auto* mute = new NVTSMuteVolumeButton;
        mute->setVolume(volume);
        icons->addWidget(mute);
    }
    // Has the same volume as the last button of the loop, so the checked state is the only
    // difference between the two.
    auto* muted = new NVTSMuteVolumeButton;
    muted->setVolume(90);
    muted->setChecked(true);
    icons->addWidget(muted);
    for (const QColor& color : {QColor(Qt::red), QColor(0, 160, 255)}) {
        auto* swatch = new NVTSColorButton;
        swatch->setColor(color);
        icons->addWidget(swatch);
    }
    icons->addStretch();
    column->addLayout(icons);

    auto* meters = new QGridLayout;
    auto* tall = new NVTSLevelmeterHStereo;
    tall->setMaximumHeight(20);
    tall->setMinimumHeight(20);
    tall->setFixedHeight(20);
    tall->setLevelLeft(0.6);
    tall->setLevelRight(0.8);
    auto* small = new NVTSLevelmeterHStereo;
    small->setFixedHeight(9);
    // Only the left level is set, so the two channels of this meter can be told apart.
    small->setLevelLeft(0.6);
    auto* off = new NVTSLevelmeterHStereo;
    off->setEnabled(false);
    // The same left level as the small meter, so the disabled look can be compared with the
    // enabled one.
    off->setLevelLeft(0.6);
    meters->addWidget(new QLabel("20 px"), 0, 0);
    meters->addWidget(tall, 0, 1);
    meters->addWidget(new QLabel("9 px"), 1, 0);
    meters->addWidget(small, 1, 1);
    meters->addWidget(new QLabel("disabled"), 2, 0);
    meters->addWidget(off, 2, 1);
    column->addLayout(meters);
    column->addWidget(new NVTSGainIndicatorView);

    auto* labels = new QHBoxLayout;
    auto* header = new NVTSLabel("Header");
    // 24 is above zero and therefore replaces the header's default of 40.
    NVTSWizardStyling::setupMessageHeaderLabel(header, 24);
    auto* badge = new QLabel;
    // The badge is painted at 100 x 100 and scaled down smoothly to the size shown.
    badge->setPixmap(NVTSPaintingTools::RoundedRectWithTextForAppIcons("+2", Qt::white, QColor(80, 80, 80))
                         .scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    labels->addWidget(header);
    labels->addWidget(badge);
    labels->addStretch();
    column->addLayout(labels);
    // Fixed empty space at the bottom: the rows share only what remains of the 420 pixels of
    // height.
    column->addSpacing(130);

    window.resize(900, 420);
    window.show();
    // The anchor needs its final place on screen before the popover is presented. If the window
    // does not appear, the test ends here, before the parentless popover exists.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* popover = new NVTSPopoverView;
    auto* contents = new QLabel("Popover contents\nsecond line");
    contents->setStyleSheet("color: #e6e6e6;");
    popover->setContentsWidget(contents);
    popover->present(anchor);
    QTest::qWait(60);  // the meters show their levels at the next tick

    // Grabbing the window takes in its child widgets only. The popover is a top-level window of
    // its own and has to be grabbed separately and painted in.
    QImage shot = window.grab().toImage();
    {
        // The painter lives in its own block so that it has finished with the picture before it is
        // saved.
        QPainter painter(&shot);
        // The popover's origin in window coordinates: global (300, 200) with the window at (100,
        // 100) gives (200, 100). The grabbed images carry their pixel ratio, so the position needs
        // no scaling at ratio 2.
        const QPoint at = window.mapFromGlobal(popover->mapToGlobal(QPoint()));
        painter.drawImage(at, popover->grab().toImage());
    }
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(shot, "17a-gallery", window.devicePixelRatioF()));
    // The log is shared by the whole test program, so a line left there before this test makes it
    // fail too.
    EXPECT_TRUE(AppWidgetsTest::diagnostics().isEmpty()) << AppWidgetsTest::diagnostics().toStdString();
    popover->close();
    // The popover has no parent, so nothing else deletes it.
    delete popover;
}

}  // namespace
