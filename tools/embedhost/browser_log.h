// The test browser's output: one "EMBEDHOST ..." line each, flushed, and kept so that a
// script can await a line it printed.
#pragma once

#include <string>

namespace tb {

void Say(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Everything said so far, lines joined by line feeds.
const std::string& SaidSoFar();

}  // namespace tb
