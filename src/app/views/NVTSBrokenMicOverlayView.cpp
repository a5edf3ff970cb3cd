/*
 * Builds the overlay that asks the user to repair a microphone's firmware. The constructor fills
 * the shared form and leaves a {0} mark in the message, setupUI puts the help link there, and
 * setupConnections turns a button click into the repairActionTriggered signal for the owner to act
 * on.
 */
#include "app/views/NVTSBrokenMicOverlayView.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "app/widgets/NVTSLinkRedirector.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>

namespace {
const char* const kBrokenMicContext = "NVTSBrokenMicOverlayView";
}

NVTSBrokenMicOverlayView::NVTSBrokenMicOverlayView(QWidget* parent) : NVTSFormOverlayView(true, parent)
{
    mForm.setupUi(this, QString::fromLatin1(kBrokenMicContext), QStringLiteral("labelsVerticalLayout"),
                  QStringLiteral("repairButton"), false, false);
    resize(709, 488);
    setWindowTitle(QString());
    NVTSLabel* body = mForm.labelMessageBody;
    body->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    body->setMaximumWidth(480);
    // The help link is inserted as HTML, so the label must render markup; the flags below let
    // mouse and keyboard reach the link.
    body->setTextFormat(Qt::RichText);
    body->setOpenExternalLinks(true);
    body->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse |
                                  Qt::LinksAccessibleByKeyboard);
    body->setAlignment(Qt::AlignVCenter);
    mForm.labelCirroImage->setText(QCoreApplication::translate(kBrokenMicContext, "Cirro"));
    mForm.labelMessageHeader->setText(QCoreApplication::translate(kBrokenMicContext, "YOUR CIRRO\nDEVICE NEEDS\nTO BE UPDATED"));
    body->setText(QCoreApplication::translate(
        kBrokenMicContext, "It appears that the current firmware is outdated or a recent update was interrupted. Click below "
                  "to install the latest firmware. If you need assistance, please contact Norvane customer support "
                  "at {0}."));
    mForm.actionButton->setText(QCoreApplication::translate(kBrokenMicContext, "Update Firmware…"));
}

NVTSBrokenMicOverlayView::~NVTSBrokenMicOverlayView() = default;

QString NVTSBrokenMicOverlayView::helpURLHTML() const
{
    const QString url = NVTSLinkRedirector::URLStringForRedirectorLink(QStringLiteral("tessaro_help_firmware_update_mode"));
    // Both values go into one arg() call on purpose: chained calls would take a %2 inside an
    // escaped URL, as in %2F, for the second place mark.
    return QStringLiteral("<a href=\"%1\">%2</a>")
        .arg(url.toHtmlEscaped(), QCoreApplication::translate("", "support.norvane.com").toHtmlEscaped());
}

void NVTSBrokenMicOverlayView::setupUI()
{
    NVTSOverlayView::setupUI();
    // Replaces the mark in the text already shown; a repeated call finds no {0} and changes
    // nothing.
    QString text = mForm.labelMessageBody->text();
    text.replace(QStringLiteral("{0}"), helpURLHTML());
    mForm.labelMessageBody->setText(text);
}

void NVTSBrokenMicOverlayView::setupConnections()
{
    NVTSOverlayView::setupConnections();
    // UniqueConnection keeps a second setup from emitting the signal twice per click.
    NVQTSafeConnect::SafeConnect(mForm.actionButton, &QAbstractButton::clicked, this,
                                 &NVTSBrokenMicOverlayView::repairActionTriggered, Qt::UniqueConnection);
}
