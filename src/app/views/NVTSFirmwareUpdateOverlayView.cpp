/*
 * Puts up the notice that covers the main window's content slot during a firmware update. The
 * shared microphone form supplies the widgets, the constructor fills in size, texts and alignment,
 * and no further logic is added here.
 */
#include "app/views/NVTSFirmwareUpdateOverlayView.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"

#include <QCoreApplication>

namespace {
const char* const kFirmwareUpdateContext = "NVTSFirmwareUpdateOverlayView";
}

// Styled only with a parent; the main window gives it one when it adds it to its layout.
NVTSFirmwareUpdateOverlayView::NVTSFirmwareUpdateOverlayView(QWidget* parent)
    : NVTSFormOverlayView(parent != nullptr, nullptr)
{
    // This must run first: it creates the labels that the lines below fill in. The form and the
    // texts share one translation context.
    mForm.setupUi(this, QString::fromLatin1(kFirmwareUpdateContext), QStringLiteral("verticalLayout_2"), QString(), true, true);
    resize(719, 429);
    setWindowTitle(QStringLiteral("Form"));
    NVTSLabel* body = mForm.labelMessageBody;
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    body->setTextFormat(Qt::AutoText);
    body->setAlignment(Qt::AlignTop);
    mForm.labelCirroImage->setText(QCoreApplication::translate(kFirmwareUpdateContext, "Cirro"));
    mForm.labelMessageHeader->setText(QCoreApplication::translate(kFirmwareUpdateContext, "UPDATING\nFIRMWARE…"));
    body->setText(QCoreApplication::translate(
        kFirmwareUpdateContext, "Please do not unplug your Cirro device while this update is in progress."));
}

NVTSFirmwareUpdateOverlayView::~NVTSFirmwareUpdateOverlayView() = default;
