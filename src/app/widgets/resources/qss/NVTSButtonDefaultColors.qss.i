// Default state colours of the image buttons: a colour a button does not set comes from the
// global values.
## if @normal_color?
## @normal = @normal_color
## else
## @normal = @BUTTON_NORMAL_COLOR
## endif
## if @pressed_color?
## @pressed = @pressed_color
## else
## @pressed = @BUTTON_PRESSED_COLOR
## endif
## if @disabled_color?
## @disabled = @disabled_color
## else
## @disabled = @BUTTON_DISABLED_COLOR
## endif
## if @hover_color?
## @hover = @hover_color
## else
## @hover = @BUTTON_HOVER_COLOR
## endif
