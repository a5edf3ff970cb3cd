/*
 * Fills the shared overlay form with a fixed notice that asks the user to unplug the second
 * microphone. All the work happens in the constructor, and the class connects no action of its
 * own.
 */
#include "app/views/NVTSDiconnectSecondaryMicrophoneOverlayView.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"

#include <QCoreApplication>

namespace {
// Translations are looked up by this context together with the source text; if either changes, the
// untranslated text is shown.
const char* const kDisconnectSecondaryContext = "NVTSDiconnectSecondaryMicrophoneOverlayView";
}

// Styled only with a parent; the main window gives it one when it adds it to its layout.
NVTSDiconnectSecondaryMicrophoneOverlayView::NVTSDiconnectSecondaryMicrophoneOverlayView(QWidget* parent)
    : NVTSFormOverlayView(parent != nullptr, nullptr)
{
    mForm.setupUi(this, QString::fromLatin1(kDisconnectSecondaryContext), QStringLiteral("verticalLayout_2"), QString(), false, false);
    resize(745, 434);
    setWindowTitle(QStringLiteral("Form"));
    NVTSLabel* body = mForm.labelMessageBody;
    body->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Qt decides from the content whether it is rich text, so markup in a translation would be
    // rendered.
    body->setTextFormat(Qt::AutoText);
    body->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    mForm.labelCirroImage->setText(QStringLiteral("Cirro"));
    mForm.labelMessageHeader->setText(QCoreApplication::translate(kDisconnectSecondaryContext, "PLEASE DISCONNECT SECONDARY CIRRO DEVICE"));
    body->setText(QCoreApplication::translate(kDisconnectSecondaryContext, "Tessaro does not currently support multiple Cirro devices."));
}

NVTSDiconnectSecondaryMicrophoneOverlayView::~NVTSDiconnectSecondaryMicrophoneOverlayView() = default;
