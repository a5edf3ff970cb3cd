// Progress bar: used by the sheet on Windows only.
## @OS_COLOR_PROGRESS_BG = qtColor('#222222')
## @OS_COLOR_PROGRESS_CHUNK = @OS_COLOR_CONTROL_ACCENT
## @OS_METRIC_PROGRESS_THICKNESS = '6px'
## @OS_METRIC_PROGRESS_RADIUS = '5px'
