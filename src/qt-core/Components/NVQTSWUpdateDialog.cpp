/*
 * Offers an update and then shows its download in the same window. One flag, mDownloading, selects
 * between the two faces: the text functions read it, and updateControls pushes their results into
 * the widgets, hiding those whose text is empty. The dialog carries out nothing itself; clicks
 * leave as buttonClicked, and the owner answers by calling setDownloading or feeding
 * onDownloadProgress. The release notes run beside this, with the page's loading signal switching
 * between the web view and a notice.
 */
#include "qt-core/Components/NVQTSWUpdateDialog.h"

#include "qt-core/Components/NVQTApplicationInformation.h"
#include "qt-core/Components/NVQTLog.h"
#include "qt-core/Components/NVQTQWebEnginePageWithExternalLinks.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"
#include "style/widgets/PushButton.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPixmap>
#include <QProgressBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

NPL_DBG_MODULE("NVQTSWUpdateDialog");

namespace {
// Starts from the widget's own font, so only the point size changes and family and weight stay.
QFont sized(const QWidget* widget, int points) {
    QFont font = widget->font();
    font.setPointSize(points);
    return font;
}
}  // namespace

NVQTSWUpdateDialog::NVQTSWUpdateDialog(QWidget* parent)
    : QDialog(parent),
      mInstalledVersion(QString::fromStdString(NVQTApplicationInformation::GetApplicationVersionString(false))) {
    // Must come first: the connections below use the buttons that setupForm creates.
    setupForm();
    NVQTSafeConnect::SafeConnect(mInstall, &QAbstractButton::clicked, this, &NVQTSWUpdateDialog::onInstallClicked);
    NVQTSafeConnect::SafeConnect(mClose, &QAbstractButton::clicked, this, &NVQTSWUpdateDialog::onCloseClicked);
    NVQTSafeConnect::SafeConnect(mSkip, &QAbstractButton::clicked, this, &NVQTSWUpdateDialog::onSkipClicked);
    // Escape and the title-bar button reject the dialog without a click on any button; this
    // reports them to the owner as CloseButton too, also during a download, when the close button
    // itself is hidden.
    NVQTSafeConnect::SafeConnect(this, &QDialog::rejected, this, &NVQTSWUpdateDialog::onCloseClicked);
}

NVQTSWUpdateDialog::~NVQTSWUpdateDialog() {
    // The page before its view, while the dialog's widgets still exist.
    delete mWebView->page();
    // Deleting the view here takes it out of the dialog's children, so the base destructor does
    // not delete it again.
    delete mWebView;
}

