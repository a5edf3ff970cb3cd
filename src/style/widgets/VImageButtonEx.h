// An image button with its image above its text. Optical alignment moves the block down
// by the font's descent (alignFull), half of it (alignHalf) or not at all (alignNone), so
// that the text's baseline rather than its descent box sits on the centre.
// Threads: GUI thread.
#pragma once

#include "style/widgets/ImageButtonEx.h"

class NQUVImageButtonEx : public NQUImageButtonEx {
    Q_OBJECT
    Q_PROPERTY(QString optical READ optical WRITE setOpticalIntl DESIGNABLE true SCRIPTABLE true STORED true)
public:
    explicit NQUVImageButtonEx(QWidget* parent = nullptr);
    NQUVImageButtonEx(const QString& text, QWidget* parent = nullptr);

    void setOptical(NQUStyle::OpticalAlignment optical);
    // A key of NQUStyle::OpticalAlignment; anything else gives alignFull.
    void setOpticalIntl(const QString& optical);
    NQUStyle::OpticalAlignment opticalAlignment() const { return m_optical; }

    QRect calculateLayoutBbox(QRect* imageRect = nullptr, QRect* textRect = nullptr) const override;

private:
    void setUp();
    QString optical() const { return QString(); }

    NQUStyle::OpticalAlignment m_optical = NQUStyle::alignFull;
};
