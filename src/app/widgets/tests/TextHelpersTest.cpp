// Text, translation and link helpers, the mute tooltip and the input dialog. HTML and URLs
// are read back with Python's html.parser and urllib.
#include "app/widgets/NVTSInputDialog.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSMarkdownTextHelper.h"
#include "app/widgets/NVTSToolTips.h"
#include "app/widgets/NVTSTranslationManager.h"
#include "app/widgets/tests/AppWidgetsTestEnvironment.h"
#include "qt-core/Components/NVQTLinkRedirector.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class TextHelpers : public ::testing::Test {
protected:
    void SetUp() override { AppWidgetsTest::start(); }
};

// Runs the script with the input on its standard input, so the text needs no quoting. The output
// is trimmed, which is why the expected strings lack a final newline. If python3 cannot be started
// the result is empty and the comparison fails.
QString python(const char* script, const QString& input)
{
    QProcess process;
    process.start(QStringLiteral("python3"), {QStringLiteral("-c"), QString::fromLatin1(script)});
    process.write(input.toUtf8());
    // The scripts read to the end of their input, so they would wait forever if the channel stayed
    // open.
    process.closeWriteChannel();
    process.waitForFinished(60000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// One line per parser event: start/end tags with attributes, and text.
const char* kHtmlEvents = R"(
import sys
from html.parser import HTMLParser
class P(HTMLParser):
    def handle_starttag(self, tag, attrs): print('start', tag, ';'.join('%s=%s' % a for a in attrs))
    def handle_endtag(self, tag): print('end', tag)
    def handle_data(self, data): print('text', data)
P(convert_charrefs=True).feed(sys.stdin.read())
)";

// Prints the query decoded. keep_blank_values makes an empty language show up as an entry of its
// own, so {} proves that the parameter is absent and not just blank.
const char* kUrlParts = R"(
import sys, urllib.parse
u = urllib.parse.urlsplit(sys.stdin.read().strip())
print(u.scheme, u.netloc, u.path, urllib.parse.parse_qs(u.query, keep_blank_values=True))
)";

TEST_F(TextHelpers, HtmlListAndLink)
{
    const QString list = NVTSMarkdownTextHelper::getList({"a", "b"}, 12, true);
    // The last argument adds a line break inside the final item, not after each one.
    EXPECT_EQ(list, "<ul style=\"margin-left: 12px; \"><li>a</li><li>b<br/></li></ul>");
    // The parser reports a self-closing br as a start and an end. The blank after a tag name comes
    // from print, which puts it before an empty attribute list.
    EXPECT_EQ(python(kHtmlEvents, list), "start ul style=margin-left: 12px; \nstart li \ntext a\nend li\nstart li \n"
                                         "text b\nstart br \nend br\nend li\nend ul");
    // With no items there is nowhere to put the break, so the list stays empty.
    EXPECT_EQ(NVTSMarkdownTextHelper::getList({}, 4, true), "<ul style=\"margin-left: 4px; \"></ul>");

    // Plain text stays text.
    const QString escaped = NVTSMarkdownTextHelper::getList({"<b>&"}, 0, false);
    // The parser turns character references back into text. Had the item not been escaped, a start
    // event for b would appear here.
    EXPECT_EQ(python(kHtmlEvents, escaped), "start ul style=margin-left: 0px; \nstart li \ntext <b>&\nend li\nend ul");

    // The address holds an ampersand and quotes, which have to be escaped in the attribute and
    // come back unchanged when it is read.
    const QString link = NVTSMarkdownTextHelper::getHyperLinkSourceText("https://x.test/?a=1&b=\"2\"", "Read <more>");
    EXPECT_EQ(python(kHtmlEvents, link),
              "start a href=https://x.test/?a=1&b=\"2\";style=color: #0088ff\ntext Read <more>\nend a");
}

TEST_F(TextHelpers, RedirectorLinks)
{
    // An empty key gives an empty string and not a link without a target.
    EXPECT_TRUE(NVTSLinkRedirector::URLStringForRedirectorLink(QString()).isEmpty());
    const QString withLanguage = NVTSLinkRedirector::URLStringForRedirectorLink("setup-guide", "links.example", "de");
    EXPECT_TRUE(withLanguage.endsWith("/l/setup-guide?language=de")) << withLanguage.toStdString();
    EXPECT_EQ(python(kUrlParts, withLanguage), "https links.example /l/setup-guide {'language': ['de']}");
    // An empty language leaves the whole query out.
    const QString without = NVTSLinkRedirector::URLStringForRedirectorLink("setup-guide", "links.example", "");
    EXPECT_EQ(python(kUrlParts, without), "https links.example /l/setup-guide {}");
    // A language with reserved characters stays one query value.
    const QString odd = NVTSLinkRedirector::URLStringForRedirectorLink("k", "links.example", "a&b=c");
    // Unencoded, this would split into a language of a and a second parameter b.
    EXPECT_EQ(python(kUrlParts, odd), "https links.example /l/k {'language': ['a&b=c']}");
    // The program's own form uses the link-service host.
    EXPECT_TRUE(NVTSLinkRedirector::URLStringForRedirectorLink("k").startsWith(
        "https://" + NVQTLinkRedirector::LinkServiceHost() + "/l/k"));
}

