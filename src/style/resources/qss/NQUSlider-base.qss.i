// One direction of the slider; NQUSlider.qss sets @orient and the images first.
## if @orient == 'horizontal'
QSlider::groove:horizontal { background: white; height: @thickness; margin: @groove_margin; }
## else
QSlider::groove:vertical { background: white; width: @thickness; margin: @groove_margin; }
## endif
QSlider::handle:@orient {
    image: url(@handle, ext: @ext);
    width: @handle_w;
    height: @handle_h;
    margin: @handle_margin;
}
## if @QT_EFFECT_HOVER
QSlider::handle:@orient:hover { image: url(@handle_hover, ext: @ext); }
## endif
QSlider::handle:@orient:pressed { image: url(@handle_pressed, ext: @ext); }
QSlider::handle:@orient:disabled { image: url(@handle_disabled, ext: @ext); }
QSlider::@fill_page:@orient { background: @OS_COLOR_SLIDER_GROOVE_FILL; }
QSlider::@rest_page:@orient { background: @OS_COLOR_SLIDER_GROOVE; }
QSlider::@fill_page:@orient:disabled { background: @OS_COLOR_SLIDER_GROOVE_FILL_DISABLED; }
QSlider::@rest_page:@orient:disabled { background: @OS_COLOR_SLIDER_GROOVE_DISABLED; }
