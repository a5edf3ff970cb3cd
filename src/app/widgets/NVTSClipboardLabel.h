// A label with a copy button that shows while the pointer is over it (and the widget is
// enabled) and copies the text the label shows at the click.
// Threads: GUI thread.
#pragma once

#include <QWidget>

class QLabel;
class NVTSImageButton;

class NVTSClipboardLabel : public QWidget {
    Q_OBJECT
public:
    explicit NVTSClipboardLabel(QWidget* parent = nullptr);

    QString text() const;
    void setText(const QString& text);
    NVTSImageButton* copyButton() const { return m_button; }

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QLabel* m_label;
    NVTSImageButton* m_button;
};
