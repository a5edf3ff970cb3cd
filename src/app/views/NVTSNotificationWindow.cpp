/*
 * Lays out the dialog, gives its web view a page with its own navigation rules, and logs how each
 * load starts and ends. A URL reaches the view through load, either directly or from
 * loadNotificationURL, which first resolves the redirector link. The page is installed in the
 * constructor, before anything can be loaded, because the rules live in the page and not in the
 * view.
 */
#include "app/views/NVTSNotificationWindow.h"

#include "app/views/NVTSNotificationWindowWebEnginePage.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "portable-core/log/DebugPrint.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <QWebEngineView>

NPL_DBG_MODULE("NVTSNotificationWindow");

// Holds plain pointers and owns nothing: the widgets are children of the dialog, which deletes
// them.
struct NVTSNotificationWindow::Form {
    QVBoxLayout* verticalLayout = nullptr;
    QWebEngineView* webview = nullptr;
    QVBoxLayout* buttonBoxLayout = nullptr;
    QDialogButtonBox* buttonBox = nullptr;

    void setupUi(QDialog* dialog) {
        if (dialog->objectName().isEmpty()) dialog->setObjectName("NVTSNotificationWindow");
        dialog->resize(719, 649);
        dialog->setWindowTitle(QString());
        verticalLayout = new QVBoxLayout(dialog);
        verticalLayout->setObjectName("verticalLayout");
        verticalLayout->setSpacing(0);
        verticalLayout->setContentsMargins(0, 0, 0, 0);
        webview = new QWebEngineView(dialog);
        webview->setObjectName("webview");
        verticalLayout->addWidget(webview);
        buttonBoxLayout = new QVBoxLayout();
        buttonBoxLayout->setObjectName("buttonBoxLayout");
        const QMargins margins = buttonBoxLayout->contentsMargins();
        // Only the top and right margins are replaced; left and bottom keep what the layout
        // reported.
        buttonBoxLayout->setContentsMargins(margins.left(), 8, 20, margins.bottom());
        buttonBox = new QDialogButtonBox(dialog);
        buttonBox->setObjectName("buttonBox");
        buttonBox->setOrientation(Qt::Horizontal);
        buttonBox->setStandardButtons(QDialogButtonBox::Close);
        buttonBox->setCenterButtons(false);
        buttonBoxLayout->addWidget(buttonBox);
        verticalLayout->addLayout(buttonBoxLayout);
        // The web view takes all spare height, so the button row keeps its own when the dialog
        // grows.
        verticalLayout->setStretch(0, 1);
        QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
        // Close has the reject role, so pressing it arrives here and not at accepted.
        QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    }
};

NVTSNotificationWindow::NVTSNotificationWindow(QWidget* parent) : QDialog(parent), mForm(std::make_unique<Form>()) {
    mForm->setupUi(this);
    // Changing the flags hides a window that is already shown, so this belongs in the constructor,
    // before the first show.
    setWindowFlags((windowFlags() & ~Qt::WindowMinimizeButtonHint) | Qt::CustomizeWindowHint |
                   Qt::WindowStaysOnTopHint);
    styleButtons();
    // The view is the page's parent, so the page is deleted with it and mPage needs no delete.
    mPage = new NVTSNotificationWindowWebEnginePage(mForm->webview);
    mForm->webview->setPage(mPage);
    NVQTSafeConnect::SafeConnect(mForm->webview, &QWebEngineView::loadStarted, this,
                                 &NVTSNotificationWindow::loadStarted);
    NVQTSafeConnect::SafeConnect(mForm->webview, &QWebEngineView::loadFinished, this,
                                 &NVTSNotificationWindow::loadFinished);
}

// Defined here because unique_ptr needs the complete Form to destroy it, and the header only
// declares that type.
NVTSNotificationWindow::~NVTSNotificationWindow() = default;

QWebEngineView* NVTSNotificationWindow::webView() const { return mForm->webview; }

void NVTSNotificationWindow::styleButtons() {
    if (QPushButton* close = mForm->buttonBox->button(QDialogButtonBox::Close)) styleButton(close, close->isDefault());
}

void NVTSNotificationWindow::styleButton(QAbstractButton* button, bool isDefault) {
    if (!button) return;
    button->setProperty("nqss-var-isDefault", isDefault);
    button->setProperty("nqss-override", QStringLiteral("NQUPushButton"));
    // A changed dynamic property does not restyle a widget by itself. Removing and applying the
    // style again makes it read the two properties set above, so they must be set first.
    button->style()->unpolish(button);
    button->style()->polish(button);
}

void NVTSNotificationWindow::loadNotificationURL() {
    load(QUrl(NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro_help_news_notification"))));
}

void NVTSNotificationWindow::load(const QUrl& url) { mForm->webview->load(url); }

void NVTSNotificationWindow::loadStarted() { NPL_INF("loading notification web view started"); }

void NVTSNotificationWindow::loadFinished(bool inSuccess) {
    if (inSuccess) NPL_INF("loading notification web view succeeded");
    else NPL_ERR("failed to load notification web view");
}
