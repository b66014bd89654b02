// The status line and Report, the one way an outcome is told.
#pragma once

#include "../plugin/facts.h"

// The last report, shown at the foot of the menu. Always terminated.
static char gStatusLine[160] = QUENMARL_INITIAL_STATUS_LINE;

// Makes `message` the status line, sends it to the debugger output and appends it to the log.
static void Report(const char* message);
