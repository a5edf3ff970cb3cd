/*
 * The inner label is the sole store of the text: setText and text pass straight through to it, and
 * the click handler reads it back when it fires, so a copy takes the latest text. Enter and leave
 * events show and hide the button.
 */
#include "app/widgets/NVTSClipboardLabel.h"

#include "app/widgets/NVTSImageButton.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>

NVTSClipboardLabel::NVTSClipboardLabel(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
    , m_button(new NVTSImageButton(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_label);
    m_button->setImageName(QStringLiteral("copy"));
    m_button->hide();
    layout->addWidget(m_button);
    // The expanding spacer takes the leftover width, which keeps the button right beside the text
    // instead of at the far edge.
    layout->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    connect(m_button, &QPushButton::clicked, this,
            [this] { QGuiApplication::clipboard()->setText(m_label->text(), QClipboard::Clipboard); });
}

QString NVTSClipboardLabel::text() const
{
    return m_label->text();
}

void NVTSClipboardLabel::setText(const QString& text)
{
    m_label->setText(text);
}

void NVTSClipboardLabel::enterEvent(QEnterEvent* event)
{
    if (isEnabled())
        m_button->show();
    QWidget::enterEvent(event);
}

void NVTSClipboardLabel::leaveEvent(QEvent* event)
{
    if (isEnabled())
        m_button->hide();
    QWidget::leaveEvent(event);
}
