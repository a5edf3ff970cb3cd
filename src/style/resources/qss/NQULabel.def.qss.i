// Label: OS_FONT_LABEL_SIZE is left undefined, so the sheet uses the base font's size; an
// application's global.qss.def may define it.
