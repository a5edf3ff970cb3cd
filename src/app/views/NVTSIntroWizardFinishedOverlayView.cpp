/*
 * Dims whatever lies beneath it and shows the completion image with a single button in its lower
 * part. The constructor only lays out the widgets; the click is wired in setupConnections, and the
 * click handler closes the overlay and disposes of it, so whoever creates one need not delete it.
 */
#include "app/views/NVTSIntroWizardFinishedOverlayView.h"

#include "app/views/NVTSOverlayButtons.h"
#include "app/views/NVTSWizardFinishedImageView.h"
#include "qt-core/Components/NVQTSafeConnect.h"

#include <QCoreApplication>
#include <QPainter>
#include <QVBoxLayout>

NVTSIntroWizardFinishedOverlayView::NVTSIntroWizardFinishedOverlayView(QWidget* parent)
    : NVTSOverlayView(false, parent) {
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
    // With the bottom alignment below, this margin holds the button 20 pixels above the image's
    // lower edge.
    inside->setContentsMargins(0, 0, 0, 20);
    mButton = new NVTSOverlayActionButton(mImage);
    mButton->setText(QCoreApplication::translate("NVTSIntroWizardFinishedOverlayView", "SETUP COMPLETE"));
    mButton->setObjectName("missionCompleteButton");
    mButton->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    mButton->setMinimumSize(218, 34);
    mButton->setMaximumSize(16777215, 34);
    QFont bold = mButton->font();
    bold.setWeight(QFont::Bold);
    mButton->setFont(bold);
    mButton->setFlat(true);
    inside->addWidget(mButton, 0, Qt::AlignHCenter | Qt::AlignBottom);
}

NVTSIntroWizardFinishedOverlayView::~NVTSIntroWizardFinishedOverlayView() = default;

void NVTSIntroWizardFinishedOverlayView::setupConnections() {
    NVTSOverlayView::setupConnections();
    NVQTSafeConnect::SafeConnect(mButton, &QAbstractButton::clicked, this,
                                 &NVTSIntroWizardFinishedOverlayView::completeButtonClicked, Qt::AutoConnection,
                                 true);
}

void NVTSIntroWizardFinishedOverlayView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Alpha 153 of 255 is 60 percent black, so the mixer stays visible underneath.
    painter.fillRect(rect(), QColor(0, 0, 0, 153));
}

void NVTSIntroWizardFinishedOverlayView::completeButtonClicked() {
    close();
    // Deferred because the click comes from a child button, which must outlive its own signal.
    deleteLater();
}
