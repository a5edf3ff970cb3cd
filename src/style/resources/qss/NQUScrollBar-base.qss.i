// One direction of the overlay scroll bar; NQUScrollBar.qss sets @orient first.
QScrollBar:@orient {
    background: transparent;
    border: none;
    border-radius: @OS_METRIC_SCROLLBAR_RADIUS;
    margin: 0px;
}
## if @orient == 'horizontal'
QScrollBar:horizontal { height: @OS_METRIC_SCROLLBAR_THICKNESS; }
QScrollBar::handle:horizontal { min-width: 20px; }
## else
QScrollBar:vertical { width: @OS_METRIC_SCROLLBAR_THICKNESS; }
QScrollBar::handle:vertical { min-height: 20px; }
## endif
QScrollBar::handle:@orient { background: @OS_COLOR_SCROLLBAR_HANDLE; border-radius: @OS_METRIC_SCROLLBAR_RADIUS; }
QScrollBar::add-line:@orient, QScrollBar::sub-line:@orient { width: 0px; height: 0px; border: none; background: none; }
QScrollBar::add-page:@orient, QScrollBar::sub-page:@orient { background: none; }
