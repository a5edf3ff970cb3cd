// A spin box that behaves with the mouse and keyboard focus: clicking its arrows steps the
// value without starting text editing, Return ends editing and gives up the focus (the key
// does not reach a dialog's default button), and wheel turns go to the parent unless the
// box is focused and takes them.
// Threads: GUI thread.
#pragma once

#include <QSpinBox>
#include <QStyle>

class NQUSpinBox : public QSpinBox {
    Q_OBJECT
public:
    explicit NQUSpinBox(QWidget* parent = nullptr);

    void setReadOnlyLineEdit(bool readOnly);

public Q_SLOTS:
    virtual void onValueChanged(int value);
    virtual void onEditingFinished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool filterSpinBox(QEvent* event);
    QRect stepRect(QStyle::SubControl part) const;

    bool m_selectAllOnClick = false;
    bool m_wheelEnabled = false;
    bool m_readOnly = false;
    bool m_focusJustGained = false;
};
