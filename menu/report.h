// Report, the one way an outcome is told.
#pragma once

#include "plugin/state.h"

// Makes `message` the status line, sends it to the debugger output and appends it to the log.
QUENMARL_PRIVATE void Report(const char* message);
