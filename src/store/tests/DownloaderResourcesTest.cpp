// The resource bundle "downloader": its files, registration and compression, the global
// variables, every sheet through the style engine and Qt's own parser, and the image each
// state of the buttons selects.
#include "store/DownloaderResources.h"
#include "store/NVBZDownloadAbortButton.h"
#include "store/NVBZDownloadButton.h"
#include "store/NVBZDownloadCheckButton.h"
#include "store/NVBZDownloadClearButton.h"
#include "store/NVBZDownloadFileTypeIconLabel.h"
#include "store/NVBZDownloadFinishedLabel.h"
#include "store/NVBZDownloadHeadlineLabel.h"
#include "store/NVBZDownloadInfoButton.h"
#include "store/NVBZDownloadPopup.h"
#include "store/NVBZDownloadProgressBar.h"
#include "store/NVBZDownloadProgressLabel.h"
#include "store/NVBZDownloadScrollArea.h"
#include "store/NVBZDownloadScrollBar.h"
#include "store/NVBZDownloadSeparatorLine.h"
#include "store/NVBZDownloadTitleLabel.h"
#include "store/NVBZDownloadWarningButton.h"
#include "store/NVBZDownloadWarningLabel.h"
#include "store/tests/DownloadWidgetsTestSupport.h"
#include "style/StyleCore.h"

#include <QDir>
#include <QFile>
#include <QResource>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <functional>
#include <gtest/gtest.h>

using namespace DownloadTest;

namespace {

// The complete content expected of the sheet folder, in free order since the test sorts it. A
// sheet added to the bundle needs an entry here, and one for its widget in samples().
const QStringList kSheets{
    "global.qss.def",
    "NVBZDownloadButton.qss", "NVBZDownloadImageButton.qss.i",
    "NVBZDownloadAbortButton.qss", "NVBZDownloadInfoButton.qss", "NVBZDownloadWarningButton.qss",
    "NVBZDownloadCheckButton.qss", "NVBZDownloadCircularButtonBase.qss.i",
    "NVBZDownloadClearButton.qss", "NVBZDownloadFileTypeIconLabel.qss",
    "NVBZDownloadFinishedLabel.qss", "NVBZDownloadHeadlineLabel.qss", "NVBZDownloadProgressLabel.qss",
    "NVBZDownloadTitleLabel.qss", "NVBZDownloadWarningLabel.qss",
    "NVBZDownloadSeparatorLine.qss", "NVBZDownloadProgressBar.qss",
    "NVBZDownloadScrollArea.qss", "NVBZDownloadScrollBar.qss", "NVBZDownloadPopup.qss",
};

// Each drawing's base name with the side of its square view box.
const QList<std::pair<QString, int>> kImages{
    {"dm-download-arrow-circle", 24}, {"dm-download-arrow", 24}, {"dm-download-warning-circle2", 24},
    {"dm-download-warning2", 24}, {"dm-download-warning-circle", 24}, {"dm-download-warning", 24},
    {"dm-download-abort", 18}, {"dm-download-failed", 18}, {"dm-download-info", 18}, {"dm-download-finished", 18},
    {"dm-category-unknown", 24}, {"dm-category-plugin", 24}, {"dm-category-profile", 24},
    {"dm-category-icon-pack", 24}, {"dm-category-sound-effect", 24}, {"dm-category-vst", 24},
    {"dm-category-preset", 24},
};

// Takes a copy, so the constants keep their order. The sort is by code unit, as QDir::Name does
// without IgnoreCase: "global.qss.def" comes after the names starting with a capital N.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QString imageFile(const QString& path)
{
    return QFileInfo(path).fileName();
}

}  // namespace

