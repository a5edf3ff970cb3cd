// Switch: the pill's fill per state, the knob images and metrics (the spacing is the check
// box's, defined again with the same value).
## @OS_COLOR_SWITCH_FILL = qtColor(black)
## @OS_COLOR_SWITCH_FILL_DISABLED = qtColor(black)
## @OS_COLOR_SWITCH_FILL_PRESSED = @OS_COLOR_CONTROL_PRESSED
## @OS_COLOR_SWITCH_FILL_ON = @OS_COLOR_CONTROL_ACCENT
## @OS_COLOR_SWITCH_FILL_ON_DISABLED = qtColor(black)
## @OS_COLOR_SWITCH_FILL_ON_PRESSED = @OS_COLOR_CONTROL_ACCENT_PRESSED
## @OS_METRIC_CHECKBOX_SPACING = '4px'
## @OS_METRIC_CHECKBOX_MARGIN = '2px 1px'
## @OS_METRIC_CHECKBOX_KNOB_RADIUS = 8
## @OS_SHAPE_SWITCH = "switch-indicator"
## @OS_SHAPE_SWITCH_GREY = "switch-indicator-grey"
