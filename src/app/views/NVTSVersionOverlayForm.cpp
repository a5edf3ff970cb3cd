/*
 * Builds the widgets of a version overlay and keeps pointers to the parts its callers need. The
 * outer column holds the row of link buttons and the main row; the main row holds the device
 * picture beside a column of logo, header, message and action button. The overlay is the parent of
 * every widget, so Qt deletes them with it and the form owns nothing.
 */
#include "app/views/NVTSVersionOverlayForm.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/widgets/NVTSLabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

void NVTSVersionOverlayForm::setupUi(QWidget* overlay, const char* context, const char* actionName,
                                     const char* header, const char* message, const char* action) {
    auto tr = [context](const char* text) { return QCoreApplication::translate(context, text); };
    overlay->resize(734, 489);
    // Copied from the overlay's font, so that only the weight of the button texts differs.
    QFont bold = overlay->font();
    bold.setWeight(QFont::Bold);
    auto* top = new QVBoxLayout(overlay);
    top->setObjectName("verticalLayout_3");
    top->setSpacing(0);
    top->setContentsMargins(0, 8, 0, 0);
    auto* buttons = new QHBoxLayout();
    buttons->setObjectName("buttonsLayout");
    buttons->setSpacing(16);
    // The current margins are read first so that only the right one is replaced and the style's
    // other values stay.
    const QMargins margins = buttons->contentsMargins();
    buttons->setContentsMargins(margins.left(), margins.top(), 24, margins.bottom());
    // The stretch in front takes the spare width and pushes both link buttons to the right.
    buttons->addStretch(1);
    buttonVisitWebsite = new NVTSOverlayLinkButton(overlay);
    buttonVisitWebsite->setText(tr("VISIT WEBSITE"));
    buttonVisitWebsite->setObjectName("buttonVisitWebsite");
    buttonVisitWebsite->setFont(bold);
    buttons->addWidget(buttonVisitWebsite, 0, Qt::AlignRight | Qt::AlignVCenter);
    buttonSupport = new NVTSOverlayLinkButton(overlay);
    buttonSupport->setText(tr("SUPPORT"));
    buttonSupport->setObjectName("buttonSupport");
    buttonSupport->setFont(bold);
    buttons->addWidget(buttonSupport, 0, Qt::AlignRight | Qt::AlignVCenter);
    top->addLayout(buttons);
    auto* main = new QHBoxLayout();
    main->setObjectName("mainHorizontalLayout");
    main->setSpacing(24);
    const QMargins mainMargins = main->contentsMargins();
    main->setContentsMargins(mainMargins.left(), mainMargins.top(), 16, mainMargins.bottom());
    labelMicImage = new QLabel(tr("Device Image"), overlay);
    labelMicImage->setObjectName("labelMicImage");
    labelMicImage->setAlignment(Qt::AlignCenter);
    main->addWidget(labelMicImage);
    auto* texts = new QVBoxLayout();
    texts->setObjectName("verticalLayout_2");
    texts->setSpacing(24);
    const QMargins textMargins = texts->contentsMargins();
    texts->setContentsMargins(textMargins.left(), textMargins.top(), textMargins.right(), 50);
    labelCirroImage = new QLabel(tr("Cirro"), overlay);
    labelCirroImage->setObjectName("labelCirroImage");
    labelCirroImage->setAlignment(Qt::AlignCenter);
    texts->addWidget(labelCirroImage, 0, Qt::AlignLeft | Qt::AlignBottom);
    labelMessageHeader = new NVTSLabel(tr(header), overlay);
    labelMessageHeader->setObjectName("labelMessageHeader");
    labelMessageHeader->setWordWrap(true);
    texts->addWidget(labelMessageHeader);
    labelMessageBody = new NVTSLabel(tr(message), overlay);
    labelMessageBody->setObjectName("labelMessageBody");
    labelMessageBody->setMaximumWidth(480);
    labelMessageBody->setWordWrap(true);
    texts->addWidget(labelMessageBody);
    actionButton = new NVTSOverlayActionButton(overlay);
    actionButton->setText(tr(action));
    actionButton->setObjectName(QLatin1String(actionName));
    actionButton->setFont(bold);
    texts->addWidget(actionButton);
    // Index 3 is the action button, after logo, header and message; adding a widget before it
    // shifts this number.
    texts->setStretch(3, 1);
    main->addLayout(texts);
    // Index 1 is the text column, which takes the width the picture leaves.
    main->setStretch(1, 1);
    top->addLayout(main);
    // Index 1 is the main row; the link buttons keep their natural height.
    top->setStretch(1, 1);
}