// Comparing whole folder listings finds a stray file as well as a lacking one, which testing
// single paths for existence would not.
TEST(DownloaderResources, HoldTheNamedFilesAndOnlyTheDefinitionsAreCompressed)
{
    engine();
    EXPECT_EQ(QDir(":/Downloader/qss").entryList(QDir::Files, QDir::Name), sorted(kSheets));
    QStringList images;
    for (const auto& [name, side] : kImages) {
        images << name + ".svg";
        QSvgRenderer renderer(":/Downloader/Images/" + name + ".svg");
        EXPECT_TRUE(renderer.isValid()) << name.toStdString();
        // The view box must start at the origin and be square: "dm-download-abort" with side 18
        // has to give 0, 0, 18, 18.
        EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, side, side)) << name.toStdString();
    }
    EXPECT_EQ(QDir(":/Downloader/Images").entryList(QDir::Files, QDir::Name), sorted(images));

    for (const QString& sheet : kSheets) {
        const QResource resource(":/Downloader/qss/" + sheet);
        // Of the twenty entries only the definitions file is expected to be zlib-compressed; the
        // other nineteen must be stored as they are.
        EXPECT_EQ(resource.compressionAlgorithm(),
                  sheet == "global.qss.def" ? QResource::ZlibCompression : QResource::NoCompression)
            << sheet.toStdString();
    }
    // The category drawings carry their own grey (the icon label shows them untinted).
    for (const auto& [name, side] : kImages) {
        if (!name.startsWith("dm-category-"))
            continue;
        QFile file(":/Downloader/Images/" + name + ".svg");
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().contains("#969696")) << name.toStdString();
    }
}

// The bundle is shared by the whole process, so the test must leave it registered; otherwise tests
// that run later would find no sheets or images.
TEST(DownloaderResources, CleanupRemovesTheBundleAndInitBringsItBack)
{
    engine();
    EXPECT_EQ(qCleanupResources_downloader(), 1);
    EXPECT_FALSE(QFile::exists(":/Downloader/qss/global.qss.def"));
    EXPECT_EQ(qInitResources_downloader(), 1);
    EXPECT_TRUE(QFile::exists(":/Downloader/qss/global.qss.def"));
    // Registering twice in a row must also answer 1 and leave the files reachable.
    EXPECT_EQ(qInitResources_downloader(), 1);
    EXPECT_TRUE(QFile::exists(":/Downloader/Images/dm-download-arrow.svg"));
}

