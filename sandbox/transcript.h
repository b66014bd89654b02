// The transcript: one JSON object per line and frame, then one with the log's whole content.
// Portable; see docs/sandbox.md for the format.
#pragma once

#include <string>

#include "record.h"

namespace sandbox {

// One line (without its line feed) for a frame.
std::string FrameJson(const FrameRecord& frame);
// The closing line (without its line feed): {"log": s}.
std::string LogJson(const std::string& logBytes);

}  // namespace sandbox
