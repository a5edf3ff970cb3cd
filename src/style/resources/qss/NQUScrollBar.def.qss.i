// Scroll bar: handle colour and metrics of the overlay look.
## @OS_COLOR_SCROLLBAR_HANDLE = qtColor('#a0a0a0')
## @OS_METRIC_SCROLLBAR_THICKNESS = '10px'
## @OS_METRIC_SCROLLBAR_RADIUS = '5px'
