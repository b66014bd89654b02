// The checker's judging and wording core: names and bytes in, verdicts and output lines out.
// No file system, no streams, no platform header, so the command-line tool and the web page
// (built for WebAssembly) judge and word everything the same way. One header for all of it;
// each job has its own:
//   read_status.h  how the reading of a file ended, and the readers' size limits
//   names.h        names: endings and partners, escaping for text and JSON, the menu's labels
//   verdict.h      a file's verdict from the validators, and its short phrases
//   pairs.h        a folder's entries, its pairs and extra entries, a pair judged in order
//   format.h       the output lines in text and JSON, and the severity of each
//   explain.h      the status lines and the sentences for model makers
#pragma once

#include "tools/check/explain.h"
#include "tools/check/format.h"
#include "tools/check/names.h"
#include "tools/check/pairs.h"
#include "tools/check/read_status.h"
#include "tools/check/verdict.h"
