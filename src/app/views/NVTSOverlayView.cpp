/*
 * Keeps an overlay on top of its parent and fills it in when shown. followParent makes the overlay
 * an event filter on the parent, eventFilter reacts to the parent's resizes and new children, and
 * event moves the filter when the overlay changes parents. showEvent runs setupUI and
 * setupConnections, which ask the virtual accessors for widgets and skip those returned as null.
 * Clicks on the link buttons end in openURL.
 */
#include "app/views/NVTSOverlayView.h"

#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "app/widgets/NVTSWidget.h"
#include "app/widgets/NVTSWizardStyling.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QEvent>
#include <QLabel>
#include <QPixmap>
#include <QResizeEvent>
#include <QUrl>

NVTSOverlayView::NVTSOverlayView(bool styled, QWidget* parent) : NVTSMainWindowContentView(parent)
{
    if (styled) {
        setAttribute(Qt::WA_StyledBackground);
        setProperty("nqss-override", QStringLiteral("NVTSOverlayView"));
    } else {
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TranslucentBackground);
    }
    // Events sent while the base constructor runs cannot reach this class's event(), so a parent
    // passed in here is followed by hand.
    if (parent)
        followParent(parent);
}

NVTSOverlayView::~NVTSOverlayView() = default;

void NVTSOverlayView::followParent(QWidget* parent)
{
    // Repeated calls are harmless: Qt moves a filter that is already installed instead of adding
    // it twice.
    parent->installEventFilter(this);
    raise();
}

bool NVTSOverlayView::isWebURL(const QString& text)
{
    // QUrl lowers the scheme, so the written form is checked on the text itself.
    const QString written = text.section(QLatin1Char(':'), 0, 0);
    if (written != QLatin1String("http") && written != QLatin1String("https"))
        return false;
    const QUrl parsed(text, QUrl::StrictMode);
    // The word "http" alone passes the scheme test and fails here, as it has no host.
    return parsed.isValid() && !parsed.isLocalFile() && !parsed.host().isEmpty();
}

void NVTSOverlayView::openURL(const std::string& url)
{
    const QString text = QString::fromStdString(url);
    if (isWebURL(text))
        QDesktopServices::openUrl(QUrl(text, QUrl::StrictMode));
}

void NVTSOverlayView::needHelpAction()
{
    openURL(NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro_help_no_microphone_help")).toStdString());
}

void NVTSOverlayView::visitWebsiteAction()
{
    openURL(NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro-help-no-microphone-website"))
                .toStdString());
}

void NVTSOverlayView::setupUI()
{
    if (NVTSLabel* header = headerLabel())
        NVTSWizardStyling::setupMessageHeaderLabel(header, -1);
    if (NVTSLabel* message = messageLabel())
        NVTSWizardStyling::setupMessageBodyLabel(message, -1);
    if (QLabel* left = leftMicrophoneImageView()) {
        const std::string path =
            NVQTRetinaSupport::GetImageStr(this, leftMicrophonePNGName(), ":/images", "png");
        left->setPixmap(QPixmap(QString::fromStdString(path)));
    }
    if (QLabel* right = rightCirroImageView())
        NVTSWidget::setPixmapOnLabel(right, QStringLiteral("cirroBars"), QSize(48, 48), QColor());
}

// Lambdas could not replace these slots: Qt detects duplicate connections only for member function
// pointers.
void NVTSOverlayView::setupConnections()
{
    // Unique connections: showing the overlay again adds no second one.
    if (QAbstractButton* support = supportButton())
        NVQTSafeConnect::SafeConnect(support, &QAbstractButton::clicked, this, &NVTSOverlayView::needHelpAction,
                                     Qt::UniqueConnection);
    if (QAbstractButton* website = visitWebsiteButton())
        NVQTSafeConnect::SafeConnect(website, &QAbstractButton::clicked, this, &NVTSOverlayView::visitWebsiteAction,
                                     Qt::UniqueConnection);
}

void NVTSOverlayView::showEvent(QShowEvent* event)
{
    setupUI();
    setupConnections();
    NVTSMainWindowContentView::showEvent(event);
}

bool NVTSOverlayView::event(QEvent* event)
{
    // parentWidget() is the new parent during ParentChange but still the old one during
    // ParentAboutToChange, so the filter comes off the right widget.
    if (event->type() == QEvent::ParentChange) {
        if (QWidget* parent = parentWidget())
            followParent(parent);
    } else if (event->type() == QEvent::ParentAboutToChange) {
        if (QWidget* parent = parentWidget())
            parent->removeEventFilter(this);
    }
    return NVTSMainWindowContentView::event(event);
}

bool NVTSOverlayView::eventFilter(QObject* watched, QEvent* event)
{
    // A new child is stacked above its siblings and would cover the overlay until raise() runs.
    if (watched == parentWidget()) {
        if (event->type() == QEvent::ChildAdded)
            raise();
        else if (event->type() == QEvent::Resize)
            resize(static_cast<QResizeEvent*>(event)->size());
    }
    return NVTSMainWindowContentView::eventFilter(watched, event);
}
