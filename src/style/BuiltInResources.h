#pragma once
// The style library's built-in resource sets, compiled in by rcc: the sheets (qtui_qss, at
// ":/qtui/qss") and the images (qtui_images, at ":/qtui/images"). Both are registered when the
// program loads; registering a set again changes nothing. Each function returns 1.
// GUI thread (or before the application object exists).

int qInitResources_qtui_qss();
int qCleanupResources_qtui_qss();
int qInitResources_qtui_images();
int qCleanupResources_qtui_images();
