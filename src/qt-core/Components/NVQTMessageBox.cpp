/*
 * Shows a message with optional headline, check box and up to two standard buttons, and reports
 * the answer as a set of bits. The constructor builds the widgets with placeholder texts, then
 * fills them in and hides those whose text is empty. Both ways of closing add the check box state
 * to the result before ending the dialog. The variants with preference keys first look for a
 * stored answer, reveal the check box only when they must ask, and store what the result bits say.
 */
#include "qt-core/Components/NVQTMessageBox.h"

#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTMessageBoxDescription.h"
#include "qt-core/Components/NVQTMessageBoxHeadline.h"
#include "qt-core/Components/NVQTPreferenceBase.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/StyleCore.h"
#include "style/widgets/CheckBox.h"
#include "style/widgets/PushButton.h"
#include "style/widgets/ScrollBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

NPL_DBG_MODULE("NVQTMessageBox");

namespace {

// A new policy has the height-for-width flag cleared, so it is carried over from the old one; a
// word-wrapped label would otherwise lose the height its width calls for.
void setPolicies(QWidget* widget, QSizePolicy::Policy horizontal, QSizePolicy::Policy vertical) {
    QSizePolicy policy(horizontal, vertical);
    policy.setHeightForWidth(widget->sizePolicy().hasHeightForWidth());
    widget->setSizePolicy(policy);
}

}  // namespace

// The box's widgets, named for the style sheets.
struct NVQTMessageBox::Form {
    // These pointers do not own anything: the widgets and layouts are deleted through their Qt
    // parents, so destroying the form leaves them alone.
    QHBoxLayout* horizontalLayout = nullptr;
    QWidget* logoLayout = nullptr;
    QVBoxLayout* verticalLayout_2 = nullptr;
    QLabel* logoLabel = nullptr;
    QWidget* messageLayout = nullptr;
    QVBoxLayout* verticalLayout_3 = nullptr;
    NVQTMessageBoxHeadline* headlineLabel = nullptr;
    QScrollArea* scrollArea = nullptr;
    QWidget* scrollAreaWidgetContents = nullptr;
    QVBoxLayout* verticalLayout = nullptr;
    NVQTMessageBoxDescription* descriptionLabel = nullptr;
    NQUCheckBox* checkBox = nullptr;
    QWidget* buttonLayout = nullptr;
    QHBoxLayout* horizontalLayout_2 = nullptr;
    NQUPushButton* cancelButton = nullptr;
    NQUPushButton* acceptButton = nullptr;

