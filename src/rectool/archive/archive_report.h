#pragma once

#include "rectool/archive/archive_run.h"
#include "rectool/output/sink.h"

// The report of an archive run: for each day file the samples added, those
// already present and those in conflict, with the conflicts' spans; the
// totals at the end. As text, and as one JSON document with the same.

namespace rectool {

void writeArchiveText(Sink& out, const ArchiveOutcome& outcome);
void writeArchiveJson(Sink& out, const ArchiveOutcome& outcome);

}  // namespace rectool
