/*
 * Checks how a window's geometry is written to a byte record and applied again. Records are built
 * by hand item by item, or taken from retrieveGeometry, and then given to applyGeometry on a
 * window whose screens the test controls. A record that fits the present screens is restored, and
 * moved if it leaves the usable area. Otherwise the window falls back to a default, minimum or
 * current size, placed by the alignment flags. The written form is also read by a separate Python
 * script, so that writer and reader cannot agree on a shared mistake.
 */
#include "TestSupport.h"

#include "qt-core/Components/NVQTWindowGeometryHelper.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDataStream>
#include <QIODevice>
#include <QWidget>

namespace {

using Helper = NVQTWindowGeometryHelper;

// A window whose screens are given by the test (the offscreen platform has one).
class Window : public QWidget, public NVQTWindowGeometryHelper {
public:
    // QWidget stands first among the bases, so the widget part is already constructed when the
    // helper receives the pointer.
    Window() : NVQTWindowGeometryHelper(this) {}
    // While this list is empty, the three overrides below pass to the real implementation
    // together, so made-up screens are not mixed with real indexes.
    QList<Screen> fakeScreens;
    int fakePrimary = 0;
    // An index into fakeScreens, or -1 for a window that is on no screen.
    int fakeWindowScreen = 0;

protected:
    QList<Screen> screens() const override {
        return fakeScreens.isEmpty() ? NVQTWindowGeometryHelper::screens() : fakeScreens;
    }
    int primaryScreenIndex() const override {
        return fakeScreens.isEmpty() ? NVQTWindowGeometryHelper::primaryScreenIndex() : fakePrimary;
    }
    int windowScreenIndex() const override {
        return fakeScreens.isEmpty() ? NVQTWindowGeometryHelper::windowScreenIndex() : fakeWindowScreen;
    }
};

// A record written item by item.
struct Record {
    Record() : stream(&bytes, QIODevice::WriteOnly) {
        // Fixes the stream version so that the encoding of the record does not change with the Qt
        // version in use.
        stream.setVersion(QDataStream::Qt_5_13);
        // Every record begins with this number. The wrong-magic case further down differs from it
        // in the last byte alone.
        stream << qint32(0x012CC41B);
    }
    // Tag 1 carries the frame and tag 2 the geometry inside it. Returning the record itself lets
    // items be chained in any order, repeated or left out.
    Record& rect(qint8 tag, QRect r) {
        stream << tag << r;
        return *this;
    }
    // Two items: tag 3 with the screen's index, then tag 4 with the screen's full rectangle, by
    // which a changed resolution is noticed.
    Record& screen(qint32 index, QRect geometry) {
        stream << qint8(3) << index << qint8(4) << geometry;
        return *this;
    }
    // Tag -1 closes the record and has no data after it.
    QByteArray end() {
        stream << qint8(-1);
        return bytes;
    }
    // Has to be declared before the stream: members are constructed in this order, and the stream
    // is opened on these bytes.
    QByteArray bytes;
    QDataStream stream;
};

const QRect kScreen(0, 0, 1600, 1000);
// The usable rows run from 25 to 924, so a window's bottom edge may lie at 925 at most.
const QRect kArea(0, 25, 1600, 900);  // below the menu bar, above the dock
// An invalid size, passed where a test gives no default or no minimum.
const QSize kNone(-1, -1);

class WindowGeometry : public ::testing::Test {
protected:
    void SetUp() override {
        // The second screen begins where the first ends, at x = 1600, and its whole rectangle is
        // usable. Index 2 is therefore the first one that does not exist.
        window.fakeScreens = {{kScreen, kArea}, {QRect(1600, 0, 1280, 1024), QRect(1600, 0, 1280, 1024)}};
        window.setMinimumSize(0, 0);
    }
    // The order of these members matters: the arguments must exist before the application, and the
    // application before the window. Destruction runs the other way round.
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QApplication app{argc, argv};
    Window window;
};

}  // namespace