    // Lays out the logo on the left and a column on the right holding headline, scrolling
    // description, check box and button row. The texts set here are placeholders, and the
    // constructor overwrites them before the box can be shown.
    void setupUi(QDialog* dialog) {
        if (dialog->objectName().isEmpty()) dialog->setObjectName(QStringLiteral("NVQTMessageBox"));
        dialog->resize(475, 232);
        dialog->setMinimumSize(300, 0);
        dialog->setMaximumSize(500, 1500);
        horizontalLayout = new QHBoxLayout(dialog);
        horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

        logoLayout = new QWidget(dialog);
        logoLayout->setObjectName(QStringLiteral("logoLayout"));
        setPolicies(logoLayout, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding);
        verticalLayout_2 = new QVBoxLayout(logoLayout);
        verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
        verticalLayout_2->setContentsMargins(0, 0, 0, 0);
        logoLabel = new QLabel(logoLayout);
        logoLabel->setObjectName(QStringLiteral("logoLabel"));
        setPolicies(logoLabel, QSizePolicy::Fixed, QSizePolicy::Fixed);
        logoLabel->setMinimumSize(72, 72);
        logoLabel->setAccessibleName(QString());
        logoLabel->setText(QStringLiteral("logo"));
        logoLabel->setAlignment(Qt::AlignCenter);
        verticalLayout_2->addWidget(logoLabel);
        // Takes up the spare height below the logo and so keeps it at the top beside a long
        // message.
        verticalLayout_2->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));
        horizontalLayout->addWidget(logoLayout);

        messageLayout = new QWidget(dialog);
        messageLayout->setObjectName(QStringLiteral("messageLayout"));
        setPolicies(messageLayout, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        verticalLayout_3 = new QVBoxLayout(messageLayout);
        verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
        verticalLayout_3->setContentsMargins(0, 0, 0, 0);
        headlineLabel = new NVQTMessageBoxHeadline(messageLayout);
        headlineLabel->setObjectName(QStringLiteral("headlineLabel"));
        setPolicies(headlineLabel, QSizePolicy::Preferred, QSizePolicy::Preferred);
        headlineLabel->setAccessibleName(QString());
        headlineLabel->setText(QStringLiteral("Headline"));
        verticalLayout_3->addWidget(headlineLabel);

        scrollArea = new QScrollArea(messageLayout);
        scrollArea->setObjectName(QStringLiteral("scrollArea"));
        scrollArea->setFrameShape(QFrame::NoFrame);
        scrollArea->setFrameShadow(QFrame::Plain);
        scrollArea->setLineWidth(0);
        scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The contents follow the width of the viewport. With the horizontal bar off, the
        // description therefore wraps and only grows downwards.
        scrollArea->setWidgetResizable(true);
        // Has no parent at first; setWidget below hands it to the scroll area. Its layout is
        // filled before that call, as QScrollArea requires for the contents to show.
        scrollAreaWidgetContents = new QWidget();
        scrollAreaWidgetContents->setObjectName(QStringLiteral("scrollAreaWidgetContents"));
        verticalLayout = new QVBoxLayout(scrollAreaWidgetContents);
        verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        descriptionLabel = new NVQTMessageBoxDescription(scrollAreaWidgetContents);
        descriptionLabel->setObjectName(QStringLiteral("descriptionLabel"));
        descriptionLabel->setAccessibleName(QString());
        descriptionLabel->setText(QStringLiteral("Description"));
        descriptionLabel->setWordWrap(true);
        verticalLayout->addWidget(descriptionLabel);
        scrollArea->setWidget(scrollAreaWidgetContents);
        verticalLayout_3->addWidget(scrollArea);
        verticalLayout_3->addItem(new QSpacerItem(20, 15, QSizePolicy::Minimum, QSizePolicy::MinimumExpanding));

        checkBox = new NQUCheckBox(messageLayout);
        checkBox->setObjectName(QStringLiteral("checkBox"));
        setPolicies(checkBox, QSizePolicy::Preferred, QSizePolicy::MinimumExpanding);
        checkBox->setAccessibleName(QString());
        checkBox->setText(QStringLiteral("CheckBox"));
        verticalLayout_3->addWidget(checkBox);

        buttonLayout = new QWidget(messageLayout);
        buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
        setPolicies(buttonLayout, QSizePolicy::Preferred, QSizePolicy::Minimum);
        horizontalLayout_2 = new QHBoxLayout(buttonLayout);
        horizontalLayout_2->setObjectName(QStringLiteral("horizontalLayout_2"));
        horizontalLayout_2->setContentsMargins(0, 12, 0, 0);
        // The row is stretch at 0, cancel at 1 and accept at 2. addCustomButton inserts by these
        // positions, so a change of order here must be matched there.
        horizontalLayout_2->addItem(new QSpacerItem(0, 20, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));
        cancelButton = new NQUPushButton(buttonLayout);
        cancelButton->setObjectName(QStringLiteral("cancelButton"));
        cancelButton->setMinimumWidth(80);
        cancelButton->setAccessibleName(QString());
        horizontalLayout_2->addWidget(cancelButton);
        acceptButton = new NQUPushButton(buttonLayout);
        acceptButton->setObjectName(QStringLiteral("acceptButton"));
        acceptButton->setMinimumWidth(80);
        acceptButton->setAccessibleName(QString());
        horizontalLayout_2->addWidget(acceptButton);
        verticalLayout_3->addWidget(buttonLayout);
        horizontalLayout->addWidget(messageLayout);

        dialog->setWindowTitle(QString());
        cancelButton->setText(QCoreApplication::translate("NVQTMessageBox", "Cancel"));
        acceptButton->setText(QCoreApplication::translate("NVQTMessageBox", "Yes"));
        acceptButton->setDefault(true);
        // Comes last because it looks up the child widgets by their object names.
        QMetaObject::connectSlotsByName(dialog);
    }
};

NVQTMessageBox::NVQTMessageBox(QWidget* parent, const QString& headline, const QString& description,
                               const QString& checkBoxText, const QString& acceptTitle, const QString& rejectTitle,
                               bool rejectIsDefault, const QString& logo, int maxDescriptionHeight)
    : QDialog(parent), mForm(std::make_unique<Form>()) {
    mForm->setupUi(this);
    // Zero or a negative value sets no limit; with a limit, longer text scrolls.
    if (maxDescriptionHeight > 0) mForm->scrollArea->setMaximumHeight(maxDescriptionHeight);
    // Replaces all flags. CustomizeWindowHint switches off the default title-bar hints, so only
    // the ones named here apply.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint |
                   Qt::CustomizeWindowHint);
    setupImage(logo);

    // Disables as well as hides, so that an absent part can take neither focus nor input.
    const auto present = [](QWidget* widget, bool shown) {
        widget->setEnabled(shown);
        widget->setVisible(shown);
    };
    mForm->headlineLabel->setText(headline);
    present(mForm->headlineLabel, !headline.isEmpty());
    mForm->descriptionLabel->setText(description);
    present(mForm->descriptionLabel, !description.isEmpty());
    // A click on a link opens the browser directly instead of emitting linkActivated.
    mForm->descriptionLabel->setOpenExternalLinks(true);
    mForm->checkBox->setText(checkBoxText);
    present(mForm->checkBox, !checkBoxText.isEmpty());

    setupButtons(acceptTitle, rejectTitle, rejectIsDefault);
    setupScrollbar();
    // The size depends on the texts and on which parts are hidden, so it is worked out after all
    // of them are settled.
    adjustSize();
}

