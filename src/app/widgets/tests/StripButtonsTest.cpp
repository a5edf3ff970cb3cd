// Channel-strip buttons and sliders: property setters that repolish only on change, the
// volume images, colour buttons, the multi-coloured image button's shared renderings and the
// slider that leaves the wheel to its view.
#include "app/widgets/NVTSColorButton.h"
#include "app/widgets/NVTSImageButton.h"
#include "app/widgets/NVTSInputIconButton.h"
#include "app/widgets/NVTSMultiColoredImageButton.h"
#include "app/widgets/NVTSMuteVolumeButton.h"
#include "app/widgets/NVTSNoWheelSlider.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"

#include <QApplication>
#include <QFile>
#include <QPixmapCache>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <gtest/gtest.h>

namespace {

class StripButtons : public ::testing::Test {
protected:
    void SetUp() override { AppWidgetsTest::start(); }
};

// Counts the repolish requests the setters make.
template <class Base>
class Counting : public Base {
public:
    using Base::Base;
    // Counts first and then passes the call on, so the button is still restyled and the tests can
    // look at real images and stylesheets.
    void onRepolish() override
    {
        ++repolishes;
        Base::onRepolish();
    }
    int repolishes = 0;
};

TEST_F(StripButtons, VolumeImageNames)
{
    // The values sit on both sides of each limit: up to 0 is empty, 1 to 25 less, 26 to 75 medium,
    // and from 76 full. A negative volume is treated as 0.
    const std::pair<int, const char*> cases[] = {{-5, "vol-empty"}, {0, "vol-empty"},      {1, "vol-less"},
                                                 {25, "vol-less"},  {26, "vol-medium"},    {75, "vol-medium"},
                                                 {76, "vol-full-filled"}, {100, "vol-full-filled"}};
    for (const auto& [volume, name] : cases)
        EXPECT_EQ(NVTSMuteVolumeButton::imageNameForVolume(volume), name) << volume;

    NVTSMuteVolumeButton button;
    EXPECT_TRUE(button.isCheckable());
    EXPECT_EQ(button.property("nqss-override").toString(), "NVTSImageButton");
    // A new button starts with the image for volume 0.
    EXPECT_EQ(button.property("nqss-var-imageName").toString(), "vol-empty_unchecked");
    button.setVolume(50);
    EXPECT_EQ(button.property("nqss-var-imageName").toString(), "vol-medium_unchecked");
    // One volume sets both names, the unchecked and the checked one, from the same base name.
    EXPECT_EQ(button.property("nqss-var-imageNameChecked").toString(), "vol-medium_checked");
    // The setters merely store properties. The images are there once polishing has let the style
    // read them.
    button.ensurePolished();
    EXPECT_FALSE(button.imageSlots()[NQUStyle::normal].image.isNull()) << AppWidgetsTest::diagnostics().toStdString();
    EXPECT_FALSE(button.checkImageSlots()[NQUStyle::normal].image.isNull());
}

TEST_F(StripButtons, SettersRepolishOnlyOnChange)
{
    Counting<NVTSImageButton> button;
    button.setImageName(QStringLiteral("copy"));
    button.setImageName(QStringLiteral("copy"));
    // The second call gave the same name and adds nothing.
    EXPECT_EQ(button.repolishes, 1);

    // A value with no colour property behind it: it must neither repolish nor leave a property
    // behind, which the loop below checks by name.
    button.setColorForMode(Qt::red, NQUStyle::OSColorEffect(5));
    EXPECT_EQ(button.repolishes, 1);
    for (const QByteArray& name : button.dynamicPropertyNames())
        EXPECT_FALSE(name.contains("color")) << name.constData();
    button.setColorForMode(Qt::red, NQUStyle::colorEffectPressed);
    EXPECT_EQ(button.repolishes, 2);
    button.setColorForMode(Qt::red, NQUStyle::colorEffectDeepPressed);
    // Pressed and deep-pressed share one property, so the later call for either of them decides
    // the colour of both.
    EXPECT_EQ(button.repolishes, 2);  // the same property, unchanged
    EXPECT_EQ(button.property("nqss-var-pressed_color").value<QColor>(), QColor(Qt::red));
    button.setColorForMode(Qt::blue, NQUStyle::colorEffectRollover);
    EXPECT_EQ(button.property("nqss-var-hover_color").value<QColor>(), QColor(Qt::blue));

    button.setBorderRadius(6);
    EXPECT_EQ(button.repolishes, 3);
    EXPECT_EQ(button.property("nqss-var-border_radius").toInt(), 6);
    button.setBackgroundColor(QColor(40, 40, 40));
    button.setBackgroundColor(QColor(40, 40, 40));
    // Two calls with the same colour add one repolish.
    EXPECT_EQ(button.repolishes, 4);
    // Carries the properties into the stylesheet; the radius of 6 then appears there as 6px.
    button.ensurePolished();
    EXPECT_TRUE(button.styleSheet().contains("6px")) << button.styleSheet().toStdString() << AppWidgetsTest::diagnostics().toStdString();
    button.setBackgroundColor(QColor());
    // An invalid colour takes the property away instead of storing it, which leaves the background
    // to the sheet again.
    EXPECT_FALSE(button.property("nqss-var-background_color").isValid());
}

TEST_F(StripButtons, ChannelIconTypeKeys)
{
    Counting<NVTSInputIconButton> icon;
    EXPECT_EQ(icon.size(), QSize(24, 24));
    icon.updateIconStyle(NVTSInputIconButton::kNVTSPropertyKey_is_music, QStringLiteral("inputs-music"));
    // One update sets several properties, the type key and is_channel among them, yet costs a
    // single repolish.
    EXPECT_EQ(icon.repolishes, 1);
    icon.updateIconStyle(NVTSInputIconButton::kNVTSPropertyKey_is_music, QStringLiteral("inputs-music"));
    EXPECT_EQ(icon.repolishes, 1);
    EXPECT_TRUE(icon.property("nqss-var-is_channel").toBool());
    icon.updateIconStyle(NVTSInputIconButton::kNVTSPropertyKey_is_game, QStringLiteral("inputs-game"));
    EXPECT_TRUE(icon.property("nqss-var-is_music").toBool());  // type keys stay
    // With both keys true, it is the order of the rules in the sheet that picks the colour, not
    // the order of the calls.
    EXPECT_TRUE(icon.property("nqss-var-is_game").toBool());
    icon.ensurePolished();
    // The later rule of the sheet wins: the game colour.
    EXPECT_TRUE(icon.styleSheet().contains("#ff3c4e", Qt::CaseInsensitive)) << icon.styleSheet().toStdString();
    icon.updateIconName(QStringLiteral("inputs-aux"));
    EXPECT_EQ(icon.property("nqss-var-input_image").toString(), "inputs-aux");
    icon.setForceClickState(true);
    icon.setForceClickState(true);
    // Music, game, the new icon name and the first setForceClickState() make four; the repeated
    // calls add none.
    EXPECT_EQ(icon.repolishes, 4);
}

TEST_F(StripButtons, ColourButtonColours)
{
    NVTSColorButton button;
    button.setColor(QColor(Qt::red));
    EXPECT_EQ(button.property("nqss-var-normal_color").value<QColor>(), QColor(Qt::red));
    EXPECT_EQ(button.property("nqss-var-pressed_color").value<QColor>(), QColor(Qt::red).darker(120));
    // Red is already at full brightness, so lighter() takes the excess from the saturation: the
    // result is (255, 51, 51).
    EXPECT_EQ(button.property("nqss-var-hover_color").value<QColor>(), QColor(Qt::red).lighter(120));
    const QColor disabled = button.property("nqss-var-disabled_color").value<QColor>();
    // The same colour at half alpha, 255 / 2 rounded down to 127.
    EXPECT_EQ(disabled, QColor(255, 0, 0, 127));
    // The checks above compare with darker() itself; this one shows that the pressed colour really
    // differs from the normal one.
    EXPECT_LT(button.property("nqss-var-pressed_color").value<QColor>().red(), 255);
}

TEST_F(StripButtons, MultiColouredButtonsShareOneRendering)
{
    // A folder of its own gives the file a path that no other button has used, and the path is
    // part of the cache key.
    QTemporaryDir folder;
    const QString path = folder.filePath("rec.svg");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The shape covers the left 4 of 8 columns at half opacity. This gives both kinds of pixel
    // looked at below: fully transparent on the right and partly transparent on the left.
    file.write("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect x=\"0\" y=\"0\" width=\"4\" "
               "height=\"8\" fill=\"#c02020\" fill-opacity=\"0.5\"/></svg>");
    file.close();
    // Entries found from here on were put there by this test.
    QPixmapCache::clear();
    NVTSMultiColoredImageButton first;
    first.SetSvgIconPath(path);
    QPixmap cached;
    // One cache entry for each state, keyed by the path followed by the state's name.
    for (const char* suffix : {"Normal", "Hover", "Pressed", "Disabled"})
        EXPECT_TRUE(QPixmapCache::find(path + suffix, &cached)) << suffix;
    // The second button never reads the file: it is gone.
    QFile::remove(path);
    NVTSMultiColoredImageButton second;
    second.SetSvgIconPath(path);
    EXPECT_FALSE(second.imageSlots()[NQUStyle::hover].image.isNull());
    EXPECT_EQ(second.imageSlots()[NQUStyle::pressed].image, first.imageSlots()[NQUStyle::pressed].image);

    // Transparent pixels stay, every other becomes opaque.
    const QImage hover = first.imageSlots()[NQUStyle::hover].image.convertToFormat(QImage::Format_ARGB32);
    // The right edge lies outside the shape and stays zero in colour as well as in alpha.
    EXPECT_EQ(hover.pixel(hover.width() - 1, 0), 0u);
    EXPECT_EQ(qAlpha(hover.pixel(0, 0)), 255);
    const QImage disabled = first.imageSlots()[NQUStyle::disabled].image.convertToFormat(QImage::Format_ARGB32);
    // The source colour has a red of c0 and a green of 20, so equal channels can only come from
    // the conversion.
    EXPECT_EQ(qRed(disabled.pixel(0, 0)), qGreen(disabled.pixel(0, 0)));  // grey
}

TEST_F(StripButtons, WheelOverNoWheelSliderScrollsTheArea)
{
    QScrollArea area;
    auto* content = new QWidget;
    // Much taller than the area's 300 pixels, so there is room to scroll down.
    content->setFixedSize(200, 2000);
    auto* slider = new NVTSNoWheelSlider(content);
    slider->setOrientation(Qt::Horizontal);
    slider->setGeometry(10, 10, 150, 20);
    slider->setRange(0, 100);
    // Away from both ends of the range, so an unchanged value cannot come from the slider having
    // reached its limit.
    slider->setValue(40);
    area.setWidget(content);
    area.resize(220, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&area));
    const int before = area.verticalScrollBar()->value();
    // An angle of -120 is one notch towards the user, which scrolls down and raises the scroll
    // bar's value.
    QWheelEvent wheel(QPointF(20, 15), slider->mapToGlobal(QPointF(20, 15)), QPoint(), QPoint(0, -120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);  // as the window system delivers it, so Qt passes it on
    // notify() is called directly because sendEvent() would clear the spontaneous flag that was
    // just set.
    QApplication::instance()->notify(slider, &wheel);
    EXPECT_EQ(slider->value(), 40);
    EXPECT_GT(area.verticalScrollBar()->value(), before);
}

}  // namespace