TEST_F(WindowGeometry, RecordBytesAsPythonReadsThem) {
    window.fakeWindowScreen = 1;
    window.setGeometry(1700, 100, 300, 200);
    const QByteArray record = window.retrieveGeometry(Helper::wsfKeepSize);
    const std::string hex = record.toHex().toStdString();
    // Qt writes a rectangle as left, top, right and bottom, with the last two inclusive. A width
    // of 300 from 1700 thus ends at 1999, and 1280 from 1600 ends at 2879. Tag 5 comes from the
    // keep-size flag and has no data.
    EXPECT_EQ(QtCoreTest::RunPython("import struct\n"
                                    "data = bytes.fromhex('" + hex + "')\n"
                                    "assert struct.unpack_from('>i', data, 0)[0] == 0x012CC41B\n"
                                    "pos, items = 4, []\n"
                                    "while True:\n"
                                    "    tag = struct.unpack_from('>b', data, pos)[0]; pos += 1\n"
                                    "    if tag in (1, 2, 4):\n"
                                    "        items.append((tag, struct.unpack_from('>4i', data, pos))); pos += 16\n"
                                    "    elif tag == 3:\n"
                                    "        items.append((tag, struct.unpack_from('>i', data, pos)[0])); pos += 4\n"
                                    "    else:\n"
                                    "        items.append((tag, None))\n"
                                    "        if tag == -1: break\n"
                                    "assert pos == len(data), (pos, len(data))\n"
                                    "g = (1700, 100, 1999, 299)\n"
                                    "assert items == [(1, g), (2, g), (5, None), (3, 1), (4, (1600, 0, 2879, 1023)), (-1, None)], items\n"),
              0);
    window.fakeWindowScreen = -1;
    // The parts are 4 bytes for the leading number, 17 for each rectangle (a tag and four 32-bit
    // values), 5 for the screen index with its tag, and 1 for the end, 44 in total.
    EXPECT_EQ(window.retrieveGeometry({}).size(), 4 + 17 + 17 + 5 + 1);  // no screen rectangle, no mark
}

TEST_F(WindowGeometry, ValidRecordIsRestoredAndMovedIntoTheArea) {
    window.applyGeometry(Record().rect(1, QRect(1700, 50, 400, 300)).rect(2, QRect(1700, 50, 400, 300))
                             .screen(1, QRect(1600, 0, 1280, 1024)).end(),
                         {}, kNone, kNone);
    EXPECT_EQ(window.geometry(), QRect(1700, 50, 400, 300));

    // Partly below the dock: moved up until the frame's bottom meets the area's.
    window.applyGeometry(Record().rect(1, QRect(100, 800, 400, 300)).rect(2, QRect(100, 800, 400, 300))
                             .screen(0, kScreen).end(),
                         {}, kNone, kNone);
    // The area ends at 925, and 925 - 300 gives 625. The size and the horizontal place are
    // unchanged.
    EXPECT_EQ(window.geometry(), QRect(100, 625, 400, 300));

    // A later item of the same tag replaces the earlier one; the minimum size grows it.
    window.applyGeometry(Record().rect(1, QRect(0, 30, 900, 800)).rect(2, QRect(10, 30, 50, 50))
                             .rect(2, QRect(20, 40, 300, 200)).screen(0, kScreen).end(),
                         {}, kNone, QSize(320, 100));
    // The second rectangle with tag 2 wins over the first. Its width of 300 is raised to the
    // minimum of 320, while its height of 200 is already above 100.
    EXPECT_EQ(window.geometry(), QRect(20, 40, 320, 200));

    // The keep-size mark keeps the corner and the window's current size.
    window.resize(500, 400);
    Record keep;
    keep.rect(1, QRect(90, 90, 120, 120)).rect(2, QRect(100, 100, 100, 100));
    // The mark is a bare tag without data, so it is written straight to the stream. Because of it,
    // the saved size of 100 by 100 is ignored in favour of 500 by 400.
    keep.stream << qint8(5);
    window.applyGeometry(keep.screen(0, kScreen).end(), {}, kNone, kNone);
    EXPECT_EQ(window.geometry(), QRect(100, 100, 500, 400));
}

