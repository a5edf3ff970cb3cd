// Separator lines.
## @NQU_HLINE_THICKNESS = '1px'
## @NQU_HLINE_COLOR = qtColor('#3c3c3c')
## @NQU_VLINE_THICKNESS = '1px'
## @NQU_VLINE_COLOR = qtColor('#3c3c3c')
