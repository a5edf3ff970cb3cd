// A frame showing one image and a fixed one-line text side by side, the image left or right
// of the text. The images follow the image button's per-state description; a label shows
// only the normal image, or the disabled one while disabled.
// Threads: GUI thread.
#pragma once

#include "style/QssParse.h"
#include "style/Style.h"

#include <QFrame>
#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QVariant>

class NQULabelEx : public QFrame {
    Q_OBJECT
    Q_PROPERTY(QVariant images READ images WRITE setImages DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QVariant spacing READ spacingValue WRITE setSpacingIntl DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QString customLayout READ customLayoutKey WRITE setCustomLayoutIntl DESIGNABLE true SCRIPTABLE true
                   STORED true)
public:
    struct Slot {
        QImage image;
        bool setDirectly = false;
    };

    explicit NQULabelEx(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    NQULabelEx(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    ~NQULabelEx() override;

    QString text() const { return m_text; }

    void setImage(const QString& path, NQUStyle::ImageMode mode);
    void setImage(const QString& path, const QColor& color, NQUStyle::ImageMode mode);
    void setImage(const QImage& image, NQUStyle::ImageMode mode);

    void setImages(const QVariant& value);
    void setSpacingIntl(const QVariant& value);
    // "imageLeft" or "imageRight" (exact case); anything else gives imageLeft.
    void setCustomLayoutIntl(const QString& layout);
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }
    void setCustomLayout(NQUStyle::LabelLayout layout);
    NQUStyle::LabelLayout customLayout() const { return m_layout; }

    void updateImages();
    std::pair<QString, QColor> imageOfMode(NQUStyle::ImageMode mode) const;
    QImage imageOfColor(const QString& path, const QColor& color) const;
    // (-1, -1) until the first updateImages.
    QSize imageSize() const { return m_imageSize; }
    const QList<Slot>& imageSlots() const { return m_images; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void setUp();
    QVariant images() const { return {}; }
    QVariant spacingValue() const { return m_spacing; }
    QString customLayoutKey() const { return QString(); }
    QSize textSize() const;

    QString m_text;
    QList<Slot> m_images;
    int m_spacing = 4;
    NQUStyle::LabelLayout m_layout = NQUStyle::imageLeft;
    NQUQssParse::ImagesModes m_imagesDescription;
    QSize m_imageSize{-1, -1};
    QMetaObject::Connection m_screenConnection;
};
