// The checker's judging and wording core: names and bytes in, verdicts and output lines out.
// No file system, no streams, no platform header, so the command-line tool and the web page
// (built for WebAssembly) judge and word everything the same way. One header for all of it;
// each job has its own:
//   core/read_status.h  how the reading of a file ended, and the readers' size limits
//   core/names.h        names: endings and partners, escaping for text and JSON, the menu's labels
//   models/verdict.h    a file's verdict from the validators, and its short phrases
//   models/pairs.h      a folder's entries, its pairs and extra entries, a pair judged in order
//   core/format.h       the output lines in text and JSON, and the severity of each
//   models/explain.h    the status lines and the sentences for model makers
// The game check (game/game.h) and the installation check's judging (install/install_core.h)
// belong to the same core.
#pragma once

#include "tools/check/models/explain.h"
#include "tools/check/core/format.h"
#include "tools/check/core/names.h"
#include "tools/check/models/pairs.h"
#include "tools/check/core/read_status.h"
#include "tools/check/models/verdict.h"
