// A circular push button: the including sheet defines @diameter (a number of pixels) and
// @background. No sheet of this folder includes it.
## if @diameter?
## else
## error "No diameter defined"
## endif
## if @background?
## else
## error "No background defined"
## endif
## @side = '' . @diameter . 'px'
## @radius = '' . (@diameter / 2) . 'px'
QPushButton {
    min-width: @side;
    max-width: @side;
    min-height: @side;
    max-height: @side;
    border: none;
    border-radius: @radius;
    background-color: @background;
}
