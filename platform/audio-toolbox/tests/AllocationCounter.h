#pragma once
// Counts heap allocations made by threads that switched counting on (malloc and its relatives
// are replaced in the test program; glibc allows that).

namespace AudioToolboxTest {
void countOnThisThread(bool on);
long allocationsCounted();
void resetAllocationCount();
}  // namespace AudioToolboxTest