NVQTMessageBox::~NVQTMessageBox() = default;

int NVQTMessageBox::RunModalMessageBox(QWidget* parent, const QString& headline, const QString& description,
                                       const QString& checkBoxText, const QString& acceptTitle,
                                       const QString& rejectTitle, bool rejectIsDefault, const QString& logo,
                                       int maxDescriptionHeight) {
    // The box lives on the stack for this one call, so the tick state reaches the caller only
    // through the returned bits.
    NVQTMessageBox box(parent, headline, description, checkBoxText, acceptTitle, rejectTitle, rejectIsDefault, logo,
                       maxDescriptionHeight);
    return box.runModal();
}

// exec() returns the value that accept() or reject() passes to done().
int NVQTMessageBox::runModal() {
    setWindowModality(Qt::ApplicationModal);
    return exec();
}

// Must run before the dialog is shown. It enables the check box as well, because the constructor
// disabled it if its text was empty.
void NVQTMessageBox::showCheckBox(const QString& text) {
    mForm->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mForm->checkBox->setText(text);
    mForm->checkBox->setVisible(true);
    mForm->checkBox->setEnabled(true);
}

// A stored true returns Accepted without showing anything. After asking, only an accepting answer
// is stored: accepted with the tick stores true, accepted without it stores false, and a rejection
// stores nothing even when ticked, so the question comes back next time.
int NVQTMessageBox::runModalForDontAskAgainKey(const std::string& key) {
    if (key.empty()) {
        dbgCheckAssertion(0, "runModalForDontAskAgainKey", "qt-core/Components/NVQTMessageBox", 139);
        return 0;
    }
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences && preferences->GetBool(key, false)) return Accepted;
    showCheckBox(QCoreApplication::translate("NVQTMessageBox", "Don't ask me again"));
    const int result = runModal();
    if ((result & Accepted) && preferences) preferences->SetBool(key, (result & CheckBoxTicked) != 0);
    return result;
}

