#pragma once

// The page's scripts, written into it whole. None of them writes a
// comment of the form that starts with two slashes, since a page must
// hold nothing that looks like a reference elsewhere.

namespace rectool {

// The data of the page and the zoom of its plots: every plot's trace,
// axes and marks drawn anew for the view from the finest data that fills
// it, through the samples where the page holds them closely enough; the
// readout under the pointer; the command of a page of the view where the
// page holds nothing finer. It sets window.rectoolPage for the others.
extern const char* const kPageScript;

// The spectrograms: painted from their embedded values, stretched when
// zoomed, or computed anew from the samples where the page holds them.
extern const char* const kSpectrogramScript;

// The traces of the day plot.
extern const char* const kDayPlotScript;

// The page of a timeline's: the coverage bars take the view of the plots.
extern const char* const kTimelineScript;

}  // namespace rectool
