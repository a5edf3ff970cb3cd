// The download widget over a real download manager fed by the loopback file server: shown only
// with a history, the popup and the list moving into it and back, the row actions reaching the
// manager, the warning and progress states of the button, and the popup's screenshot.
#include "store/NVBZClock.h"
#include "store/NVBZDownloadButton.h"
#include "store/NVBZDownloadItem.h"
#include "store/NVBZDownloadList.h"
#include "store/NVBZDownloadManager.h"
#include "store/NVBZDownloadManagerWidget.h"
#include "store/NVBZDownloadPopup.h"
#include "store/tests/DownloadTestSupport.h"
#include "store/tests/DownloadWidgetsTestSupport.h"

#include <QFileInfo>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using Status = NVBZDownloadCommon::DownloadStatus;

namespace {

// Holds a shown window with the widget inside it. The manager exists from the start but is not
// attached, so each test calls setDownloadManager itself and can first look at the widget without
// one.
class DownloadManagerWidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(folder.path()).mkpath(QStringLiteral("files"));  // the application makes its download folder
        manager = std::make_unique<NVBZDownloadManager>(folder.filePath("files"), folder.filePath("history"));
        window.resize(200, 100);
        widget = new NVBZDownloadManagerWidget(&window);
        widget->setGeometry(80, 20, 24, 24);
        window.show();
    }

    void TearDown() override
    {
        // The clock is static and outlives the fixture, so it is released here even when a failed
        // assertion left the test early.
        NVBZClock::release();
        // The widget goes before the manager it observes. Deleting a child by hand also takes it
        // out of its parent, so window does not delete it again. Events still queued then run
        // while the server and the folder exist.
        delete widget;
        manager.reset();
        storetest::drainEvents();
    }

    Status status(const QString& id) const
    {
        const auto entry = manager->downloadEntry(id);
        // An unknown id gives -1, so a wait for a real status keeps waiting until the entry
        // exists.
        return entry ? entry->status : Status(-1);
    }

    // Starts a download and waits for its end (or only for its GET, when held).
    void download(const QString& id, const QString& file, Status until, NVBZDownloadCommon::SupportedFileTypes type,
                  const QString& name)
    {
        manager->startDownload(server.url(file), id, type, name, QVariant());
        // An ASSERT in a helper leaves the helper but not the calling test. The GET shows that the
        // request reached the server, not that bytes have arrived. The compared text has no range
        // suffix, so the file must not be partly on disk, and requests accumulate, so it must not
        // have been fetched before.
        if (until == Status::Downloading)
            ASSERT_TRUE(storetest::waitFor([&] { return server.requests().contains("GET /" + file); })) << id.toStdString();
        else
            ASSERT_TRUE(storetest::waitFor([&] { return status(id) == until; }))
                << id.toStdString() << ": status " << int(status(id));
    }

    // Clicks the button and returns the open popup.
    NVBZDownloadPopup* openPopup()
    {
        // The click opens the popup through the button, as a user would. The result is null when
        // none opened, which is why callers assert on it.
        QTest::mouseClick(widget->button(), Qt::LeftButton);
        NVBZDownloadPopup* popup = widget->currentPopup();
        if (popup)
            storetest::waitFor([popup] { return popup->isVisible(); });
        return popup;
    }

    // Members are initialised in declaration order, so this has to stay above window.
    bool started = (DownloadTest::engine(), true);  // the application before any member widget
    QTemporaryDir folder;
    storetest::DownloadServer server;
    std::unique_ptr<NVBZDownloadManager> manager;
    QWidget window;
    NVBZDownloadManagerWidget* widget = nullptr;
};

}  // namespace

