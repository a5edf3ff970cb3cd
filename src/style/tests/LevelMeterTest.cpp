// The level meter on the injectable clock: accepted levels and settings, the linear fall and
// its threshold, the peak marker's ease-in fall and fade, the repainted strip, and no
// allocation in setLevel and the drawing.
#include "portable-core/tests/AllocationCounter.h"
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/LevelMeter.h"
#include "style/widgets/LevelMeterPortable.h"
#include "style/widgets/LevelMeterTicker.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Drives the level meter by a hand-moved clock, so that falls and fades can be checked at exact
// moments without waiting. This variable is the time in microseconds that the shared ticker reads
// through the clock set by the fixture; advance() moves it and then ticks. Tests set levels on the
// widget and read the bar and marker from its drawing object, which exists only while the meter is
// shown. The last tests check which strip is repainted and that updates allocate no memory.
qint64 gNow = 0;

class LevelMeterTest : public ::testing::Test {
protected:
    // The ticker is one shared object, so each test installs the clock anew and starts from the
    // same time.
    void SetUp() override
    {
        WidgetsTest::engine();
        gNow = 1'000'000;
        NQULevelMeterTicker::instance()->setClock([] { return gNow; });
    }
    // Takes the test clock out again, so that it does not stay in the shared ticker after the
    // test.
    void TearDown() override { NQULevelMeterTicker::instance()->setClock({}); }

    // Moves the time first and ticks second, so the tick already sees the new time. Seconds become
    // microseconds: 0.45 adds 450000.
    static void advance(double seconds)
    {
        gNow += qint64(seconds * 1e6);
        NQULevelMeterTicker::instance()->tick();
    }

    // Call this only while the meter is shown, since implementation() is null after hide(). Fetch
    // the pointer again after another show(), because hiding ends the old object. The cast is not
    // checked at run time.
    static NQULevelMeterPortable* drawing(NQULevelMeter& meter)
    {
        return static_cast<NQULevelMeterPortable*>(meter.implementation());
    }
};

