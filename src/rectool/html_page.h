#pragma once

#include <string>

#include "rectool/envelope.h"
#include "rectool/sink.h"
#include "rectool/summary.h"

namespace rectool {

// One self-contained HTML page: the summary, one SVG plot per channel of
// its envelope with gaps, damage and alarms marked, and the block table.
// It refers to nothing outside itself.
void writeHtmlPage(const Summary& summary, const Envelope& envelope, Sink& out);

}  // namespace rectool
