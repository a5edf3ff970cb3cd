// Radio button: fill and mark colours per state (the marks are images; the mark colours are for
// code that draws its own), and the spacing between indicator and text.
## @OS_COLOR_RADIO_FILL = @OS_COLOR_CONTROL
## @OS_COLOR_RADIO_FILL_PRESSED = @OS_COLOR_CONTROL_PRESSED
## @OS_COLOR_RADIO_FILL_DISABLED = qtColor(gray)
## @OS_COLOR_RADIO_FILL_INACTIVE = @OS_COLOR_CONTROL
## @OS_COLOR_RADIO_FILL_ON = @OS_COLOR_CONTROL_ACCENT
## @OS_COLOR_RADIO_FILL_ON_PRESSED = @OS_COLOR_CONTROL_ACCENT_PRESSED
## @OS_COLOR_RADIO_FILL_ON_DISABLED = qtColor(gray)
## @OS_COLOR_RADIO_MARK = qtColor(white)
## @OS_COLOR_RADIO_MARK_PRESSED = qtColor(white)
## @OS_COLOR_RADIO_MARK_DISABLED = qtColor(black)
## @OS_COLOR_RADIO_MARK_INACTIVE = qtColor(black)
## @OS_COLOR_RADIO_MARK_ON = qtColor(white)
## @OS_COLOR_RADIO_MARK_ON_PRESSED = qtColor(white)
## @OS_COLOR_RADIO_MARK_ON_DISABLED = qtColor(black)
## @OS_METRIC_RADIO_SPACING = '4px'