void NVQTSWUpdateDialog::setupForm() {
    if (objectName().isEmpty()) setObjectName("NVQTSWUpdateDialog");
    // Equal minimum and maximum fix the dialog at 720 by 596, so switching between offer and
    // download never resizes it.
    setMinimumSize(720, 596);
    setMaximumSize(720, 596);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint);

    auto* grid = new QGridLayout(this);
    grid->setObjectName("gridLayout");
    auto* horizontal = new QHBoxLayout;
    horizontal->setObjectName("horizontalLayout");
    grid->addLayout(horizontal, 0, 1);

    auto* left = new QVBoxLayout;
    left->setObjectName("verticalLayout_2");
    left->setSpacing(0);
    left->setContentsMargins(14, 0, 14, 0);
    mLogo = new QLabel(this);
    mLogo->setObjectName("lb_logo");
    mLogo->setFixedSize(72, 72);
    mLogo->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Scales whatever pixmap is set to the label's 72 by 72, so the normal and the double-density
    // image take the same space.
    mLogo->setScaledContents(true);
    mLogo->setAlignment(Qt::AlignCenter);
    left->addWidget(mLogo);
    left->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    horizontal->addLayout(left);

    auto* right = new QVBoxLayout;
    right->setObjectName("verticalLayout_3");
    right->setSpacing(0);
    horizontal->addLayout(right);

    auto* top = new QHBoxLayout;
    top->setObjectName("horizontalLayout_2");
    top->setSpacing(0);
    top->setContentsMargins(0, 0, 6, 0);
    auto* texts = new QVBoxLayout;
    texts->setObjectName("verticalLayout");
    texts->setSpacing(0);
    texts->setContentsMargins(6, 0, 0, 0);
    texts->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    mInfoText = new NVQTSWUpdateTitleLabel(this);
    mInfoText->setObjectName("lb_infoText");
    mInfoText->setFont(sized(mInfoText, 14));
    mInfoText->setMinimumHeight(30);
    mInfoText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(mInfoText);
    mDescText = new NVQTSWUpdateSubtitleLabel(this);
    mDescText->setObjectName("lb_descText");
    mDescText->setFont(sized(mDescText, 12));
    mDescText->setFixedHeight(40);
    mDescText->setWordWrap(true);
    mDescText->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    texts->addWidget(mDescText);
    mProgressBar = new QProgressBar(this);
    mProgressBar->setObjectName("progressBar");
    mProgressBar->setFixedHeight(23);
    // The figures appear in the label below the bar instead.
    mProgressBar->setTextVisible(false);
    texts->addWidget(mProgressBar);
    texts->addItem(new QSpacerItem(0, 6, QSizePolicy::Fixed, QSizePolicy::Fixed));
    mProgressText = new QLabel(this);
    mProgressText->setObjectName("lb_progressText");
    mProgressText->setFont(sized(mProgressText, 10));
    mProgressText->setFixedHeight(12);
    mProgressText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(mProgressText);
    texts->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    texts->addItem(new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    top->addLayout(texts);
    right->addLayout(top);

    auto* container = new QHBoxLayout;
    container->setObjectName("webViewContainer");
    container->setContentsMargins(6, 10, 6, 20);
    mWebView = new QWebEngineView(this);
    mWebView->setObjectName("webView");
    auto* page = new NVQTQWebEnginePageWithExternalLinks(mWebView);
    // The notes come from the update feed's server: they get no reach into local files.
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // A page that cannot load is announced by the dialog, not by the engine's error page.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    // The settings above are in place before the view gets the page, and so before
    // loadReleaseNotes can start a load through it.
    mWebView->setPage(page);
    mWebView->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    container->addWidget(mWebView);
    mNotesUnavailable = new NVQTSWUpdateSubtitleLabel(this);
    mNotesUnavailable->setObjectName("lb_releaseNotesUnavailable");
    mNotesUnavailable->setFont(sized(mNotesUnavailable, 12));
    mNotesUnavailable->setAlignment(Qt::AlignCenter);
    mNotesUnavailable->setWordWrap(true);
    mNotesUnavailable->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    // The notice shares the container with the web view and starts hidden; showReleaseNotes then
    // keeps exactly one of the two visible.
    mNotesUnavailable->hide();
    container->addWidget(mNotesUnavailable);
    NVQTSafeConnect::SafeConnect(page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        // ERR_ABORTED (-3): a load that a newer one replaced, or a link the page refused to follow.
        constexpr int kAborted = -3;
        // A new load brings the view back and removes the notice of an earlier failure. Success
        // needs no branch, because the view is already visible from the start of the load.
        if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus)
            showReleaseNotes(true);
        else if (info.status() == QWebEngineLoadingInfo::LoadFailedStatus && info.errorCode() != kAborted) {
            NPL_INF("release notes not loaded from %s: %s (%d)", qPrintable(info.url().toString()),
                    qPrintable(info.errorString()), info.errorCode());
            showReleaseNotes(false);
        }
    });
    right->addLayout(container);

    auto* buttons = new QHBoxLayout;
    buttons->setObjectName("horizontalLayout_3");
    buttons->setContentsMargins(6, 0, 6, 0);
    auto* skip = new NQUPushButton(this);
    skip->setObjectName("pb_skip");
    // Push buttons in a dialog are auto-default unless told otherwise, and the focused one would
    // then take the Enter key. With this off for skip and close, Enter stays with the install
    // button.
    skip->setAutoDefault(false);
    auto* close = new NQUPushButton(this);
    close->setObjectName("pb_close");
    close->setAutoDefault(false);
    auto* install = new NQUPushButton(this);
    install->setObjectName("pb_install");
    install->setDefault(true);
    buttons->addWidget(skip);
    buttons->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    buttons->addWidget(close);
    buttons->addItem(new QSpacerItem(10, 20, QSizePolicy::Minimum, QSizePolicy::Minimum));
    buttons->addWidget(install);
    right->addLayout(buttons);
    mSkip = skip;
    mClose = close;
    mInstall = install;
}

// Only stores the display form of the version. The description picks it up at the next
// updateControls, that is at the next show or setDownloading call.
void NVQTSWUpdateDialog::setUpdateVersion(const QString& version) {
    mUpdateVersion =
        QString::fromStdString(NVQTApplicationInformation::GetDisplayApplicationVersionString(version.toStdString()));
}

// Each call refreshes the whole dialog and sets the progress back to zero, even when the flag does
// not change.
void NVQTSWUpdateDialog::setDownloading(bool downloading) {
    mDownloading = downloading;
    updateControls();
}

void NVQTSWUpdateDialog::loadReleaseNotes(const QUrl& url) { mWebView->load(url); }

void NVQTSWUpdateDialog::showReleaseNotes(bool loaded) {
    mNotesUnavailable->setText(releaseNotesUnavailableText());
    mWebView->setVisible(loaded);
    mNotesUnavailable->setVisible(!loaded);
}

// Hides QWidget's getter of the same name: called on this class it computes the title from the
// state, while a call through a QWidget pointer returns the title last set.
QString NVQTSWUpdateDialog::windowTitle() const {
    return mDownloading ? tr("Updating %1\u2026").arg(applicationName()) : tr("Software Update");
}

