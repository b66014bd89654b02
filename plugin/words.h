// The plug-in's texts as constants, one for each row of plugin/words.def: what it shows, logs
// and sends to a debugger, and the names and patterns it hands the host. The plug-in's code
// takes every text from here. Only the texts are expanded, so the rows' meanings for players
// never reach the module. Portable: it needs nothing but the compiler.
#pragma once

#define QUENMARL_WORD_TEXT_char(text) text
#define QUENMARL_WORD_TEXT_wchar_t(text) L"" text
#define QUENMARL_WORD(name, type, channel, form, text, inLog, means, toDo) \
    constexpr type name[] = QUENMARL_WORD_TEXT_##type(text);
#include "plugin/words.def"
#undef QUENMARL_WORD
#undef QUENMARL_WORD_TEXT_char
#undef QUENMARL_WORD_TEXT_wchar_t
