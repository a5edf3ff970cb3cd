/*
 * Runs the generated resource initialiser once, guarded by a function-local static.
 */
#include "app/widgets/AppWidgetResources.h"

#include <QtGlobal>

int qInitResources_app_widgets();

void NVTSInitAppWidgetResources()
{
    static const int registered = qInitResources_app_widgets();
    (void)registered;
}
