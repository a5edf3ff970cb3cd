// The thin rounded bar that marks where a dragged entry of the row would land.
// Threads: GUI thread.
#pragma once

#include <QColor>
#include <QWidget>

class NVTSListWidgetIndicator : public QWidget {
    Q_OBJECT
public:
    explicit NVTSListWidgetIndicator(QWidget* parent = nullptr);

    void setIndicatorGeometry(int width, int radius, int horizontalMargin, int verticalMargin, const QColor& color);
    // (2 x horizontal margin + width, 2 x vertical margin): 5 x 60 by default.
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_width = 5;
    int m_radius = 3;
    int m_horizontalMargin = 0;
    int m_verticalMargin = 30;
    QColor m_color{QStringLiteral("#0086ff")};
};