TEST(DownloaderResources, GlobalVariablesHoldTheirDefaults)
{
    NQUStyleCore* core = engine();
    // The accent is asked of the engine, not written as a number, because it depends on the system
    // colours and the theme in force.
    const QColor accent = core->osColor(NQUStyle::colorControlAccent, NQUStyle::colorEffectNone,
                                        core->osInterfaceTheme(NQUStyle::scopeApplication));
    // An invalid QColor still returns an rgba number, so without this stop the three accent
    // entries below could be compared against a meaningless value.
    ASSERT_TRUE(accent.isValid());
    // Names stand here without their common prefix "NVBZ_DOWNLOAD_", which the loops put in front.
    // The same holds for the two tables further down.
    const QList<std::pair<const char*, QColor>> colours{
        {"ACCENT_COLOR", accent},
        {"TEXT_REGULAR_COLOR", QColor("#969696")},
        {"TEXT_DARKER_COLOR", QColor("#777777")},
        {"TEXT_DISABLED_COLOR", QColor("#666666")},
        {"WARNING_COLOR", QColor("#fbdb00")},
        {"WARNING_DARKER_COLOR", QColor("#ccbe28")},
        {"WARNING_DISABLED_COLOR", QColor("#a89d21")},
        {"FINISHED_LABEL_COLOR", QColor("#666666")},
        {"HEADLINE_LABEL_COLOR", QColor("#969696")},
        {"PROGRESS_LABEL_COLOR", QColor("#777777")},
        {"TITLE_LABEL_COLOR", QColor("#969696")},
        {"WARNING_LABEL_COLOR", QColor("#ccbe28")},
        {"ABORT_BUTTON_IMAGE_COLOR", QColor("#969696")},
        {"CHECK_BUTTON_IMAGE_COLOR", QColor("#969696")},
        {"WARNING_BUTTON_IMAGE_COLOR", QColor("#ccbe28")},
        {"INFO_BUTTON_IMAGE_COLOR", QColor("#969696")},
        {"CLEAR_BUTTON_BACKGROUND_COLOR", QColor("#383838")},
        {"CLEAR_BUTTON_BACKGROUND_PRESSED_COLOR", QColor("#323232")},
        {"CLEAR_BUTTON_BACKGROUND_HOVER_COLOR", QColor("#444444")},
        {"CLEAR_BUTTON_BACKGROUND_DISABLED_COLOR", QColor("#323232")},
        {"CLEAR_BUTTON_TEXT_COLOR", QColor("#969696")},
        {"CLEAR_BUTTON_TEXT_PRESSED_COLOR", QColor("#666666")},
        {"CLEAR_BUTTON_TEXT_HOVER_COLOR", QColor("#969696")},
        {"CLEAR_BUTTON_TEXT_DISABLED_COLOR", QColor("#666666")},
        {"BUTTON_IMAGE_COLOR", QColor("#969696")},
        {"BUTTON_IMAGE_WARNING_COLOR", QColor("#969696")},
        {"BUTTON_GROOVE_COLOR", QColor("#202020")},
        {"BUTTON_ACCENT_COLOR", accent},
        {"SEPARATOR_LINE_COLOR", QColor("#323232")},
        {"PROGRESS_BAR_BACKGROUND_COLOR", QColor("#282828")},
        {"PROGRESS_BAR_CHUNK_COLOR", accent},
        {"SCROLL_BAR_HANDLE_COLOR", QColor("#666666")},
        {"POPUP_BACKGROUND_COLOR", QColor("#202020")},
    };
    // The found flag is checked apart from the value, so a variable that is not defined at all can
    // be told from one with a wrong colour.
    for (const auto& [name, colour] : colours) {
        bool found = false;
        const QColor value = core->variableColor(QStringLiteral("NVBZ_DOWNLOAD_") + name, &found);
        EXPECT_TRUE(found) << name;
        // rgba() compares the plain channel values; QColor's own comparison also takes the colour
        // model into account, so equal-looking colours could differ.
        EXPECT_EQ(value.rgba(), colour.rgba()) << name << ": " << value.name(QColor::HexArgb).toStdString();
    }
    // The engine's colours carry no alpha: the transparent background is written as the word.
    bool found = false;
    EXPECT_EQ(core->variableString(QStringLiteral("NVBZ_DOWNLOAD_SCROLL_BAR_BACKGROUND_COLOR"), &found), "transparent");
    EXPECT_TRUE(found);
    // Image variables hold a base name with neither folder nor ".svg", as in kImages. Font sizes
    // carry their unit and are therefore read as text, unlike the weights below.
    const QList<std::pair<const char*, const char*>> texts{
        {"FILE_TYPE_ICON_UNKNOWN", "dm-category-unknown"},
        {"FILE_TYPE_ICON_PLUGIN", "dm-category-plugin"},
        {"FILE_TYPE_ICON_PROFILE", "dm-category-profile"},
        {"FILE_TYPE_ICON_ICONPACK", "dm-category-icon-pack"},
        {"FILE_TYPE_ICON_SOUNDEFFECT", "dm-category-sound-effect"},
        {"FILE_TYPE_ICON_VST", "dm-category-vst"},
        {"FILE_TYPE_ICON_PRESET", "dm-category-preset"},
        {"FINISHED_LABEL_FONT_SIZE", "12px"},
        {"HEADLINE_LABEL_FONT_SIZE", "14px"},
        {"PROGRESS_LABEL_FONT_SIZE", "12px"},
        {"TITLE_LABEL_FONT_SIZE", "12px"},
        {"WARNING_LABEL_FONT_SIZE", "12px"},
        {"ABORT_BUTTON_IMAGE", "dm-download-abort"},
        {"CHECK_BUTTON_IMAGE", "dm-download-finished"},
        {"WARNING_BUTTON_IMAGE", "dm-download-failed"},
        {"INFO_BUTTON_IMAGE", "dm-download-info"},
        {"BUTTON_IMAGE_IDLE", "dm-download-arrow-circle"},
        {"BUTTON_IMAGE_PROGRESS", "dm-download-arrow"},
        {"BUTTON_IMAGE_WARNING_IDLE", "dm-download-warning-circle2"},
        {"BUTTON_IMAGE_WARNING_PROGRESS", "dm-download-warning2"},
    };
    for (const auto& [name, text] : texts) {
        bool found = false;
        // Converted to std::string so that the comparison with the char pointer is by content and
        // a failure prints readable text.
        EXPECT_EQ(core->variableString(QStringLiteral("NVBZ_DOWNLOAD_") + name, &found).toStdString(), text) << name;
        EXPECT_TRUE(found) << name;
    }
    const QList<std::pair<const char*, int>> weights{
        {"FINISHED_LABEL_FONT_WEIGHT", 500}, {"HEADLINE_LABEL_FONT_WEIGHT", 600}, {"PROGRESS_LABEL_FONT_WEIGHT", 500},
        {"TITLE_LABEL_FONT_WEIGHT", 600},    {"WARNING_LABEL_FONT_WEIGHT", 600},
    };
    for (const auto& [name, weight] : weights) {
        bool found = false;
        EXPECT_EQ(core->variableIntegral(QStringLiteral("NVBZ_DOWNLOAD_") + name, &found), weight) << name;
        EXPECT_TRUE(found) << name;
    }
}