TEST_F(LevelMeterTest, AcceptedLevels)
{
    // Runs hidden and shown, as the drawing object exists only in the second case and the stored
    // level must not depend on it.
    for (bool shown : {false, true}) {
        NQULevelMeter meter;
        meter.resize(200, 4);
        if (shown)
            meter.show();
        // Levels are clamped to 0 to 1, unlike the settings in the next test, which fall back to a
        // default.
        const std::pair<double, double> cases[] = {{-0.5, 0}, {0, 0}, {0.3, 0.3}, {1.7, 1.0}};
        for (const auto& [given, stored] : cases) {
            meter.setLevel(given);
            EXPECT_EQ(meter.level(), stored) << given << (shown ? " shown" : " hidden");
        }
        meter.setLevel(0.6);
        // Disabling sets the level to 0, and levels given while disabled are dropped. Enabling
        // does not bring the old one back; the next setLevel() counts again.
        meter.setEnabled(false);
        EXPECT_EQ(meter.level(), 0.0);
        meter.setLevel(0.6);
        EXPECT_EQ(meter.level(), 0.0);
        meter.setEnabled(true);
        EXPECT_EQ(meter.level(), 0.0);
        meter.setLevel(0.4);
        EXPECT_EQ(meter.level(), 0.4);
    }
    NQULevelMeter meter;
    EXPECT_EQ(meter.sizeHint(), QSize(200, 4));
    EXPECT_EQ(meter.minimumSizeHint(), QSize(0, 4));
    EXPECT_EQ(meter.sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(meter.sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
}

TEST_F(LevelMeterTest, PropertyBounds)
{
    struct Case {
        const char* property;
        QVariant value;
        QVariant stored;
    };
    // A value out of range gives the default, not the nearest bound: decay 2.5 becomes 1.0 and not
    // 2.0. Bounds may be open or closed: decay takes 2.0 but refuses 0.33, and peakThreshold
    // refuses both 0.0 and 1.0. The peak width is accepted as text with px or as a plain number.
    const Case cases[] = {
        {"decay", 2.5, 1.0}, {"decay", 0.33, 1.0}, {"decay", 2.0, 2.0}, {"decay", 0.34, 0.34},
        {"decayThreshold", 0.05, 0.1}, {"decayThreshold", 0.25, 0.1}, {"decayThreshold", 0.2, 0.2},
        {"peak", "10px", 0}, {"peak", -1, 0}, {"peak", "-1px", 0}, {"peak", "9px", 9}, {"peak", "0px", 0},
        {"peak", "abc", 0}, {"peak", 3.0, 3},
        {"peakDecayRatio", 1.0, 1.0}, {"peakDecayRatio", 5.0, 1.0}, {"peakDecayRatio", 4.5, 4.5},
        {"peakThreshold", 1.0, 0.5}, {"peakThreshold", 0.0, 0.5}, {"peakThreshold", 0.7, 0.7},
        {"peakDecayDeltaThreshold", 0.01, 0.1}, {"peakDecayDeltaThreshold", 0.25, 0.1},
        {"peakDecayDeltaThreshold", 0.2, 0.2},
    };
    for (const Case& c : cases) {
        NQULevelMeter meter;
        meter.setProperty("decay", 1.5);  // an earlier good value is not kept either
        meter.setProperty(c.property, c.value);
        // Both sides are read as double, so one check serves the whole-number and the fractional
        // settings.
        EXPECT_EQ(meter.property(c.property).toDouble(), c.stored.toDouble())
            << c.property << " = " << c.value.toString().toStdString();
    }
}

TEST_F(LevelMeterTest, GradientFallsBackToTheDefault)
{
    NQULevelMeter meter;
    EXPECT_EQ(meter.gradientStops(), NQULevelMeter::sGradient);
    ASSERT_EQ(NQULevelMeter::sGradient.size(), 4);
    meter.setGradient(QStringList{"gradient", "0 #000000 1 #ffffff"});
    EXPECT_EQ(meter.gradientStops().size(), 2);
    for (const QVariant& bad : {QVariant(QStringList{"gradient", "0 #000000 1"}), QVariant(QStringList{"gradient", ""}),
                                QVariant("0 #000000 1 #ffffff"), QVariant()}) {
        // Sets two good stops before each bad value, so the check passes only if the default is
        // restored and the earlier gradient is not kept.
        meter.setGradient(QStringList{"gradient", "0 #000000 1 #ffffff"});
        meter.setGradient(bad);
        EXPECT_EQ(meter.gradientStops(), NQULevelMeter::sGradient) << bad.toString().toStdString();
    }
}

TEST_F(LevelMeterTest, SmallDropsJumpLargeDropsFallLinearly)
{
    NQULevelMeter meter;
    meter.resize(200, 4);
    meter.show();
    auto* bar = drawing(meter);
    meter.setLevel(0.8);
    EXPECT_EQ(bar->shownLevel(), 0.8);
    // 0.05 s is below the 0.1 s threshold: a jump.
    meter.setLevel(0.75);
    // At decay 1.0 a full-scale fall takes one second, so the drop from 0.8 to 0.75 would last
    // 0.05 s.
    EXPECT_FALSE(bar->isFalling());
    EXPECT_EQ(bar->shownLevel(), 0.75);

    meter.setLevel(0.8);
    meter.setLevel(0.2);
    ASSERT_TRUE(bar->isFalling());
    // The times are steps and add up. The fall from 0.8 to 0.2 lasts 0.6 s, so the bar stands at
    // 0.65 after 0.15 s, 0.5 after 0.3 s and 0.3 after 0.5 s.
    for (const auto& [at, shown] : std::initializer_list<std::pair<double, double>>{{0.15, 0.65}, {0.15, 0.5}, {0.2, 0.3}}) {
        advance(at);
        EXPECT_NEAR(bar->shownLevel(), shown, 1e-9);
    }
    advance(0.1);  // 0.6 s in all
    EXPECT_FALSE(bar->isFalling());
    EXPECT_EQ(bar->shownLevel(), 0.2);

    // A rise during a fall below its start lets it run on and continue to the new level.
    meter.setLevel(1.0);
    meter.setLevel(0.0);  // falls for 1 s
    advance(0.5);
    meter.setLevel(0.3);
    EXPECT_TRUE(bar->isFalling());
    EXPECT_EQ(meter.level(), 0.3);
    advance(0.5);  // the fall reached 0: the bar jumps up to 0.3
    EXPECT_FALSE(bar->isFalling());
    EXPECT_EQ(bar->shownLevel(), 0.3);
    // A rise to the fall's start level or above ends the fall there at once.
    meter.setLevel(0.0);
    // The fall began at 0.3 and has now reached about 0.2. The new level 0.9 lies above that
    // start, so the bar goes there without waiting for the end.
    advance(0.1);
    meter.setLevel(0.9);
    EXPECT_FALSE(bar->isFalling());
    EXPECT_EQ(bar->shownLevel(), 0.9);
}

TEST_F(LevelMeterTest, PeakMarkerFallsWithEaseInAndFades)
{
    NQULevelMeter meter;
    meter.resize(200, 6);
    meter.setPeak(QStringLiteral("3px"));
    meter.show();
    auto* bar = drawing(meter);
    meter.setLevel(0.9);
    // A negative peak level means that there is no marker; a rise does not make one.
    EXPECT_LT(bar->peakLevel(), 0);
    meter.setLevel(0.1);  // 0.8 down from above 0.5: a marker at 0.9 for 0.9 s
    EXPECT_EQ(bar->peakLevel(), 0.9);
    EXPECT_EQ(bar->peakColor(), QColor(0xD9, 0x23, 0x23));  // the stop above 0.9
    advance(0.45);
    // Ease-in: past half the time the marker has fallen less than half the way.
    const double mid = bar->peakLevel();
    EXPECT_GT(mid, 0.45);
    EXPECT_LT(mid, 0.9);
    const QColor fading = bar->peakColor();
    EXPECT_NE(fading, QColor(0xD9, 0x23, 0x23));
    EXPECT_NE(fading, QColor(0x20, 0xB9, 0x54));
    // On screen: the marker's colour in its three columns.
    QImage shot(meter.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block destroys the painter before the image is read.
        QPainter painter(&shot);
        bar->draw(painter, meter.rect());
    }
    // The meter is 200 wide, so the level times 200 gives the marker's left column; one further is
    // the middle of its three.
    const int column = int(std::lround(mid * 200));
    EXPECT_EQ(QColor(shot.pixel(column + 1, 3)).rgb(), fading.rgb());
    advance(0.45);
    EXPECT_LT(bar->peakLevel(), 0);

    // Without a marker width there is never a marker.
    NQULevelMeter plain;
    plain.resize(200, 4);
    plain.show();
    plain.setLevel(0.9);
    plain.setLevel(0.1);
    EXPECT_LT(drawing(plain)->peakLevel(), 0);
}

TEST_F(LevelMeterTest, SettingsApplyAtTheNextShow)
{
    NQULevelMeter meter;
    meter.resize(200, 4);
    meter.show();
    meter.setDecay(2.0);
    // The drawing object took its settings when it was shown, so the new decay is stored in the
    // meter but not used yet.
    EXPECT_EQ(meter.implementation()->config.decay, 1.0);
    meter.setLevel(0.6);
    meter.hide();
    EXPECT_EQ(meter.implementation(), nullptr);
    // The level belongs to the meter and outlives the drawing object. The next show() starts the
    // bar from it.
    EXPECT_EQ(meter.level(), 0.6);
    meter.show();
    EXPECT_EQ(meter.implementation()->config.decay, 2.0);
    EXPECT_EQ(drawing(meter)->shownLevel(), 0.6);
    meter.setLevel(0.0);
    // At decay 2.0 the fall from 0.6 takes 1.2 s. After 1.0 s the bar has lost 0.5 and stands at
    // 0.1.
    advance(1.0);
    EXPECT_NEAR(drawing(meter)->shownLevel(), 0.6 - 0.5, 1e-9);  // half the 1.2 s fall
}

class RecordingMeter : public NQULevelMeter {
public:
    QRegion painted;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Adds up the regions, as several paint events may arrive before the test looks.
        painted += event->region();
        NQULevelMeter::paintEvent(event);
    }
};

TEST_F(LevelMeterTest, RepaintsOnlyTheChangedStrip)
{
    RecordingMeter meter;
    meter.resize(200, 4);
    meter.show();
    meter.setLevel(0.2);
    advance(0.016);
    // Delivers the pending first paint, so that it is not counted once the record is cleared.
    QApplication::processEvents();
    meter.painted = QRegion();
    meter.setLevel(0.5);
    advance(0.016);
    QApplication::processEvents();
    // Only the columns between the levels change: 0.2 * 200 = 40 to 0.5 * 200 = 100, so 60 columns
    // at full height.
    EXPECT_EQ(meter.painted, QRegion(40, 0, 60, 4));
    // Nothing changed: nothing is painted.
    meter.painted = QRegion();
    advance(0.016);
    QApplication::processEvents();
    EXPECT_TRUE(meter.painted.isEmpty());
}

TEST_F(LevelMeterTest, SetLevelAndDrawingAllocateNothing)
{
    NQULevelMeter meter;
    meter.resize(200, 4);
    meter.setPeak(QStringLiteral("2px"));
    meter.show();
    auto* bar = drawing(meter);
    QImage target(meter.size(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&target);
    bar->draw(painter, meter.rect());  // the painter's own first-use state
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int i = 0; i < 1000; ++i) {
            // The levels climb from 0.0 to 0.9 and then drop back to 0.0, so the loop also covers
            // falls and the peak marker, not just rises.
            meter.setLevel((i % 10) / 10.0);
            // Moves the time by 16 ms without a tick and draws directly, which keeps the event
            // loop's own allocations out of the count.
            gNow += 16'000;
            bar->draw(painter, meter.rect());
        }
        // Read while the counter lives but checked after its block, so nothing the check allocates
        // can be counted.
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0);
}

}  // namespace
