// The image label: size hints before and after the first image update, the two layouts,
// the disabled image, spacing, and rendering at the device pixel ratio (the test runs again
// with QT_SCALE_FACTOR=2).
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/LabelEx.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Checks the image label's size hints, spacing, layouts and choice of image by grabbing the widget
// and reading pixels. Each test gets its own folder with this black drawing, and the labels
// recolour it, so a red, grey or blue pixel shows which state's image was painted. Grabbed images
// are in device pixels while sizes and hints are in points, so positions are scaled by the pixel
// ratio.
const char* kBlackSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M0 0 H16 V16 H0 Z" fill="#000000"/></svg>)";

class LabelEx : public ::testing::Test {
protected:
    // Runs before each test and calls engine() before any label is made. The local QFile closes on
    // return, so the drawing is fully written by the time a label loads it.
    void SetUp() override
    {
        WidgetsTest::engine();
        QFile file(folder.filePath("square.svg"));
        file.open(QIODevice::WriteOnly);
        file.write(kBlackSquare);
    }
    QString square() const { return folder.filePath("square.svg"); }
    // Deletes the folder and the drawing when the fixture goes, after each test.
    QTemporaryDir folder;
};

TEST_F(LabelEx, SizeHints)
{
    NQULabelEx label("Volume");
    EXPECT_FALSE(label.minimumSizeHint().isValid());
    EXPECT_EQ(label.sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    label.setSpacingIntl(QStringLiteral("6px"));
    label.updateImages();
    const QSize text = label.fontMetrics().size(Qt::TextShowMnemonic, "Volume");
    // The spacing counts even though no image is set yet: text width plus 6.
    EXPECT_EQ(label.minimumSizeHint(), QSize(text.width() + 6, text.height()));
    label.setContentsMargins(2, 3, 4, 5);
    label.setImage(square(), QColor(Qt::red), NQUStyle::normal);
    EXPECT_EQ(label.imageSize(), QSize(16, 16));
    // The margins add 2 + 4 = 6 across and 3 + 5 = 8 down; the other 6 is the spacing. The height
    // takes the taller of image and text.
    EXPECT_EQ(label.sizeHint(), QSize(16 + text.width() + 6 + 6, std::max(16, text.height()) + 8));
    // Rendered at the device pixel ratio, measured in points.
    EXPECT_EQ(label.imageSlots()[NQUStyle::normal].image.size(), QSize(16, 16) * label.devicePixelRatioF());

    struct Case {
        QVariant value;
        int spacing;
    };
    // Bad values bring back the default 4 and do not keep the earlier value: -2px comes right
    // after none, which had set 0.
    for (const Case& c : {Case{"none", 0}, Case{"-2px", 4}, Case{"x", 4}, Case{"3px", 3}}) {
        label.setSpacingIntl(c.value);
        EXPECT_EQ(label.spacing(), c.spacing) << c.value.toString().toStdString();
    }
    label.setSpacing(-1);
    EXPECT_EQ(label.spacing(), 4);
}

TEST_F(LabelEx, LayoutsAndTheDisabledImage)
{
    struct Case {
        const char* layout;
        NQUStyle::LabelLayout expected;
    };
    // Names must match exactly, case included; anything else means imageLeft.
    for (const Case& c : {Case{"imageRight", NQUStyle::imageRight}, Case{"ImageRight", NQUStyle::imageLeft},
                          Case{"right", NQUStyle::imageLeft}, Case{"imageLeft", NQUStyle::imageLeft}}) {
        NQULabelEx label("Text");
        label.setProperty("customLayout", QString::fromLatin1(c.layout));
        EXPECT_EQ(label.customLayout(), c.expected) << c.layout;
        EXPECT_TRUE(label.property("customLayout").toString().isEmpty());
        label.setImage(square(), QColor(Qt::red), NQUStyle::normal);
        // At exactly the hinted size there is no spare width that could shift the image.
        label.resize(label.sizeHint());
        const QImage shot = label.grab().toImage();
        const double ratio = shot.devicePixelRatio();
        const int y = int(label.height() / 2 * ratio);
        int first = -1;
        // Runs from right to left and keeps overwriting, so first ends as the leftmost red column
        // of the middle row.
        for (int x = shot.width() - 1; x >= 0; --x)
            if (QColor(shot.pixel(x, y)) == QColor(Qt::red))
                first = x;
        // Left: at the contents' left edge; right: past the text, near the right edge.
        if (c.expected == NQUStyle::imageLeft)
            EXPECT_LT(first, 3) << c.layout;
        else
            EXPECT_GT(first, shot.width() / 2) << c.layout;
    }

    NQULabelEx label("Text");
    label.setImage(square(), QColor(Qt::red), NQUStyle::normal);
    label.resize(label.sizeHint());
    label.setEnabled(false);
    const double ratio = label.devicePixelRatioF();
    // Grabs the label afresh at each call. Four points from the left lies inside the 16-point
    // image, which stands on the left by default.
    auto imagePixel = [&] { return QColor(label.grab().toImage().pixel(int(4 * ratio), label.height() / 2 * ratio)); };
    EXPECT_EQ(imagePixel(), QColor(Qt::red));  // no disabled state: the normal image
    label.setImage(square(), QColor(Qt::gray), NQUStyle::disabled);
    EXPECT_EQ(imagePixel(), QColor(Qt::gray));
    label.setEnabled(true);
    EXPECT_EQ(imagePixel(), QColor(Qt::red));
    // Hover and pressed images are computed but never shown.
    label.setImage(square(), QColor(Qt::blue), NQUStyle::hover);
    EXPECT_EQ(imagePixel(), QColor(Qt::red));
}

}  // namespace