TEST_F(DownloadManagerWidgetTest, HiddenWithAnEmptyHistoryAndWithoutAManager)
{
    EXPECT_EQ(widget->button()->objectName(), "downloadButton");
    EXPECT_EQ(widget->list()->objectName(), "downloadContent");
    EXPECT_EQ(widget->list()->parentWidget(), widget);
    EXPECT_FALSE(widget->list()->isVisible());
    // Without a manager the button does nothing.
    QTest::mouseClick(widget->button(), Qt::LeftButton);
    EXPECT_EQ(widget->currentPopup(), nullptr);

    widget->setDownloadManager(manager.get());
    // isHidden reports the widget's own hidden state, whereas isVisible would also depend on its
    // parents.
    EXPECT_TRUE(widget->isHidden());
    EXPECT_EQ(widget->button()->progress(), -1);
    EXPECT_FALSE(widget->button()->warning());
}

TEST_F(DownloadManagerWidgetTest, ClearEmptiesTheHistoryAndClosesTheOpenPopup)
{
    widget->setDownloadManager(manager.get());
    server.addFile("a.zip", 2000);
    download("a", "a.zip", Status::Completed, NVBZDownloadCommon::Plugin, "Plug-in A");
    EXPECT_TRUE(widget->isVisible());

    NVBZDownloadPopup* popup = openPopup();
    ASSERT_TRUE(popup);
    EXPECT_EQ(popup->objectName(), "downloadPopup");
    // There is one list, moved between the widget and the popup. Its parent tells where it is at
    // the moment.
    EXPECT_EQ(widget->list()->parentWidget(), popup);
    EXPECT_TRUE(widget->list()->isVisible());
    EXPECT_EQ(widget->list()->itemCount(), 1);
    const auto& geometry = popup->balloonGeometry();
    EXPECT_EQ(geometry.arrowLength, 16.0);
    EXPECT_EQ(geometry.arrowBase, 0.0);
    EXPECT_EQ(geometry.arrowTipRadius, 2.0);
    EXPECT_EQ(geometry.sideMargin, 0);
    EXPECT_EQ(geometry.cornerRadius, 8);

    // Created after the download, so the count covers just the click on the clear button.
    QSignalSpy changed(manager.get(), &NVBZDownloadManager::historyChanged);
    QTest::mouseClick(widget->list()->findChild<QWidget*>("clearButton"), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(manager->downloadHistory().empty());
    EXPECT_TRUE(widget->isHidden());
    // The history and the widget are checked straight after the click, while the popup gets time
    // in the event loop to go away.
    ASSERT_TRUE(storetest::waitFor([&] { return widget->currentPopup() == nullptr; }));
    // The list has to leave the popup before that is destroyed, since Qt deletes children along
    // with their parent.
    EXPECT_EQ(widget->list()->parentWidget(), widget);
    EXPECT_TRUE(widget->list()->isHidden());
    EXPECT_EQ(widget->list()->itemCount(), 0);
}

TEST_F(DownloadManagerWidgetTest, AbortInARunningRowReachesTheManager)
{
    widget->setDownloadManager(manager.get());
    server.addFile("big.zip", 400000);
    // Holding the body at 100000 of 400000 bytes keeps the row in its running state, in which the
    // abort button is visible.
    server.setConfig(QJsonObject{{"hold_after", 100000}});
    download("run", "big.zip", Status::Downloading, NVBZDownloadCommon::Vst, "Big");
    EXPECT_TRUE(widget->isVisible());
    ASSERT_TRUE(openPopup());
    NVBZDownloadItem* row = widget->list()->findItem("run");
    ASSERT_TRUE(row);
    QWidget* abort = row->findChild<QWidget*>("abortButton");
    ASSERT_TRUE(abort->isVisible());

    QSignalSpy aborted(manager.get(), &NVBZDownloadManager::downloadAborted);
    QTest::mouseClick(abort, Qt::LeftButton);
    // The abort is reported later through the event loop, so the status is read after the signal
    // has come.
    ASSERT_TRUE(storetest::waitFor([&] { return aborted.count() == 1; }));
    EXPECT_EQ(aborted.at(0).at(0).toString(), "run");
    EXPECT_EQ(status("run"), Status::Aborted);
    // The row pointer was taken before the abort, so this also checks that the row is updated in
    // place and not replaced.
    EXPECT_EQ(row->findChild<QLabel*>("finishedLabel")->text(), "Download aborted");
    EXPECT_FALSE(abort->isVisible());
}

TEST_F(DownloadManagerWidgetTest, InfoOfACompletedRowAsksForInformation)
{
    widget->setDownloadManager(manager.get());
    server.addFile("done.zip", 3000);
    download("done", "done.zip", Status::Completed, NVBZDownloadCommon::Preset, "Preset");
    ASSERT_TRUE(openPopup());
    // The widget passes the request on as a signal carrying the id and leaves the entry as it was.
    QSignalSpy info(widget, &NVBZDownloadManagerWidget::requestInfo);
    QTest::mouseClick(widget->list()->findItem("done")->findChild<QWidget*>("infoButton"), Qt::LeftButton);
    ASSERT_EQ(info.count(), 1);
    EXPECT_EQ(info.at(0).at(0).toString(), "done");
    EXPECT_EQ(status("done"), Status::Completed);  // nothing else happens to the entry
}

TEST_F(DownloadManagerWidgetTest, AfterThePopupClosesTheListIsAHiddenChildAndFinishedEntriesAreMarked)
{
    widget->setDownloadManager(manager.get());
    server.addFile("one.zip", 1000);
    download("one", "one.zip", Status::Completed, NVBZDownloadCommon::Plugin, "One");
    server.addFile("two.zip", 400000);
    // Set after the first file is complete, so that the hold affects the second one.
    server.setConfig(QJsonObject{{"hold_after", 50000}});
    download("two", "two.zip", Status::Downloading, NVBZDownloadCommon::Plugin, "Two");

    NVBZDownloadPopup* popup = openPopup();
    ASSERT_TRUE(popup);
    // The press already marked the finished entry; the running one is left alone.
    EXPECT_TRUE(manager->downloadEntry("one")->markedToRemove);
    EXPECT_FALSE(manager->downloadEntry("two")->markedToRemove);

    popup->close();
    ASSERT_TRUE(storetest::waitFor([&] { return widget->currentPopup() == nullptr; }));
    EXPECT_EQ(widget->list()->parentWidget(), widget);
    EXPECT_TRUE(widget->list()->isHidden());
    EXPECT_TRUE(manager->downloadEntry("one")->markedToRemove);

    // The list survives for the next popup.
    ASSERT_TRUE(openPopup());
    // Marking by itself removes no row: the marked entry is listed again beside the running one,
    // with the newer download first.
    EXPECT_EQ(widget->list()->itemCount(), 2);
    EXPECT_EQ(widget->list()->itemAt(0)->uniqueId(), "two");
}

TEST_F(DownloadManagerWidgetTest, AFailureShowsTheWarningImageAndProgressDrawsTheRing)
{
    widget->setDownloadManager(manager.get());
    // The file was not added to the server, so the download fails. A failure yields a warning but
    // no progress value.
    download("missing", "missing.zip", Status::Failed, NVBZDownloadCommon::Plugin, "Missing");
    EXPECT_TRUE(widget->shouldPresentWarning());
    EXPECT_TRUE(widget->button()->warning());
    EXPECT_EQ(widget->button()->progress(), -1);
    ASSERT_EQ(widget->button()->imagesDescription().size(), 1);
    EXPECT_EQ(QFileInfo(widget->button()->imagesDescription().first().first).fileName(), "dm-download-warning-circle2.svg");

    // A running download with a known size: the ring and the warning form of the progress image,
    // as the widget shows them when the manager publishes progress. The clock is frozen and moved
    // past the publication interval once the body is under way; the held rest then publishes.
    NVBZClock::freeze();
    server.addFile("held.zip", 400000);
    server.setConfig(QJsonObject{{"hold_after", 100000}});
    // -2 means that nothing was sampled yet. -1 would not do, as it is a real progress value
    // meaning that no batch is running.
    int shown = -2, expected = -2;
    QString image;
    // Slots run in the order they were connected, so this one sees the button after the widget's
    // own handling of the signal. Using widget as context ends the connection together with the
    // widget.
    QObject::connect(manager.get(), &NVBZDownloadManager::downloadProgressChanged, widget, [&](const QString& id) {
        // Keeps the first publication for this id. Later ones would overwrite the values while the
        // test compares them.
        if (id != "held" || shown != -2)
            return;
        shown = widget->button()->progress();
        expected = manager->downloadProgress();
        image = QFileInfo(widget->button()->imagesDescription().first().first).fileName();
    });
    download("held", "held.zip", Status::Downloading, NVBZDownloadCommon::Plugin, "Held");
    // 600 ms is past the 500 ms interval. The clock moves before the release, because the rest of
    // the body could otherwise arrive with no publication due.
    NVBZClock::advance(std::chrono::milliseconds(600));
    server.touch("release");
    ASSERT_TRUE(storetest::waitFor([&] { return shown != -2; }));
    EXPECT_EQ(shown, expected);
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, 100);
    EXPECT_EQ(image, "dm-download-warning2.svg");
    // Once everything has ended there is no batch and no ring; the failure still shows.
    ASSERT_TRUE(storetest::waitFor([&] { return status("held") == Status::Completed; }));
    EXPECT_EQ(widget->button()->progress(), -1);
    EXPECT_EQ(QFileInfo(widget->button()->imagesDescription().first().first).fileName(), "dm-download-warning-circle2.svg");
}