namespace {

// The sheet is the class name without ".qss". make builds the widget as a child of the given
// parent, which then owns it until someone deletes it.
struct Sample {
    const char* sheet;
    std::function<QWidget*(QWidget*)> make;
};

// Seventeen widgets, one for each entry of kSheets apart from the global definitions and the two
// ".qss.i" includes, which have no widget class of their own.
QList<Sample> samples()
{
    return {
        {"NVBZDownloadButton", [](QWidget* p) { return new NVBZDownloadButton(p); }},
        {"NVBZDownloadAbortButton", [](QWidget* p) { return new NVBZDownloadAbortButton(p); }},
        {"NVBZDownloadInfoButton", [](QWidget* p) { return new NVBZDownloadInfoButton(p); }},
        {"NVBZDownloadWarningButton", [](QWidget* p) { return new NVBZDownloadWarningButton(p); }},
        {"NVBZDownloadCheckButton", [](QWidget* p) { return new NVBZDownloadCheckButton(p); }},
        {"NVBZDownloadClearButton", [](QWidget* p) {
             // A button without text would give the sheet's text colours nothing to draw.
             auto* b = new NVBZDownloadClearButton(p);
             b->setText("Clear");
             return b;
         }},
        {"NVBZDownloadFileTypeIconLabel", [](QWidget* p) { return new NVBZDownloadFileTypeIconLabel(p); }},
        {"NVBZDownloadFinishedLabel", [](QWidget* p) { return new NVBZDownloadFinishedLabel(p); }},
        {"NVBZDownloadHeadlineLabel", [](QWidget* p) { return new NVBZDownloadHeadlineLabel(p); }},
        {"NVBZDownloadProgressLabel", [](QWidget* p) { return new NVBZDownloadProgressLabel(p); }},
        {"NVBZDownloadTitleLabel", [](QWidget* p) { return new NVBZDownloadTitleLabel(p); }},
        {"NVBZDownloadWarningLabel", [](QWidget* p) { return new NVBZDownloadWarningLabel(p); }},
        {"NVBZDownloadSeparatorLine", [](QWidget* p) { return new NVBZDownloadSeparatorLine(p); }},
        {"NVBZDownloadProgressBar", [](QWidget* p) {
             auto* b = new NVBZDownloadProgressBar(p);
             b->setValue(40);
             return b;
         }},
        {"NVBZDownloadScrollArea", [](QWidget* p) { return new NVBZDownloadScrollArea(p); }},
        {"NVBZDownloadScrollBar", [](QWidget* p) {
             auto* b = new NVBZDownloadScrollBar(p);
             b->setOrientation(Qt::Vertical);
             return b;
         }},
        {"NVBZDownloadPopup", [](QWidget* p) { return new NVBZDownloadPopup(p); }},
    };
}

}  // namespace

