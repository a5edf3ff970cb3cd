/*
 * Hands the parent to the base meter and adds no behaviour.
 */
#include "app/widgets/NVTSLevelmeterHMono.h"

NVTSLevelmeterHMono::NVTSLevelmeterHMono(QWidget* parent)
    : NQULevelMeter(parent)
{
}

NVTSLevelmeterHMono::~NVTSLevelmeterHMono() = default;