// An empty title tells updateControl to hide the button. During a download only the install button
// remains, relabelled as Cancel.
QString NVQTSWUpdateDialog::buttonTitle(ButtonType button) const {
    switch (button) {
        case SkipButton: return mDownloading ? QString() : tr("Skip This Version");
        case CloseButton: return mDownloading ? QString() : tr("Remind Me Later");
        case InstallButton: return mDownloading ? tr("Cancel") : tr("Install Update");
        default: return {};
    }
}

QString NVQTSWUpdateDialog::descriptionText() const {
    if (mDownloading) return {};
    // The arg overload with several strings replaces all markers in one pass, so a "%2" inside a
    // version string would not be taken for a marker.
    return tr("%1 %2 is now available \u2014 you have %3.\nWould you like to install it now?")
        .arg(applicationName(), mUpdateVersion, mInstalledVersion);
}

QString NVQTSWUpdateDialog::infoText() const {
    return mDownloading ? tr("Downloading update\u2026") : tr("A new version of %1 is available!").arg(applicationName());
}

QString NVQTSWUpdateDialog::logoName() const {
    // Evaluated at every refresh, so the variant follows the dialog's pixel ratio at that time.
    return QString::fromStdString(NVQTRetinaSupport::GetImageStr(this, "", ":/images", "png"));
}

QString NVQTSWUpdateDialog::applicationName() const { return "Tessaro"; }

QString NVQTSWUpdateDialog::releaseNotesUnavailableText() const {
    return tr("The release notes could not be loaded.\nCheck your internet connection, or install the update "
              "without them.");
}

// Brings every state-dependent widget in line with mDownloading. It runs at each show and each
// setDownloading call, and must run after any change to the values that the text functions read.
void NVQTSWUpdateDialog::updateControls() {
    setWindowTitle(windowTitle());
    mLogo->setPixmap(QPixmap(logoName()));
    updateControl(mClose, buttonTitle(CloseButton));
    updateControl(mInstall, buttonTitle(InstallButton));
    updateControl(mSkip, buttonTitle(SkipButton));
    updateControl(mDescText, descriptionText());
    updateControl(mInfoText, infoText());
    mProgressBar->setVisible(mDownloading);
    mProgressText->setVisible(mDownloading);
    // The range matches the percentage that onDownloadProgress computes. Bar and figures restart
    // here, so a second download does not begin with the numbers of the first; a show during a
    // download also clears them until the next progress report.
    mProgressBar->setRange(0, 100);
    mProgressBar->setValue(0);
    mProgressText->clear();
    // Applies the new visibilities and minimum widths to the layout now, so the immediate repaint
    // below does not draw the old arrangement.
    if (layout()) layout()->activate();
    repaint();
}

// Empty text means the control has no place in the current state. Showing it again for non-empty
// text is what brings skip and close back after a download.
void NVQTSWUpdateDialog::updateControl(QWidget* widget, const QString& text) {
    if (text.isEmpty()) {
        widget->hide();
        return;
    }
    widget->show();
    // Buttons and labels have no common setText, so the type is found at run time.
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(text);
        // The style's button width fits short titles only; keep every title readable.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(text) + 24);
    } else if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(text);
    }
}

void NVQTSWUpdateDialog::onDownloadProgress(const QString& /*taskName*/, qlonglong inBytesReceived,
                                            qlonglong inBytesTotal) {
    // A negative total means the size is unknown: no figures can be given, and the bar keeps its
    // last value.
    if (inBytesTotal < 0) {
        mProgressText->clear();
        return;
    }
    // The zero test avoids a division by zero. 5,000,000 of 20,000,000 bytes gives 25; the
    // conversion to int cuts fractions, so 99.9 shows as 99 and 100 appears only once everything
    // has arrived.
    mProgressBar->setValue(inBytesTotal == 0 ? 0 : int(100.0 * double(inBytesReceived) / double(inBytesTotal)));
    mProgressBar->repaint();
    // Megabytes are decimal here, one million bytes with one digit after the point: the same
    // example reads "5.0 MB of 20.0 MB".
    mProgressText->setText(tr("%1 MB of %2 MB")
                               .arg(QString::number(double(inBytesReceived) / 1000000.0, 'f', 1),
                                    QString::number(double(inBytesTotal) / 1000000.0, 'f', 1)));
}

// The same button starts and cancels, so the state at the moment of the click decides which is
// reported. The flag itself is not touched; the dialog changes its face only when setDownloading
// is called.
void NVQTSWUpdateDialog::onInstallClicked() { emit buttonClicked(mDownloading ? CancelButton : InstallButton); }

void NVQTSWUpdateDialog::onCloseClicked() { emit buttonClicked(CloseButton); }

void NVQTSWUpdateDialog::onSkipClicked() { emit buttonClicked(SkipButton); }

void NVQTSWUpdateDialog::showEvent(QShowEvent* event) {
    // Refreshing before the base handler runs lets values set while the dialog was hidden, such as
    // the update version, appear from the first show.
    updateControls();
    QDialog::showEvent(event);
}
