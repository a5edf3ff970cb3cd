#pragma once

#include <functional>

namespace loopkeep_test
{
// How many times the calling thread allocated while running work. Other threads are not counted.
int allocationsWhile(const std::function<void()>& work);
} // namespace loopkeep_test
