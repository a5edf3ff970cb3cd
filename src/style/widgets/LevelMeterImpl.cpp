/*
 * Gives the abstract drawing half its virtual destructor, defined out of line.
 */
#include "style/widgets/LevelMeterImpl.h"

NQULevelMeterImpl::~NQULevelMeterImpl() = default;
