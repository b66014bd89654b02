// The sentences for model makers: the status line the menu would show, and what happened to a
// pair or a file in whole sentences, a rejection with its field and byte offset.
#pragma once

#include <string>
#include <vector>

#include "tools/check/models/pairs.h"
#include "assets/qelassets.h"
#include "tools/check/models/verdict.h"

namespace qelcheck {

// The status line the menu would show for the pair: the plug-in's message for a refused pair, or
// "acceptable" with the internal model name, mesh count and archive form.
[[nodiscard]] std::string PairStatusLine(const PairOutcome& pair);

// What happened to a pair, in sentences for a model maker: which file stopped it and why, or what
// the game would load.
[[nodiscard]] std::vector<std::string> ExplainPair(const PairOutcome& pair);

// The same for a file judged by itself.
[[nodiscard]] std::string FileStatusLine(const MdlVerdict& v);
[[nodiscard]] std::string FileStatusLine(const TexVerdict& v);
[[nodiscard]] std::vector<std::string> ExplainFile(const std::string& given, const MdlVerdict& v);
[[nodiscard]] std::vector<std::string> ExplainFile(const std::string& given, const TexVerdict& v);

// A rejection in whole sentences for a model maker: which file, the rule it broke, and the field
// and byte offset where that shows. `fileKind` is "model file" or "texture archive".
[[nodiscard]] std::string ExplainRejection(const char* fileKind, const qelassets::Rejection& why);

}  // namespace qelcheck