// Takes each widget through polishing and painting, then looks at both message channels: the
// engine's diagnostics for errors in its own sheet language, and Qt's warnings for errors in the
// style sheet text the engine produced.
TEST(DownloaderSheets, EverySheetAppliesAndPassesQtsParser)
{
    engine();
    QWidget window;
    for (const Sample& sample : samples()) {
        // Cleared for each sample, so that a message is blamed on the sheet that caused it.
        clearMessages();
        QWidget* widget = sample.make(&window);
        widget->resize(120, 40);
        // A widget that is never shown is not polished by itself; this call triggers it, and the
        // grab after it then runs the paint code without a visible window.
        widget->ensurePolished();
        widget->grab();
        // Fails when a widget class lacks Q_OBJECT, since className() would then give the name of
        // its base class.
        EXPECT_STREQ(widget->metaObject()->className(), sample.sheet);
        // Reading a property that was never set gives an invalid QVariant, which converts to
        // false, so an unstyled widget fails here.
        EXPECT_TRUE(widget->property(".nqss-effective").toBool()) << sample.sheet;
        EXPECT_TRUE(diagnostics().isEmpty()) << sample.sheet << ": " << diagnostics().toStdString();
        // Only parser complaints count; other warnings from Qt do not fail the test.
        for (const QString& warning : qtWarnings())
            EXPECT_FALSE(warning.contains("Could not parse stylesheet"))
                << sample.sheet << ": " << warning.toStdString() << "\n" << widget->styleSheet().toStdString();
        EXPECT_FALSE(widget->styleSheet().trimmed().isEmpty()) << sample.sheet;
        // The window would delete it only at the end of the test; deleting it here keeps earlier
        // samples out of the later rounds.
        delete widget;
    }
}

// Runs all four combinations of progress and warning. Progress picks the drawing without the
// circle, warning picks the warning drawing, and the tint is the same grey in every case.
TEST(DownloaderSheets, DownloadButtonImageFollowsProgressAndWarning)
{
    engine();
    struct Case {
        bool progress;
        bool warning;
        const char* image;
    };
    const Case cases[] = {
        {false, false, "dm-download-arrow-circle.svg"},
        {true, false, "dm-download-arrow.svg"},
        {false, true, "dm-download-warning-circle2.svg"},
        {true, true, "dm-download-warning2.svg"},
    };
    const QColor grey("#969696");
    for (const Case& c : cases) {
        NVBZDownloadButton button;
        // A negative value stands for no progress and selects the circle drawings; 10 is simply a
        // value that counts as progress.
        button.setProgress(c.progress ? 10 : -1);
        button.setWarning(c.warning);
        // Both properties are set before the first polish, so the sheet is evaluated with them in
        // place. A change on an already polished button is not covered here.
        button.ensurePolished();
        const auto& description = button.imagesDescription();
        // An assertion and not an expectation, because first() on an empty list is undefined.
        ASSERT_EQ(description.size(), 1) << c.image;
        EXPECT_EQ(imageFile(description.first().first).toStdString(), c.image);
        const auto& modes = description.first().second;
        EXPECT_EQ(modes.value(NQUStyle::normal).rgb(), grey.rgb()) << c.image;
        // darker(125) divides the brightness by 1.25 and darker(200) halves it: the grey 150
        // (#969696) becomes 120 (#787878) when pressed and 75 (#4b4b4b) when disabled. Hover goes
        // the other way with lighter(125).
        EXPECT_EQ(modes.value(NQUStyle::pressed).rgb(), grey.darker(125).rgb()) << c.image;
        EXPECT_EQ(modes.value(NQUStyle::disabled).rgb(), grey.darker(200).rgb()) << c.image;
        EXPECT_EQ(modes.value(NQUStyle::hover).rgb(), grey.lighter(125).rgb()) << c.image;
    }
}

