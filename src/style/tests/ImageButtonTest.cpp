// The image button: images per state from a description (and through the engine's images()
// function in a sheet), moving a state to another path, the SVG's own colours, check images,
// the spacing table, the side-by-side layout, and rendering at the device pixel ratio (the
// test runs again with QT_SCALE_FACTOR=2).
#include "style/StyleCore.h"
#include "style/tests/WidgetsTestEnvironment.h"
#include "style/widgets/ImageButtonEx.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// A 16 x 16 point drawing: a filled square in its own green.
const char* kSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="16" viewBox="0 0 16 16">
<path d="M2 2 H14 V14 H2 Z" fill="#00ff00"/></svg>)";

class ImageButton : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        WidgetsTest::engine();
        folder = new QTemporaryDir;
        for (const char* name : {"a.svg", "b.svg"}) {
            QFile file(folder->filePath(name));
            file.open(QIODevice::WriteOnly);
            file.write(kSquare);
        }
    }
    static void TearDownTestSuite()
    {
        delete folder;
        folder = nullptr;
    }
    static QString path(const char* name) { return folder->filePath(name); }
    static QVariant images(const QString& arguments) { return QStringList{"images", arguments}; }
    // The colour in the middle of an image.
    static QColor centre(const QImage& image) { return QColor(image.pixel(image.width() / 2, image.height() / 2)); }

    static QTemporaryDir* folder;
};
QTemporaryDir* ImageButton::folder = nullptr;

TEST_F(ImageButton, StatesFromTheDescription)
{
    NQUImageButtonEx button;
    button.setImages(images(QString("\"%1\", normal: #ff0000, hover: #0000ff").arg(path("a.svg"))));
    const auto& states = button.imageSlots();
    ASSERT_EQ(states.size(), 4);
    EXPECT_EQ(centre(states[NQUStyle::normal].image), QColor(Qt::red));
    EXPECT_EQ(centre(states[NQUStyle::hover].image), QColor(Qt::blue));
    // Pressed and disabled fall back to the normal image.
    EXPECT_EQ(states[NQUStyle::pressed].image, states[NQUStyle::normal].image);
    EXPECT_EQ(states[NQUStyle::disabled].image, states[NQUStyle::normal].image);
    const double ratio = button.devicePixelRatioF();
    EXPECT_EQ(states[NQUStyle::normal].image.size(), QSize(16, 16) * ratio);
    EXPECT_EQ(button.imageSize(), QSize(16, 16));

    // "solid" (no colour): the drawing's own green.
    button.setImages(images(QString("\"%1\", normal: solid").arg(path("a.svg"))));
    EXPECT_EQ(centre(button.imageSlots()[NQUStyle::normal].image), QColor(0, 255, 0));

    // A missing file: no image at all, and the plain push button's size.
    button.setImages(images("\"/nonexistent.svg\", normal: red"));
    EXPECT_TRUE(button.imageSlots()[NQUStyle::normal].image.isNull());
    EXPECT_EQ(button.imageSize(), QSize(-1, -1));
    EXPECT_FALSE(button.calculateLayoutBbox().isValid());
}

TEST_F(ImageButton, SetImageMovesAStateToAnotherPath)
{
    NQUImageButtonEx button;
    button.setImage(path("a.svg"), QColor(Qt::red), NQUStyle::normal);
    button.setImage(path("b.svg"), QColor(Qt::blue), NQUStyle::hover);
    ASSERT_EQ(button.imagesDescription().size(), 2);
    // normal moves to b.svg; a.svg has no state left and goes.
    button.setImage(path("b.svg"), QColor(Qt::green), NQUStyle::normal);
    const auto& description = button.imagesDescription();
    ASSERT_EQ(description.size(), 1);
    EXPECT_EQ(description[0].first, path("b.svg"));
    EXPECT_EQ(description[0].second.value(NQUStyle::normal), QColor(Qt::green));
    EXPECT_EQ(centre(button.imageSlots()[NQUStyle::normal].image), QColor(Qt::green));

    // A directly set image wins until it is cleared.
    QImage own(8, 8, QImage::Format_ARGB32);
    own.fill(Qt::yellow);
    button.setImage(own, NQUStyle::normal);
    EXPECT_TRUE(button.imageSlots()[NQUStyle::normal].setDirectly);
    EXPECT_EQ(centre(button.imageSlots()[NQUStyle::normal].image), QColor(Qt::yellow));
    button.setImage(QImage(), NQUStyle::normal);
    EXPECT_EQ(centre(button.imageSlots()[NQUStyle::normal].image), QColor(Qt::green));
}

