/*
 * Places one marker view next to a target widget and takes it away once the pointer arrives.
 * showHighlightAnimation moves the event filters to the new target and its window, positions the
 * view through the calculator and starts it. After that eventFilter takes over, repositioning on
 * the window's resizes and layout requests and hiding on Enter. Destroyed signals clear both raw
 * pointers, which the methods test before use.
 */
#include "app/views/IntroWizard/NVTSWizardHighlightAnimation.h"

#include "app/views/IntroWizard/NVTSWizardHighlightView.h"
#include "portable-core/log/DebugPrint.h"

#include <QEvent>
#include <QWidget>

NPL_DBG_MODULE("NVTSWizardHighlightAnimation");

NVTSWizardHighlightAnimation::NVTSWizardHighlightAnimation(const QSize& size, PositionCalculator calculator,
                                                           QWidget* parent)
    : QObject(parent), mCalculator(std::move(calculator)) {
    setup(size);
}

NVTSWizardHighlightAnimation::~NVTSWizardHighlightAnimation() {
    if (mView) {
        mView->stop();
        delete mView;
    }
}

void NVTSWizardHighlightAnimation::setup(const QSize& size) {
    if (mView) {
        NPL_ERR("Animation already set up");
        return;
    }
    mView = new NVTSWizardHighlightView(QStringLiteral(":/images/wizard-highlight"), qobject_cast<QWidget*>(parent()));
    // The parent widget also owns the view and may delete it first; clearing mView keeps the
    // destructor from deleting it a second time.
    connect(mView, &QObject::destroyed, this, [this] { mView = nullptr; });
    mView->setFixedSize(size);
    mView->setVisible(false);
    mView->installEventFilter(this);
}

QSize NVTSWizardHighlightAnimation::size() const { return mView ? mView->size() : QSize(-1, -1); }

void NVTSWizardHighlightAnimation::showHighlightAnimation(QWidget* target) {
    if (!target) {
        NPL_ERR("Can not show animation, target is null");
        return;
    }
    if (!mView) {
        NPL_ERR("Can not show animation, not properly set up");
        return;
    }
    if (target != mTarget) {
        if (mTarget) {
            mTarget->removeEventFilter(this);
            if (QWidget* window = mTarget->window()) window->removeEventFilter(this);
        }
        mTarget = target;
        // This connection outlives a switch to another target, so the comparison keeps the death
        // of an earlier target from clearing the current one.
        connect(target, &QObject::destroyed, this, [this, target] {
            if (mTarget == target) mTarget = nullptr;
        });
        target->installEventFilter(this);
        if (QWidget* window = target->window()) window->installEventFilter(this);
    }
    if (!mView->isVisible()) mView->setVisible(true);
    updateContainerGeometry();
    mView->start();
    mView->raise();
    // show() ends in the view's setVisible override, so a fade-out still running, during which
    // isVisible() is true, is turned into a fade-in here.
    mView->show();
}

void NVTSWizardHighlightAnimation::hideHighlightAnimation() {
    if (!mView) return;
    // The frames stop at once while the view stays up for its fade, so a still image fades out.
    mView->setVisible(false);
    mView->stop();
}

void NVTSWizardHighlightAnimation::updateContainerGeometry() {
    if (!mCalculator) {
        NPL_ERR("Can not show animation, position calculator is empty");
        return;
    }
    if (!mTarget || !mView) return;
    const QRect rect(mCalculator(mTarget), mView->size());
    if (rect != mView->geometry()) mView->setGeometry(rect);
}

bool NVTSWizardHighlightAnimation::eventFilter(QObject* watched, QEvent* event) {
    if (!mTarget) return false;
    if (event->type() == QEvent::Enter && (watched == mTarget || watched == mView)) {
        if (mView) {
            mView->setVisible(false);
            mView->stop();
        }
        emit hiddenHighlightAnimation();
        mTarget->removeEventFilter(this);
        if (QWidget* window = mTarget->window()) window->removeEventFilter(this);
    } else if ((event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest) &&
               watched == mTarget->window()) {
        updateContainerGeometry();
    }
    // Returning false lets the event go on to the widget, which keeps its own Enter and resize
    // handling.
    return false;
}