TEST_F(DownloadManagerWidgetTest, ScreenshotOfThePopupWithSixRows)
{
    widget->setDownloadManager(manager.get());
    // These two complete before the hold is configured further down, and the missing file fails in
    // between. Together with the aborted and the two running transfers, the six rows show four
    // different states.
    server.addFile("reverb.zip", 5000);
    server.addFile("keys.zip", 7000);
    download("reverb", "reverb.zip", Status::Completed, NVBZDownloadCommon::Plugin, "Plate Reverb");
    download("missing", "missing.zip", Status::Failed, NVBZDownloadCommon::SoundEffect, "Thunder Sound Pack");
    download("keys", "keys.zip", Status::Completed, NVBZDownloadCommon::Profile,
             "Streaming profile for the Padlume with a very long name that does not fit");
    server.addFile("icons.zip", 300000);
    server.addFile("preset.zip", 300000);
    server.addFile("vst.zip", 300000);
    server.setConfig(QJsonObject{{"hold_after", 120000}});
    download("icons", "icons.zip", Status::Downloading, NVBZDownloadCommon::IconPack, "Neon Icon Pack");
    // The transfer is held, so it cannot complete before the abort takes effect.
    manager->abortDownload("icons");
    ASSERT_TRUE(storetest::waitFor([&] { return status("icons") == Status::Aborted; }));
    download("preset", "preset.zip", Status::Downloading, NVBZDownloadCommon::Preset, "Warm Voice Preset");
    download("vst", "vst.zip", Status::Downloading, NVBZDownloadCommon::Vst, "Vintage Compressor");

    NVBZDownloadPopup* popup = openPopup();
    ASSERT_TRUE(popup);
    ASSERT_EQ(widget->list()->itemCount(), 6);
    // Lets pending layout and paint events run before the popup is grabbed.
    storetest::drainEvents();
    DownloadTest::saveScreenshot(popup->grab().toImage(), "21e-popup");
    // The whole picture: the window with the button and the popup painted below it.
    QImage whole(popup->width() + 40, popup->height() + 80, QImage::Format_ARGB32);
    whole.fill(QColor("#2d2d2d"));
    {
        QPainter painter(&whole);
        const QPoint button = widget->button()->mapToGlobal(QPoint(0, 0));
        // The picture starts 20 pixels left of the popup and 40 above it. With the popup at (300,
        // 200) the origin is (280, 160), so the popup is drawn at (20, 40) and a button at (310,
        // 170) lands at (30, 10).
        const QPoint origin = popup->geometry().topLeft() - QPoint(20, 40);
        widget->button()->render(&painter, button - origin, QRegion(), QWidget::RenderFlags());
        painter.drawImage(popup->geometry().topLeft() - origin, popup->grab().toImage());
    }
    DownloadTest::saveScreenshot(whole, "21e-popup-under-button");
}
