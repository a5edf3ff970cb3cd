#include "app/views/NVTSIntroWizardFinishedOverlayView.h"

#include "app/views/NVTSWizardFinishedImageView.h"
#include "app/widgets/NVTSIconAndTextButton.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

NVTSIntroWizardFinishedOverlayView::NVTSIntroWizardFinishedOverlayView(QWidget* parent)
    : NVTSMainWindowContentView(parent) {
    setAttribute(Qt::WA_TranslucentBackground, true);
    resize(985, 522);
    auto* column = new QVBoxLayout(this);
    column->setObjectName("verticalLayout");
    mImage = new NVTSWizardFinishedImageView(this);
    mImage->setObjectName("imageWidget");
    mImage->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    mImage->setMinimumSize(256, 256);
    mImage->setMaximumSize(256, 256);
    column->addWidget(mImage, 0, Qt::AlignCenter);
    auto* inside = new QVBoxLayout(mImage);
    inside->setObjectName("verticalLayout_2");
    inside->setSpacing(0);
    inside->setContentsMargins(0, 0, 0, 20);
    mButton = new NVTSIconAndTextButton(
        QCoreApplication::translate("NVTSIntroWizardFinishedOverlayView", "SETUP COMPLETE"), mImage);
    mButton->setObjectName("missionCompleteButton");
    mButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mButton->setMinimumSize(218, 34);
    mButton->setMaximumSize(16777215, 34);
    QFont bold = mButton->font();
    bold.setWeight(QFont::Bold);
    mButton->setFont(bold);
    mButton->setFlat(true);
    inside->addWidget(mButton, 0, Qt::AlignHCenter | Qt::AlignBottom);
    // Kept as large as the window it covers and above its content.
    if (parent) parent->installEventFilter(this);
}

NVTSIntroWizardFinishedOverlayView::~NVTSIntroWizardFinishedOverlayView() = default;

void NVTSIntroWizardFinishedOverlayView::setupConnections() {
    NVQTSafeConnect::SafeConnect(mButton, &QAbstractButton::clicked, this,
                                 &NVTSIntroWizardFinishedOverlayView::completeButtonClicked, Qt::AutoConnection,
                                 true);
}

void NVTSIntroWizardFinishedOverlayView::showEvent(QShowEvent* event) {
    setupConnections();
    raise();
    NVTSMainWindowContentView::showEvent(event);
}

bool NVTSIntroWizardFinishedOverlayView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(QRect(QPoint(0, 0), parentWidget()->size()));
        raise();
    }
    return NVTSMainWindowContentView::eventFilter(watched, event);
}

void NVTSIntroWizardFinishedOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void NVTSIntroWizardFinishedOverlayView::completeButtonClicked() {
    close();
    deleteLater();
}
