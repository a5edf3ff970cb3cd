/*
 * Draws a row of page markers by hand on a 20-pixel pitch; the setters ask for a new layout and a
 * repaint only when their value changes. The label's own text is not drawn, since paintEvent does
 * not call QLabel's.
 */
#include "app/views/IntroWizard/NVTSWizardPageNumberView.h"

#include <QPainter>
#include <QPainterPath>

NVTSWizardPageNumberView::NVTSWizardPageNumberView(QWidget* parent, Qt::WindowFlags flags) : QLabel(parent, flags) {}

NVTSWizardPageNumberView::NVTSWizardPageNumberView(const QString& text, QWidget* parent, Qt::WindowFlags flags)
    : QLabel(text, parent, flags) {}

void NVTSWizardPageNumberView::setNumberOfPages(int count) {
    if (count == mNumberOfPages) return;
    mNumberOfPages = count;
    updateGeometry();
    update();
}

void NVTSWizardPageNumberView::setCurrentPage(int page) {
    if (page == mCurrentPage) return;
    mCurrentPage = page;
    updateGeometry();
    update();
}

// The index counts from 0: page 2 gets x = 44, a 16-pixel square with a 4-pixel margin above and
// to the left.
QRect NVTSWizardPageNumberView::rectForPage(int i) const { return QRect(20 * i + 4, 4, 16, 16); }

// Three pages give 64 x 24: three steps of 20 plus the closing margin of 4.
QSize NVTSWizardPageNumberView::sizeHint() const { return QSize(20 * mNumberOfPages + 4, 24); }

void NVTSWizardPageNumberView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < mNumberOfPages; ++i) {
        // A current page outside the range matches no index, so every page is then drawn as a
        // plain dot.
        if (i == mCurrentPage) {
            const QRect rect = rectForPage(i);
            QPainterPath disc;
            disc.addRoundedRect(rect, 8, 8, Qt::AbsoluteSize);
            painter.fillPath(disc, QColor(21, 81, 255));
            QFont font = this->font();
            font.setWeight(QFont::Bold);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(rect, Qt::AlignCenter, QString::number(i + 1));
            painter.setPen(Qt::NoPen);
        } else {
            QPainterPath dot;
            // The 8-pixel dot is inset by 4 in the 16-pixel square of rectForPage, so dots and
            // disc share their centres.
            dot.addRoundedRect(QRect(20 * i + 8, 8, 8, 8), 4, 4, Qt::AbsoluteSize);
            painter.fillPath(dot, QColor("#666666"));
        }
    }
}
