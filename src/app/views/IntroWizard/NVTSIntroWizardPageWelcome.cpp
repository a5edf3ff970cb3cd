/*
 * Lays out an image beside a header, a message and an action button, all built in the constructor.
 * The base's setupUI runs once these widgets exist, and the image is loaded after it. The button's
 * click is forwarded as clickedGetStarted, which the wizard view connects to its next-page step.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPageWelcome.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
QString WelcomeTr(const char* text) { return QCoreApplication::translate("NVTSIntroWizardPageWelcome", text); }
}  // namespace

NVTSIntroWizardPageWelcome::NVTSIntroWizardPageWelcome(QWidget* parent) : NVTSIntroWizardPage(parent) {
    resize(758, 562);
    auto* row = new QHBoxLayout(this);
    row->setObjectName("horizontalLayout_2");
    row->setSpacing(0);
    row->setContentsMargins(0, 0, 10, 0);
    mImage = new QLabel(WelcomeTr("Image"), this);
    mImage->setObjectName("labelImage");
    mImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // With scaling off, the pixmap is drawn at its own size and centred, however large the label
    // grows.
    mImage->setScaledContents(false);
    mImage->setAlignment(Qt::AlignCenter);
    row->addWidget(mImage);
    auto* texts = new QVBoxLayout();
    texts->setObjectName("verticalLayoutTexts");
    texts->setSpacing(0);
    mHeader = makeText(WelcomeTr("WELCOME\nTO TESSARO"), "labelHeader", Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(mHeader, 0, Qt::AlignLeft | Qt::AlignBottom);
    mMessage = makeText(WelcomeTr("Tessaro gives you ultimate control of your livestream, YouTube or podcast audio. "
                           "Click through this tutorial to get your audio mix set up in seconds!"),
                        "labelMessage", Qt::AlignLeft | Qt::AlignVCenter);
    texts->addWidget(mMessage, 0, Qt::AlignLeft | Qt::AlignVCenter);
    mButton = new NVTSOverlayActionButton(this);
    mButton->setText(WelcomeTr("GET STARTED"));
    mButton->setObjectName("buttonGetStarted");
    texts->addWidget(mButton, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addLayout(texts);
    // Item 1 is the text column, which exists only after addLayout.
    row->setStretch(1, 1);

    setupUI();
    const QPixmap image(QString::fromStdString(NVQTRetinaSupport::GetImageStr(this, "wizard_welcome_mac", ":/images", "png")));
    // A picture that can't be loaded leaves the label's text in place.
    if (!image.isNull()) mImage->setPixmap(image);
    // Signal to signal: clicked's bool argument is dropped, as clickedGetStarted takes none.
    NVQTSafeConnect::SafeConnect(mButton, &QAbstractButton::clicked, this,
                                 &NVTSIntroWizardPageWelcome::clickedGetStarted);
}