TEST_F(ImageButton, CheckImagesNeedACheckableButton)
{
    NQUImageButtonEx button;
    button.setImages(images(QString("\"%1\", normal: #ff0000").arg(path("a.svg"))));
    button.setCheckImages(images(QString("\"%1\", normal: #0000ff").arg(path("a.svg"))));
    EXPECT_TRUE(button.checkImageSlots()[NQUStyle::normal].image.isNull());
    button.setCheckable(true);
    EXPECT_TRUE(button.checkImageSlots()[NQUStyle::normal].image.isNull());
    button.updateImages();
    EXPECT_EQ(centre(button.checkImageSlots()[NQUStyle::normal].image), QColor(Qt::blue));

    // Painted: the checked set while checked.
    button.resize(40, 30);
    button.setChecked(true);
    const QImage shot = button.grab().toImage();
    EXPECT_EQ(centre(shot), QColor(Qt::blue));
    button.setChecked(false);
    EXPECT_EQ(centre(button.grab().toImage()), QColor(Qt::red));
}

TEST_F(ImageButton, SpacingAndLayout)
{
    NQUImageButtonEx button("Text");
    EXPECT_EQ(button.spacing(), 4);
    struct Case {
        QVariant value;
        int spacing;
    };
    for (const Case& c : {Case{"-2px", 4}, Case{"abc", 4}, Case{"6px", 6}, Case{"none", 0}, Case{"NONE", 0}}) {
        button.setSpacingIntl(c.value);
        EXPECT_EQ(button.property("spacing").toInt(), c.spacing) << c.value.toString().toStdString();
    }
    button.setSpacing(-3);
    EXPECT_EQ(button.spacing(), 4);

    button.setImage(path("a.svg"), QColor(Qt::red), NQUStyle::normal);
    button.resize(120, 30);
    QRect image, text;
    const QRect box = button.calculateLayoutBbox(&image, &text);
    EXPECT_EQ(image.size(), QSize(16, 16));
    EXPECT_EQ(text.left(), image.right() + 4);  // three empty columns between them
    EXPECT_EQ(box, image.united(text));
    // Centred in the button.
    EXPECT_LE(std::abs((box.left() + box.right()) / 2 - 59), 1);
    // The size hint holds the box.
    EXPECT_GE(button.sizeHint().width(), box.width());
}

TEST_F(ImageButton, SheetImagesThroughTheEngine)
{
    QTemporaryDir sheets;
    QFile sheet(sheets.filePath("TestImageButton.qss"));
    ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
    sheet.write("NQUImageButtonEx { qproperty-images: images(ext: \"svg\", \"chevron-up\", normal: red, hover: blue);"
                " qproperty-spacing: 6px; }\n");
    sheet.close();
    WidgetsTest::diagnostics().clear();
    NQUStyleCore::instance()->init({sheets.path()}, {}, WidgetsTest::diagnosticStream(), NQUStyle::featAll);
    NQUImageButtonEx button;
    button.setProperty("nqss-override", QStringLiteral("TestImageButton"));
    button.ensurePolished();
    WidgetsTest::diagnosticStream()->flush();
    EXPECT_TRUE(WidgetsTest::diagnostics().isEmpty()) << WidgetsTest::diagnostics().toStdString();
    EXPECT_EQ(button.spacing(), 6);
    ASSERT_FALSE(button.imageSlots()[NQUStyle::normal].image.isNull()) << button.styleSheet().toStdString();
    EXPECT_EQ(button.imageSize(), QSize(16, 16));
    EXPECT_EQ(button.imageSlots()[NQUStyle::normal].image.size(), QSize(16, 16) * button.devicePixelRatioF());
    EXPECT_TRUE(button.imagesDescription()[0].first.endsWith("chevron-up.svg"));
}

}  // namespace
