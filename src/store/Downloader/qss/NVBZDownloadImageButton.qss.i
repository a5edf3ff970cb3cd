// The small image buttons of a download row. The including sheet defines @image and
// @image_color, optionally @static_color (one image in one colour for every state) and @size.
## if @image?
## else
## error "No image defined"
## endif
## if @image_color?
## else
## error "No image color defined"
## endif
NQUImageButtonEx { background: transparent; border: none; }
## if @size?
NQUImageButtonEx { min-width: @size; max-width: @size; min-height: @size; max-height: @size; }
## endif
## if @static_color
NQUImageButtonEx { qproperty-images: images(ext: "svg", @image, normal: @image_color); }
## else
## @pressed = qtColor(@image_color, darker: 125)
## @disabled = qtColor(@image_color, darker: 200)
## @hover = qtColor(@image_color, lighter: 125)
NQUImageButtonEx {
    qproperty-images: images(ext: "svg", @image, normal: @image_color, pressed: @pressed, disabled: @disabled, hover: @hover);
}
## endif
