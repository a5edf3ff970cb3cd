// A popup drawn as a speech balloon: a body with rounded corners and an arrow whose tip
// touches the anchor point. The body's colour is the palette's window colour (from the sheets).
// Threads: GUI thread.
#pragma once

#include "style/widgets/Popup.h"

class NQUBalloonPopup : public NQUPopup {
    Q_OBJECT
public:
    struct _geometry {
        double arrowLength = 0.0;     // depth of the arrow, added to the facing side's margin
        double arrowBase = 0.0;       // 0 or less: the anchor's side, else arrowLength
        double arrowTipRadius = 0.0;
        int sideMargin = 0;           // between the body's edge and the contents, all sides
        int cornerRadius = 0;
    };

    explicit NQUBalloonPopup(QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // Also sets the contents margins to sideMargin on all four sides.
    void setBalloonGeometry(const _geometry& geometry);
    const _geometry& balloonGeometry() const { return m_geometry; }

    std::unique_ptr<NQURoundedPolygon> contentsPath(bool grow) const override;
    QMargins visualMargins(_anchor placement) const override;
    int realAnchorThickness(_anchor placement) const override;

private:
    // The arrow's base before growing: arrowBase, else the anchor's side, else arrowLength.
    double arrowBaseWidth(_anchor placement) const;

    _geometry m_geometry;
};
