// Connects the stand-ins' log hook (stand-in-log/StandInLog.h) to this log: each module a
// stand-in declared becomes a log module of its own, switched by the same text commands, and
// its lines are written with the program's. Called once at start-up, before other threads run.
#pragma once

void NplConnectStandInLog();
