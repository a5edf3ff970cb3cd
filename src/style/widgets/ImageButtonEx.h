// A push button that draws an image instead of a bevel, its text (if any) to the right of
// the image. It holds one image per state (normal, pressed, disabled, hover) and a second set
// used while checked. The sheets describe them with images(): resolved paths, each with a
// colour per state; SVG images are recoloured with that colour at the widget's device pixel
// ratio, so one monochrome drawing serves every state. Code can also set images directly.
// Threads: GUI thread.
#pragma once

#include "style/QssParse.h"
#include "style/Style.h"

#include <QImage>
#include <QList>
#include <QMetaObject>
#include <QPushButton>
#include <QVariant>

class NQUImageButtonEx : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QVariant images READ images WRITE setImages DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QVariant checkImages READ checkImages WRITE setCheckImages DESIGNABLE true SCRIPTABLE true STORED true)
    Q_PROPERTY(QVariant spacing READ spacingValue WRITE setSpacingIntl DESIGNABLE true SCRIPTABLE true STORED true)
public:
    struct Slot {
        QImage image;
        bool setDirectly = false;
    };

    explicit NQUImageButtonEx(QWidget* parent = nullptr);
    NQUImageButtonEx(const QString& text, QWidget* parent = nullptr);
    ~NQUImageButtonEx() override;

    // Edits the description (checked: the check images'): the mode moves to this path.
    void setImage(const QString& path, NQUStyle::ImageMode mode, bool checked = false);
    void setImage(const QString& path, const QColor& color, NQUStyle::ImageMode mode, bool checked = false);
    // Sets a slot directly; a null image gives the slot back to the description.
    void setImage(const QImage& image, NQUStyle::ImageMode mode, bool checked = false);

    void setImages(const QVariant& value);
    void setCheckImages(const QVariant& value);
    // A style-sheet length; a negative or unreadable one gives the default spacing.
    void setSpacingIntl(const QVariant& value);
    // A negative spacing gives the default.
    void setSpacing(int spacing);
    int spacing() const { return m_spacing; }

    // Rebuilds both slot lists and the common image size from the descriptions.
    void updateImages();
    std::pair<QString, QColor> imageOfMode(NQUStyle::ImageMode mode, const NQUQssParse::ImagesModes& description) const;
    QImage imageOfColor(const QString& path, const QColor& color) const;

    // The common size of the images in device-independent pixels; (-1, -1) without one.
    QSize imageSize() const { return m_imageSize; }
    const QList<Slot>& imageSlots() const { return m_images; }
    const QList<Slot>& checkImageSlots() const { return m_checkImages; }
    const NQUQssParse::ImagesModes& imagesDescription(bool checked = false) const
    {
        return checked ? m_checkImagesDescription : m_imagesDescription;
    }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The bounding box of image and text inside the button (centred); the rectangles of
    // both when asked. Invalid without image and text.
    virtual QRect calculateLayoutBbox(QRect* imageRect = nullptr, QRect* textRect = nullptr) const;

public Q_SLOTS:
    virtual void onRepolish();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

    // The text's size as one line with mnemonics shown, in the option's font.
    QSize textSize() const;
    // For the vertical variant.
    void setDefaultSpacing(int spacing) { m_defaultSpacing = spacing; }

private:
    void setUp();
    QVariant images() const { return {}; }
    QVariant checkImages() const { return {}; }
    QVariant spacingValue() const { return m_spacing; }
    void editDescription(NQUQssParse::ImagesModes& description, const QString& path, const QColor& color,
                         NQUStyle::ImageMode mode);
    void rebuild(QList<Slot>& set, const NQUQssParse::ImagesModes& description, bool drop);

    int m_spacing = 4;
    int m_defaultSpacing = 4;
    bool m_hoverEffect = false;
    QSize m_imageSize{-1, -1};
    QList<Slot> m_images;
    QList<Slot> m_checkImages;
    NQUQssParse::ImagesModes m_imagesDescription;
    NQUQssParse::ImagesModes m_checkImagesDescription;
    QMetaObject::Connection m_screenConnection;
};
