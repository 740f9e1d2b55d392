// Command dispatcher: the ordered keyword tables of every command kind.
//
// cScriptRunner::Dispatch (script_runner.h) executes one command record on the
// render thread. For each kind, an ordered table of {keyword, handler} is
// walked and the first keyword contained in the record's word (substring,
// case-sensitive) decides. These functions expose the tables' order and the
// matching rule to tests.
#pragma once

#include <cstdint>
#include <vector>

// The keywords of a command kind in the order they are tried (statement kinds
// 0..16, delete, new and status requests); empty for the load request, which
// probes files instead, and for kinds without commands.
std::vector<const char*> DispatchKeywords(uint8_t kind);

// Index in DispatchKeywords(kind) of the keyword that decides for `word`, or
// -1 when none is contained in it.
int DispatchMatch(uint8_t kind, const char* word);
