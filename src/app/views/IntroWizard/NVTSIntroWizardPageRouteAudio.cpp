/*
 * Builds the page in its constructor: an image beside a column of header, message and link button.
 * The widgets are created and laid out first, then the base's setupUI runs, then the picture is
 * loaded and the click is wired. A click leaves the page only as a signal, which the wizard view
 * passes on.
 */
#include "app/views/IntroWizard/NVTSIntroWizardPageRouteAudio.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"
#include "qt-core/Components/NVQTRetinaSupport.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
QString RouteAudioTr(const char* text) { return QCoreApplication::translate("NVTSIntroWizardPageRouteAudio", text); }
}  // namespace

NVTSIntroWizardPageRouteAudio::NVTSIntroWizardPageRouteAudio(QWidget* parent) : NVTSIntroWizardPage(parent) {
    resize(618, 366);
    auto* row = new QHBoxLayout(this);
    row->setObjectName("_2");
    row->setSpacing(30);
    row->setContentsMargins(16, 0, 16, 0);
    mImage = new QLabel(RouteAudioTr("Image"), this);
    mImage->setObjectName("labelImage");
    mImage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(mImage, 0, Qt::AlignRight | Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setObjectName("verticalLayoutTexts");
    texts->setSpacing(20);
    mHeader = makeText(RouteAudioTr("ROUTE APP AUDIO"), "labelHeader", Qt::AlignLeft | Qt::AlignVCenter);
    mHeader->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    mHeader->setMinimumSize(0, 0);
    // 16777215 is Qt's QWIDGETSIZE_MAX, meaning no upper limit.
    mHeader->setMaximumSize(16777215, 16777215);
    texts->addWidget(mHeader, 0, Qt::AlignLeft | Qt::AlignBottom);
    mMessage = makeText(RouteAudioTr("You can route any application audio to Tessaro in Windows sound settings. Simply click "
                           "the Output dropdown menu alongside an application, and select a Tessaro channel."),
                        "labelMessage", Qt::AlignLeft | Qt::AlignVCenter);
    mMessage->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    texts->addWidget(mMessage, 0, Qt::AlignLeft | Qt::AlignVCenter);
    mButton = new NVTSOverlayLinkButton(this);
    mButton->setText(RouteAudioTr("OPEN WINDOWS SOUND SETTINGS"));
    mButton->setObjectName("soundSettingsButton");
    mButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    // font() gives a copy, so the changes reach the button only through setFont below.
    QFont font = mButton->font();
    font.setPointSize(11);
    font.setWeight(QFont::Bold);
    mButton->setFont(font);
    mButton->setCursor(Qt::PointingHandCursor);
    texts->addWidget(mButton, 0, Qt::AlignLeft | Qt::AlignTop);
    row->addLayout(texts);
    // Index 1 is the text column, so this must come after addLayout; for an index not yet in the
    // row the call has no effect.
    row->setStretch(1, 1);

    setupUI();
    const QPixmap image(
        QString::fromStdString(NVQTRetinaSupport::GetImageStr(this, "windows_route_app_audio", ":/images", "png")));
    // If the resource fails to load, the label keeps its "Image" text. Otherwise both sides are
    // divided by 3.25 and cut to whole pixels: 1300 x 650 becomes 400 x 200, and a width of 1000
    // becomes 307.
    if (!image.isNull()) {
        mImage->setScaledContents(true);
        mImage->setPixmap(image.scaled(int(image.width() / 3.25), int(image.height() / 3.25), Qt::KeepAspectRatio,
                                       Qt::SmoothTransformation));
    }
    NVQTSafeConnect::SafeConnect(mButton, &QAbstractButton::clicked, this,
                                 [this] { emit showSystemSoundSettingsButtonClicked(); });
}
