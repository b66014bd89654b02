// The plug-in's state: fixed static storage, zero at load except the status line, living
// for the whole process. The plug-in is one translation unit, so all of it has internal linkage.
#pragma once

#include <cstdint>

// Host attachment.
static wchar_t gModModelsDir[260];         // the executable's folder + "ModModels", no trailing backslash
static std::uintptr_t gOriginalFrameFn;    // the host frame function once the hook is installed

// The plug-in's frame function, entered from the patched host call site.
static void QUENMARL_THISCALL OnFrame(void* frame);