// The warning button describes a single image mode, which must serve the disabled state too; the
// three other small buttons describe four modes, checked by colour and then by rendered
// brightness.
TEST(DownloaderSheets, WarningButtonHasOnlyItsNormalStateTheOthersDarkenWhenPressed)
{
    engine();
    NVBZDownloadWarningButton warning;
    // Disabled before polishing and grabbing, so what gets drawn below is the disabled state.
    warning.setEnabled(false);
    warning.ensurePolished();
    ASSERT_EQ(warning.imagesDescription().size(), 1);
    EXPECT_EQ(imageFile(warning.imagesDescription().first().first), "dm-download-failed.svg");
    const auto& only = warning.imagesDescription().first().second;
    EXPECT_EQ(only.keys(), QList<NQUStyle::ImageMode>{NQUStyle::normal});
    EXPECT_EQ(only.value(NQUStyle::normal).rgb(), QColor("#ccbe28").rgb());
    // The disabled button still shows the image (the normal one stands in for the others).
    EXPECT_FALSE(warning.imageSlots().value(NQUStyle::disabled).image.isNull());
    // Matches the 18-pixel side of the drawing.
    warning.resize(18, 18);
    const QImage drawn = warning.grab().toImage();
    int painted = 0;
    // Counts visible pixels whose red exceeds blue by more than 40. The tint #ccbe28 has red 204
    // and blue 40, a difference of 164, so it counts; any grey has a difference of 0 and does not.
    // Each true condition adds 1.
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            painted += qAlpha(drawn.pixel(x, y)) > 0 && qRed(drawn.pixel(x, y)) > qBlue(drawn.pixel(x, y)) + 40;
    EXPECT_GT(painted, 40);  // the yellow triangle

    NVBZDownloadAbortButton abort;
    NVBZDownloadInfoButton info;
    NVBZDownloadCheckButton check;
    // The three classes are handled through their common base, and the objects live on the stack,
    // so nothing here is deleted.
    const std::tuple<NQUImageButtonEx*, const char*> buttons[] = {
        {&abort, "dm-download-abort.svg"}, {&info, "dm-download-info.svg"}, {&check, "dm-download-finished.svg"}};
    for (const auto& [button, image] : buttons) {
        button->ensurePolished();
        ASSERT_EQ(button->imagesDescription().size(), 1) << image;
        EXPECT_EQ(imageFile(button->imagesDescription().first().first).toStdString(), image);
        const auto& modes = button->imagesDescription().first().second;
        // The exact number matters: value() on a mode that is not described would quietly return a
        // default colour.
        EXPECT_EQ(modes.size(), 4) << image;
        EXPECT_EQ(modes.value(NQUStyle::pressed).rgb(), QColor("#969696").darker(125).rgb()) << image;
        EXPECT_EQ(modes.value(NQUStyle::hover).rgb(), QColor("#969696").lighter(125).rgb()) << image;
        // Pressed is darker than normal in the rendered image too.
        const QImage normal = button->imageSlots().value(NQUStyle::normal).image;
        const QImage pressed = button->imageSlots().value(NQUStyle::pressed).image;
        ASSERT_FALSE(normal.isNull()) << image;
        ASSERT_FALSE(pressed.isNull()) << image;
        int normalSum = 0, pressedSum = 0;
        for (int y = 0; y < normal.height(); ++y)
            for (int x = 0; x < normal.width(); ++x) {
                // Weighting the grey by alpha keeps transparent pixels out of the sum, whatever
                // colour they store. An opaque white pixel adds 255 * 255 = 65025, so an int holds
                // about 33000 of them, far more than images of this size have.
                normalSum += qGray(normal.pixel(x, y)) * qAlpha(normal.pixel(x, y));
                pressedSum += qGray(pressed.pixel(x, y)) * qAlpha(pressed.pixel(x, y));
            }
        // Both images share one shape, so a darker tint must give the smaller sum; equal sums
        // would mean that the pressed colour never reached the image.
        EXPECT_LT(pressedSum, normalSum) << image;
    }
}

