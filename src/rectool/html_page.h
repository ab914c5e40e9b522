#pragma once

#include <span>
#include <string>

#include "rectool/envelope.h"
#include "rectool/sink.h"
#include "rectool/summary.h"

namespace rectool {

// The envelopes a page embeds, as multiples of the columns it draws: its
// zoom stays sharp down to a sixteenth of the recording.
inline constexpr std::int32_t kPageLevels[] = {1, 4, 16};

// One self-contained HTML page: a banner of the recording's state, the
// summary with its findings linked to the plots, one SVG plot per channel
// of the envelope levels[0] with every gap, overlap, damaged stretch,
// alarm, status run and full-scale sample marked, the finer levels for its
// zoom, and the block table. It refers to nothing outside itself and
// shows its plots without its script.
void writeHtmlPage(const Summary& summary, std::span<const Envelope> levels, Sink& out);

}  // namespace rectool
