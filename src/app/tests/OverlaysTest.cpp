// The version overlays and the setup-complete overlay: one press starts one update check however
// often the overlay was shown, the inert uninstall button, the finished overlay following its
// window, its button's place, its image built once per density, and a screenshot
// (build/screenshots/17e-setup-complete.png).
#include "app/controller/NVTSPreferences.h"
#include "app/controller/NVTSUpdateManager.h"
#include "app/views/NVTSIntroWizardFinishedOverlayView.h"
#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSTessaro3AlreadyInstalledOverlay.h"
#include "app/views/NVTSUpgradeToTS3Overlay.h"
#include "app/views/NVTSWizardFinishedImageView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Counts manual checks: its feed address is refused at once, and the error box is recorded.
class CountingUpdateManager : public NVTSUpdateManager {
public:
    using NVTSUpdateManager::NVTSUpdateManager;
    QUrl downloadUpdateURL() const override { return QUrl("http://refused.invalid/feed.json"); }
    // Goes up once for each message box the manager asks for. The tests read it as the number of
    // update checks that ran to their end.
    int boxes = 0;

protected:
    // Returning at once without a real box lets a button's click come back to the test instead of
    // blocking in a modal loop.
    int runMessageBox(const QString&, const QString&, const QString&, const QString&) override {
        ++boxes;
        return 0;
    }
};

class OverlaysTest : public ::testing::Test {
protected:
    void SetUp() override {
        AppWidgetsTest::start();
        // The preferences object is made only when none exists and is not deleted here, so later
        // tests in the same process go on using it.
        if (!NVTSPreferences::GetInstance())
            new NVTSPreferences(QSettings::UserScope, "Norvane Systems GmbH", "Tessaro");
        NVTSPreferences::GetInstance()->setIsInTestMode(true);
        // The program's own instance (made in test mode: nothing scheduled) comes back afterwards.
        previous = NVTSUpdateManager::GetInstance();
        // The old instance is read before this object is built, so `previous` holds it whatever
        // the base constructor does.
        updates = std::make_unique<CountingUpdateManager>(nullptr);
        NVTSUpdateManager::SetInstance(updates.get());
        window.resize(800, 500);
        // Widgets added through this layout become children of the window, which deletes them, so
        // the tests create them with a bare `new`.
        window.setLayout(new QVBoxLayout);
    }
    // Runs before the fixture's members are destroyed, so the global instance never points at a
    // deleted counting manager.
    void TearDown() override { NVTSUpdateManager::SetInstance(previous); }

    NVTSUpdateManager* previous = nullptr;
    std::unique_ptr<CountingUpdateManager> updates;
    QWidget window;
};

TEST_F(OverlaysTest, OnePressOneCheckAfterShowingTwice) {
    auto* overlay = new NVTSUpgradeToTS3Overlay();
    window.layout()->addWidget(overlay);
    window.show();
    // Hiding and showing again gives the overlay a second show event. If it connected its button
    // at each one, a single click would count 2 boxes.
    window.hide();
    window.show();
    EXPECT_EQ(overlay->headerLabel()->text(), "UPGRADE TESSARO");
    EXPECT_EQ(overlay->actionButton()->objectName(), "buttonDownloadNewVersion");
    EXPECT_EQ(overlay->actionButton()->text(), "Download New Version");
    overlay->actionButton()->click();
    EXPECT_EQ(updates->boxes, 1);
    overlay->actionButton()->click();
    EXPECT_EQ(updates->boxes, 2);
    EXPECT_TRUE(overlay->isVisible());

    auto* installed = new NVTSTessaro3AlreadyInstalledOverlay();
    window.layout()->addWidget(installed);
    installed->show();
    EXPECT_EQ(installed->actionButton()->text(), "Uninstall Tessaro 2.0");
    installed->actionButton()->click();
    // The count stays at the 2 from the presses above, so the uninstall button started no check.
    EXPECT_EQ(updates->boxes, 2);
    EXPECT_TRUE(installed->isVisible());
}

TEST_F(OverlaysTest, FinishedOverlayFollowsItsWindowAndCloses) {
    auto* content = new QLabel("mixer");
    window.layout()->addWidget(content);
    window.show();
    // QPointer turns null when the overlay is deleted, which the last check relies on. The overlay
    // is a child of the window but not in its layout, so the layout does not resize it.
    QPointer<NVTSIntroWizardFinishedOverlayView> overlay = new NVTSIntroWizardFinishedOverlayView(&window);
    overlay->setGeometry(QRect(QPoint(0, 0), window.size()));
    overlay->show();
    for (const QSize size : {QSize(1000, 640), QSize(700, 420)}) {
        window.resize(size);
        QApplication::processEvents();
        EXPECT_EQ(overlay->geometry(), QRect(QPoint(0, 0), size));
        const QRect image = overlay->imageWidget()->geometry();
        EXPECT_EQ(image.size(), QSize(256, 256));
        // One pixel of slack covers integer rounding: in a width of 1000 the image spans 372 to
        // 627, whose QRect centre is 499, not 500.
        EXPECT_LE(std::abs(image.center().x() - size.width() / 2), 1);
        EXPECT_LE(std::abs(image.center().y() - size.height() / 2), 1);
    }
    const QRect button = overlay->missionCompleteButton()->geometry();
    EXPECT_EQ(button.height(), 34);
    EXPECT_GE(button.width(), 218);
    // QRect::bottom() is top + height - 1, hence the + 1. The lower edge lies at 236, so the 34
    // pixel high button starts at 202.
    EXPECT_EQ(button.bottom() + 1, 256 - 20);

    const QImage shot = window.grab().toImage();
    EXPECT_TRUE(AppWidgetsTest::saveScreenshot(shot, "17e-setup-complete", 1.0));
    overlay->imageWidget()->repaint();
    EXPECT_EQ(overlay->imageWidget()->iconBuilds(), 1);  // not rebuilt at every paint
    EXPECT_EQ(overlay->imageWidget()->grab().toImage().pixelColor(128, 70), QColor(21, 81, 255))
        << "the completion badge is drawn";

    overlay->missionCompleteButton()->click();
    EXPECT_FALSE(overlay->isVisible());
    // Deferred deletions wait for an event loop that does not run here, so they are delivered by
    // hand before the pointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(overlay.isNull());
}

}  // namespace