namespace {

// Classes for sheets of a test folder that include the image-button rules.
class IncludeWithoutImage : public NQUImageButtonEx {
    Q_OBJECT
public:
    using NQUImageButtonEx::NQUImageButtonEx;
};

// Q_OBJECT gives the class its own name at run time, and that name must equal the sheet's file
// name in the test below; renaming one means renaming the other.
class IncludeWithoutColour : public NQUImageButtonEx {
    Q_OBJECT
public:
    using NQUImageButtonEx::NQUImageButtonEx;
};

class IncludeWithSize : public NQUImageButtonEx {
    Q_OBJECT
public:
    using NQUImageButtonEx::NQUImageButtonEx;
};

// A short write counts as failure as well. The file is closed when the function returns, so the
// engine can read the whole text afterwards.
bool writeFile(const QString& path, const QByteArray& text)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

}  // namespace

// Each sheet sets its variables before the include line, because the included rules read them. Two
// sheets omit one required variable each, and the third sets both and adds the optional size.
TEST(DownloaderSheets, ImageButtonIncludeNeedsImageAndColourAndTakesASize)
{
    engine();
    // The folder is deleted at the end of the test, so every widget that needs its sheets has to
    // be polished before then.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(writeFile(folder.filePath("IncludeWithoutImage.qss"),
                          "## @image_color = qtColor('#969696')\n## include \"NVBZDownloadImageButton\"\n"));
    ASSERT_TRUE(writeFile(folder.filePath("IncludeWithoutColour.qss"),
                          "## @image = \"dm-download-abort\"\n## include \"NVBZDownloadImageButton\"\n"));
    ASSERT_TRUE(writeFile(folder.filePath("IncludeWithSize.qss"),
                          "## @image = \"dm-download-abort\"\n## @image_color = qtColor('#969696')\n"
                          "## @size = '14px'\n## include \"NVBZDownloadImageButton\"\n"));
    clearMessages();
    // Mounted only after all three files are written. The engine is shared by the whole process,
    // so the sheet names must not match a widget class that other tests use.
    addSheetFolder(folder.path());

    // Factories and not ready objects, so each button is created after the messages have been
    // cleared for its round.
    const std::tuple<std::function<NQUImageButtonEx*()>, const char*> failing[] = {
        {[] { return new IncludeWithoutImage; }, "No image defined"},
        {[] { return new IncludeWithoutColour; }, "No image color defined"},
    };
    for (const auto& [make, message] : failing) {
        clearMessages();
        // The button has no parent, so the smart pointer is its only owner and removes it at the
        // end of the round.
        std::unique_ptr<NQUImageButtonEx> button(make());
        button->ensurePolished();
        EXPECT_TRUE(diagnostics().contains(message)) << message << ": " << diagnostics().toStdString();
        // The message alone is not enough: the rejected include must also leave the button without
        // any image description.
        EXPECT_TRUE(button->imagesDescription().isEmpty()) << message;
    }

    // Drops the errors provoked on purpose above, which would otherwise fail the check for empty
    // diagnostics.
    clearMessages();
    IncludeWithSize sized;
    sized.ensurePolished();
    EXPECT_TRUE(diagnostics().isEmpty()) << diagnostics().toStdString();
    // Equal minimum and maximum fix the button's size: '14px' in the sheet has to arrive as 14 by
    // 14 in both.
    EXPECT_EQ(sized.minimumSize(), QSize(14, 14));
    EXPECT_EQ(sized.maximumSize(), QSize(14, 14));
    EXPECT_EQ(sized.imagesDescription().size(), 1);
}

#include "DownloaderResourcesTest.moc"