// The non-blocking form of runModalForDontAskAgainKey, with the same storing rule. The box must
// have been created with new, since it deletes itself on both paths. With an empty key or a stored
// answer the callback runs before this function returns, with 0 or Accepted; otherwise it runs
// when the dialog finishes.
void NVQTMessageBox::openForDontAskAgainKey(const std::string& key, std::function<void(int result)> done) {
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    const bool answered = key.empty() || (preferences && preferences->GetBool(key, false));
    if (answered) {
        if (key.empty()) dbgCheckAssertion(0, "openForDontAskAgainKey", __FILE__, __LINE__);
        deleteLater();
        if (done) done(key.empty() ? 0 : int(Accepted));
        return;
    }
    showCheckBox(QCoreApplication::translate("NVQTMessageBox", "Don't ask me again"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Listens to finished, since QDialog emits accepted only when the result equals Accepted
    // exactly, which an added tick bit prevents. The key and the callback are held by value
    // because this function has returned by the time the answer comes.
    QObject::connect(this, &QDialog::finished, this, [key, done = std::move(done)](int result) {
        NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
        if ((result & Accepted) && preferences) preferences->SetBool(key, (result & CheckBoxTicked) != 0);
        if (done) done(result);
    });
    open();
}

// Unlike the "don't ask" variant, a rejection can be remembered too. Ticked and rejected stores
// selection false and remember true, so the next call returns 0 without a dialog. Unticked leaves
// the stored selection alone and sets remember to false. An answer taken from the preferences
// never carries the tick bit.
int NVQTMessageBox::runModalForRememberSelectionKey(const std::string& rememberKey, const std::string& selectionKey) {
    if (rememberKey.empty() || selectionKey.empty()) {
        dbgCheckAssertion(0, "runModalForRememberSelectionKey", "qt-core/Components/NVQTMessageBox", 170);
        return 0;
    }
    NVQTPreferenceBase* preferences = NVQTPreferenceBase::GetInstance();
    if (preferences && preferences->GetBool(rememberKey, false))
        return preferences->GetBool(selectionKey, false) ? Accepted : 0;
    showCheckBox(QCoreApplication::translate("NVQTMessageBox", "Remember my selection"));
    const int result = runModal();
    if (preferences) {
        // The selection is written before the flag that makes later calls rely on it.
        if (result & CheckBoxTicked) preferences->SetBool(selectionKey, (result & Accepted) != 0);
        preferences->SetBool(rememberKey, (result & CheckBoxTicked) != 0);
    }
    return result;
}

void NVQTMessageBox::addCustomButton(const QString& title, std::function<void()> callback, int) {
    // Turns stretch, cancel, accept into stretch, cancel, gap, new button, accept. A second call
    // inserts at the same places, so the later button stands to the left of the earlier one.
    mForm->horizontalLayout_2->insertItem(2, new QSpacerItem(0, 15, QSizePolicy::Fixed, QSizePolicy::Fixed));
    auto* button = new NQUPushButton(mForm->buttonLayout);
    button->setText(title);
    button->setMaximumWidth(150);
    mForm->horizontalLayout_2->insertWidget(3, button);
    // The callback moves into the connection and lives as long as the button. A click runs it at
    // once and does not close the box; a callback that should end the dialog has to do so itself.
    const QMetaObject::Connection connection = QObject::connect(
        button, &QPushButton::clicked, button, [callback = std::move(callback)] {
            if (callback) callback();
        },
        Qt::DirectConnection);
    if (!connection) NVQTSafeConnect::LogQString(QStringLiteral("SafeConnection failed"));
}

void NVQTMessageBox::setMessageBodyTextFormat(Qt::TextFormat format) { mForm->descriptionLabel->setTextFormat(format); }

// Qt hides a visible window when its flags change, so call this before the box is shown.
void NVQTMessageBox::disableWindowStaysOnTop() { setWindowFlags(windowFlags() & ~Qt::WindowStaysOnTopHint); }

void NVQTMessageBox::considerCheckBoxStateInMessageBoxResult(int& result) const {
    // isVisibleTo asks whether the check box is hidden within the dialog, whatever the state of
    // the dialog itself. A check box that was never offered therefore adds no bit.
    if (mForm->checkBox->isVisibleTo(this) && mForm->checkBox->isChecked())
        result |= CheckBoxTicked;
}

// The result may hold more than Accepted, so callers test it with & and not with ==.
void NVQTMessageBox::accept() {
    int result = Accepted;
    considerCheckBoxStateInMessageBoxResult(result);
    setResult(result);
    done(result);
}

// QDialog also comes here for the Escape key. A ticked check box makes the result non-zero even
// though the answer is a rejection.
void NVQTMessageBox::reject() {
    int result = 0;
    considerCheckBoxStateInMessageBoxResult(result);
    setResult(result);
    done(result);
}

void NVQTMessageBox::setupImage(const QString& logo) {
    // Removes the placeholder text, which would otherwise be drawn over the image from the style
    // sheet.
    mForm->logoLabel->setText(QString());
    const QString uri = NQUStyleCore::instance()->resolveImageURI(this, logo, QString(), NQUStyleCore::imgAuto).uri;
    mForm->logoLabel->setStyleSheet(
        QStringLiteral("QLabel { background-color: transparent; image: url(\"%1\") }").arg(uri));
}

// An empty title removes its button, so a box with one button passes one title. Call it once per
// box: a second run would connect the clicks again.
void NVQTMessageBox::setupButtons(const QString& acceptTitle, const QString& rejectTitle, bool rejectIsDefault) {
    mForm->acceptButton->setText(acceptTitle);
    mForm->acceptButton->setVisible(!acceptTitle.isEmpty());
    mForm->acceptButton->setEnabled(!acceptTitle.isEmpty());
    mForm->cancelButton->setText(rejectTitle);
    mForm->cancelButton->setVisible(!rejectTitle.isEmpty());
    mForm->cancelButton->setEnabled(!rejectTitle.isEmpty());
    // setupUi made accept the default. With a visible cancel button and rejectIsDefault true the
    // default moves to cancel; without a cancel button the request is ignored and accept keeps it.
    if (mForm->cancelButton->isEnabled()) mForm->cancelButton->setDefault(rejectIsDefault);
    NVQTSafeConnect::SafeConnect(mForm->acceptButton, &QPushButton::clicked, this, &NVQTMessageBox::accept);
    NVQTSafeConnect::SafeConnect(mForm->cancelButton, &QPushButton::clicked, this, &NVQTMessageBox::reject);
}

void NVQTMessageBox::setupScrollbar() {
    auto* bar = new NQUScrollBar(Qt::Vertical, mForm->scrollArea, NQUStyle::scrollBarsAlways);
    bar->setObjectName(QStringLiteral("NVQTMessageBox_VerticalScrollBar"));
    // The scroll area takes ownership of the new bar and deletes the one it had.
    mForm->scrollArea->setVerticalScrollBar(bar);
}