TEST_F(TextHelpers, Languages)
{
    const std::pair<const char*, const char*> cases[] = {
        {"pt-BR", "pt"}, {"zh-TW", "zh_CN"}, {"zh-Hans-CN", "zh_CN"}, {"de", "de"}, {"en-US", "en"}, {"", ""}};
    // The language part of the tag is what counts and the region is dropped. Chinese is the
    // exception: each of its tags here, zh-TW included, gives zh_CN. An empty tag stays empty.
    for (const auto& [tag, code] : cases)
        EXPECT_EQ(NVTSTranslationManager::LanguageCodeForPreferredLanguage(tag), code) << tag;
    // The test runs with LANGUAGE=pt_BR.
    EXPECT_EQ(NVTSTranslationManager::PreferredLanguageCode(), "pt");
    // Nothing is expected of the result; the call just has to return.
    NVTSTranslationManager::LoadLocalizations();
}

TEST_F(TextHelpers, MuteToolTip)
{
    QPushButton button;
    NVTSToolTips::setMuteToolTipOnButton(&button, true);
    // The text names what a click will do, not the present state, so a muted button offers to
    // unmute.
    EXPECT_EQ(button.toolTip(), "Click to unmute");
    NVTSToolTips::setMuteToolTipOnButton(&button, false);
    EXPECT_EQ(button.toolTip(), "Click to mute");
}

// Acts on the modal dialog once it runs.
void whenModal(std::function<void(NVTSInputDialog*)> act)
{
    // Has to be set up before the dialog is opened, because that call blocks until the dialog
    // closes. The timer then fires in the dialog's own event loop. act is captured by copy, as the
    // parameter is gone by that time.
    QTimer::singleShot(0, [act] {
        auto* dialog = qobject_cast<NVTSInputDialog*>(QApplication::activeModalWidget());
        EXPECT_TRUE(dialog && dialog->isModal());
        ASSERT_NE(dialog, nullptr);
        act(dialog);
    });
}

TEST_F(TextHelpers, InputDialog)
{
    // A QPointer turns null when its object is destroyed, so it can show after the call whether
    // the dialog still exists.
    QPointer<NVTSInputDialog> seen;
    bool ok = true;
    whenModal([&](NVTSInputDialog* dialog) {
        seen = dialog;
        auto* box = dialog->findChild<QDialogButtonBox*>();
        EXPECT_EQ(box->button(QDialogButtonBox::Ok)->property("nqss-override").toString(), "NQUPushButton");
        EXPECT_TRUE(box->button(QDialogButtonBox::Ok)->property("nqss-var-isDefault").toBool());
        EXPECT_EQ(dialog->findChild<QLineEdit*>()->property("nqss-override").toString(), "NVTSLineEdit");
        dialog->findChild<QLineEdit*>()->setText("Backup 2");
        dialog->accept();
    });
    EXPECT_EQ(NVTSInputDialog::getText(nullptr, "Save", "Name", QLineEdit::Normal, "Backup", &ok), "Backup 2");
    EXPECT_TRUE(ok);
    EXPECT_TRUE(seen.isNull());  // deleted when the call returned

    whenModal([](NVTSInputDialog* dialog) { dialog->reject(); });
    // A cancelled text prompt returns an empty string and not the initial "Backup", so callers
    // need ok to tell a cancel from an empty entry. getItem() differs, as shown below.
    EXPECT_EQ(NVTSInputDialog::getText(nullptr, "Save", "Name", QLineEdit::Normal, "Backup", &ok), "");
    EXPECT_FALSE(ok);

    // Items: cancel gives the initial item; an editable box gives what was typed.
    whenModal([](NVTSInputDialog* dialog) { dialog->reject(); });
    // Index 1 is the initial item, hence "two" although the dialog was cancelled.
    EXPECT_EQ(NVTSInputDialog::getItem(nullptr, "Import", "Pick", {"one", "two"}, 1, false, &ok), "two");
    EXPECT_FALSE(ok);
    whenModal([](NVTSInputDialog* dialog) {
        auto* box = dialog->findChild<QComboBox*>();
        EXPECT_EQ(box->property("nqss-override").toString(), "NVTSComboBox");
        // Works because this box was opened as editable; the typed text need not be one of the
        // items.
        box->setEditText("three");
        dialog->accept();
    });
    EXPECT_EQ(NVTSInputDialog::getItem(nullptr, "Import", "Pick", {"one", "two"}, 0, true, &ok), "three");
    EXPECT_TRUE(ok);
    whenModal([](NVTSInputDialog* dialog) { dialog->reject(); });
    // Index 5 is past the single item, so there is no initial item to return and the result is
    // empty.
    EXPECT_EQ(NVTSInputDialog::getItem(nullptr, "Import", "Pick", {"one"}, 5, false, &ok), "");
}

}  // namespace
