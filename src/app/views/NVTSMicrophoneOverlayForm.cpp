/*
 * Builds the widget tree that the microphone-state overlays share: a row of links above a row with
 * the image and a column of texts. One call to setupUi creates everything and leaves the pointers
 * in the struct. The overlay's object tree owns the widgets and layouts, so the pointers only
 * observe and are dead once the overlay is gone. The overlay must not have a layout yet, because
 * Qt refuses a second one.
 */
#include "app/views/NVTSMicrophoneOverlayForm.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

void NVTSMicrophoneOverlayForm::setupUi(QWidget* overlay, const QString& objectName, const QString& labelsLayoutName,
                                        const QString& actionButtonName, bool linksCentred, bool headerCentred)
{
    // A name the overlay already carries is kept, but the translations below still use the
    // objectName argument as their context.
    if (overlay->objectName().isEmpty())
        overlay->setObjectName(objectName);
    const QByteArray context = objectName.toUtf8();
    auto tr = [&](const char* text) { return QCoreApplication::translate(context.constData(), text); };

    verticalLayout_3 = new QVBoxLayout(overlay);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    verticalLayout_3->setSpacing(0);
    verticalLayout_3->setContentsMargins(0, 8, 0, 0);

    buttonsLayout = new QHBoxLayout();
    buttonsLayout->setObjectName(QStringLiteral("buttonsLayout"));
    buttonsLayout->setSpacing(16);
    // The layout has no parent yet, so Qt reports its unset margins as 0 and the row ends up with
    // 0, 0, 24, 0.
    const QMargins m = buttonsLayout->contentsMargins();
    buttonsLayout->setContentsMargins(m.left(), m.top(), 24, m.bottom());
    buttonsLayout->addStretch(1);
    const Qt::Alignment linkAlignment = linksCentred ? (Qt::AlignRight | Qt::AlignVCenter) : Qt::AlignRight;
    QFont bold = overlay->font();
    bold.setWeight(QFont::Bold);
    buttonVisitWebsite = new NVTSOverlayLinkButton(overlay);
    buttonVisitWebsite->setObjectName(QStringLiteral("buttonVisitWebsite"));
    buttonVisitWebsite->setFont(bold);
    buttonVisitWebsite->setText(tr("VISIT WEBSITE"));
    buttonsLayout->addWidget(buttonVisitWebsite, 0, linkAlignment);
    buttonSupport = new NVTSOverlayLinkButton(overlay);
    buttonSupport->setObjectName(QStringLiteral("buttonSupport"));
    buttonSupport->setFont(bold);
    buttonSupport->setText(tr("SUPPORT"));
    buttonsLayout->addWidget(buttonSupport, 0, linkAlignment);
    verticalLayout_3->addLayout(buttonsLayout);

    mainHorizontalLayout = new QHBoxLayout();
    mainHorizontalLayout->setObjectName(QStringLiteral("mainHorizontalLayout"));
    mainHorizontalLayout->setSpacing(24);
    const QMargins h = mainHorizontalLayout->contentsMargins();
    mainHorizontalLayout->setContentsMargins(h.left(), h.top(), 16, h.bottom());
    labelMicImage = new QLabel(overlay);
    labelMicImage->setObjectName(QStringLiteral("labelMicImage"));
    labelMicImage->setText(QStringLiteral("Device Image"));
    labelMicImage->setAlignment(Qt::AlignCenter);
    mainHorizontalLayout->addWidget(labelMicImage);

    labelsLayout = new QVBoxLayout();
    labelsLayout->setObjectName(labelsLayoutName);
    labelsLayout->setSpacing(24);
    labelCirroImage = new QLabel(overlay);
    labelCirroImage->setObjectName(QStringLiteral("labelCirroImage"));
    labelCirroImage->setAlignment(Qt::AlignCenter);
    labelsLayout->addWidget(labelCirroImage, 0, Qt::AlignLeft | Qt::AlignBottom);
    labelMessageHeader = new NVTSLabel(overlay);
    labelMessageHeader->setObjectName(QStringLiteral("labelMessageHeader"));
    labelMessageHeader->setWordWrap(true);
    labelsLayout->addWidget(labelMessageHeader, 0, headerCentred ? Qt::AlignVCenter : Qt::AlignTop);
    labelMessageBody = new NVTSLabel(overlay);
    labelMessageBody->setObjectName(QStringLiteral("labelMessageBody"));
    labelMessageBody->setWordWrap(true);
    labelsLayout->addWidget(labelMessageBody);
    // With an empty name no button is made and actionButton keeps its null, so a caller must know
    // which case it asked for.
    if (!actionButtonName.isEmpty()) {
        actionButton = new NVTSOverlayActionButton(overlay);
        actionButton->setObjectName(actionButtonName);
        actionButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
        labelsLayout->addWidget(actionButton, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    // The icon row and the last row share the spare height, which keeps the block vertically
    // centred. With a button count() is 4 and row 3 stretches; without one it is 3 and the message
    // in row 2 does, so this must follow the last addWidget.
    labelsLayout->setStretch(0, 1);
    labelsLayout->setStretch(labelsLayout->count() - 1, 1);
    mainHorizontalLayout->addLayout(labelsLayout);
    // Index 1 is the text column: it takes the spare width while the image keeps its preferred
    // size.
    mainHorizontalLayout->setStretch(1, 1);
    verticalLayout_3->addLayout(mainHorizontalLayout);
    verticalLayout_3->setStretch(1, 1);
}