TEST_F(WindowGeometry, FallbackForRecordsThatNoLongerFit) {
    const QRect saved(100, 100, 300, 200);
    // Each case spoils one condition of an otherwise usable record. The last is 901 high for an
    // area of 900, so it cannot be made to fit by moving it.
    const struct {
        const char* what;
        QByteArray record;
    } cases[] = {
        {"empty record", QByteArray()},
        {"wrong magic", QByteArray::fromHex("012cc41c")},
        {"no geometry", Record().rect(1, saved).screen(0, kScreen).end()},
        {"frame inside geometry", Record().rect(1, saved.adjusted(5, 5, 0, 0)).rect(2, saved).screen(0, kScreen).end()},
        {"unplugged screen", Record().rect(1, saved).rect(2, saved).screen(2, kScreen).end()},
        {"changed resolution", Record().rect(1, saved).rect(2, saved).screen(0, QRect(0, 0, 1440, 900)).end()},
        {"taller than the area", Record().rect(1, QRect(0, 30, 300, 901)).rect(2, QRect(0, 30, 300, 901))
                                     .screen(0, kScreen).end()},
    };
    for (const auto& c : cases) {
        // Starts from a geometry that matches neither the saved one nor the expected one, so a
        // call that did nothing would be noticed.
        window.setGeometry(1, 1, 10, 10);
        window.applyGeometry(c.record, Helper::wsfAlignHCenter | Helper::wsfAlignVCenter, QSize(600, 400), kNone);
        // Centring gives x = (1600 - 600) / 2 = 500 and y = 25 + (900 - 400) / 2 = 275.
        EXPECT_EQ(window.geometry(), QRect(500, 275, 600, 400)) << c.what;  // centred in the primary area
    }
}

TEST_F(WindowGeometry, FallbackSizeAndAlignment) {
    window.fakeScreens = {{QRect(0, 0, 200, 200), QRect(0, 0, 200, 200)}};
    window.resize(101, 50);
    window.applyGeometry({}, {}, kNone, kNone);  // no default, no minimum: the current size, centred
    // The spare width of 99 is halved and rounded down to 49; the spare height of 150 gives 75.
    EXPECT_EQ(window.geometry(), QRect(49, 75, 101, 50));

    window.setMinimumSize(60, 40);
    window.applyGeometry({}, Helper::wsfAlignRight | Helper::wsfAlignBottom, kNone, kNone);
    // Without a default the window's own minimum size is taken, ahead of its current 101 by 50.
    // Aligned right and bottom, it starts at 200 - 60 = 140 and 200 - 40 = 160.
    EXPECT_EQ(window.geometry(), QRect(140, 160, 60, 40));
    // A height of 0 rules out the whole default size, so its width of 80 is not used either and
    // the minimum of 60 by 40 applies.
    window.applyGeometry({}, Helper::wsfAlignLeft | Helper::wsfAlignTop, QSize(80, 0), kNone);  // default not usable
    EXPECT_EQ(window.geometry(), QRect(0, 0, 60, 40));
}

TEST_F(WindowGeometry, RestoreOnceLeavesTheUsersPosition) {
    const QByteArray record = Record().rect(1, QRect(200, 200, 300, 200)).rect(2, QRect(200, 200, 300, 200))
                                  .screen(0, kScreen).end();
    // The alignment flags are there to catch an unwanted fallback: if the second call centred the
    // window instead of leaving it alone, its position would change.
    const auto flags = Helper::wsfRestoreOnce | Helper::wsfAlignHCenter | Helper::wsfAlignVCenter;
    window.applyGeometry(record, flags, kNone, kNone);
    EXPECT_EQ(window.geometry(), QRect(200, 200, 300, 200));
    window.move(400, 300);
    window.applyGeometry(record, flags, kNone, kNone);
    EXPECT_EQ(window.pos(), QPoint(400, 300));
    window.applyGeometry(record, {}, kNone, kNone);  // without the flag it restores again
    EXPECT_EQ(window.geometry(), QRect(200, 200, 300, 200));
}

TEST_F(WindowGeometry, RealScreensRoundTrip) {
    // With the list empty the helper asks Qt for the screens, so writing and restoring are
    // exercised together against the platform's real answers.
    window.fakeScreens.clear();  // the offscreen platform's single screen
    window.setGeometry(40, 50, 200, 150);
    const QByteArray record = window.retrieveGeometry({});
    // Moves the window elsewhere, so that the final check can succeed only through the record.
    window.setGeometry(0, 0, 10, 10);
    window.applyGeometry(record, {}, kNone, kNone);
    EXPECT_EQ(window.geometry(), QRect(40, 50, 200, 150));
}
