#include "rectool/page/style.h"

namespace rectool {

// Marks take their width on screen from a stroke that does not scale with
// the plot, so that the shortest gap is 4 px wide however wide the window
// or the printed page.
const char* const kPageStyle = R"css(
body { font-family: sans-serif; margin: 1.5em; color: #222; background: #fff; }
* { -webkit-print-color-adjust: exact; print-color-adjust: exact; }
h1 { font-size: 1.3em; margin: 0 0 0.4em 0; } h2 { font-size: 1.1em; margin: 1em 0 0.4em 0; }
h3 { font-size: 1em; margin: 0 0 0.3em 0; }
.banner { padding: 0.5em 0.8em; border-left: 6px solid; margin: 0 0 0.8em 0; }
.banner.clean { background: #e7f5ea; border-color: #2e8b47; }
.banner.findings { background: #fff3dc; border-color: #c77c00; }
.banner.damaged { background: #fde7e7; border-color: #c62828; }
.summary { display: flex; flex-wrap: wrap; gap: 0.4em 1.5em; font-size: 0.82em;
  align-items: flex-start; }
.summary > div { flex: 1 1 22em; min-width: min-content; max-width: 100%; }
table.fields td { overflow-wrap: anywhere; }
table.figures td { white-space: nowrap; }
.summary table { border-collapse: collapse; width: 100%; margin-bottom: 0.5em; }
.summary caption { text-align: left; font-weight: bold; padding-bottom: 0.2em; }
.summary th, .summary td { border-bottom: 1px solid #e4e4e4; padding: 1px 6px 1px 0;
  text-align: left; font-weight: normal; vertical-align: top; }
.summary th { color: #555; }
table.figures td { text-align: right; font-variant-numeric: tabular-nums; }
table.figures th { text-align: right; } table.figures th:first-child { text-align: left; }
td.hot { color: #b0005e; font-weight: bold; }
.findings ul { margin: 0; padding-left: 1.2em; max-height: 16em; overflow-y: auto; }
.findings li::marker { color: #999; }
.findings li.gap::marker, .findings li.damage::marker, .findings li.overlap::marker,
.findings li.alarm::marker, .findings li.clip::marker { content: "\25A0  "; }
.findings li.gap::marker { color: #6f6f6f; } .findings li.overlap::marker { color: #8e44ad; }
.findings li.damage::marker { color: #d62728; } .findings li.alarm::marker { color: #ff9f1c; }
.findings li.clip::marker { color: #e6007e; }
a { color: #1a56a0; }
.legend { font-size: 0.85em; margin: 0.3em 0; }
.legend span { margin-right: 1.2em; white-space: nowrap; }
i.key { display: inline-block; width: 1.4em; height: 0.8em; margin-right: 0.3em;
  vertical-align: baseline; border: 1px solid transparent; }
i.key.trace { background: #1f5fa8; height: 0.25em; vertical-align: middle; }
i.key.gap { background: rgba(111,111,111,0.3); border: 2px solid #6f6f6f; }
i.key.overlap { background: rgba(142,68,173,0.3); border: 2px solid #8e44ad; }
i.key.damage { background: rgba(214,39,40,0.3); border: 2px solid #d62728; }
i.key.alarm { background: #ff9f1c; } i.key.clip { background: #e6007e; }
i.key.midnight { border-left: 2px dashed #777; width: 0.6em; }
i.key.clear { background: #dcdcdc; } i.key.bit0 { background: #17becf; }
i.key.bit1 { background: #bcbd22; }
.zoombar { font-size: 0.85em; margin: 0.3em 0; } .zoombar .hint { color: #666; }
figure.channel { margin: 0 0 0.8em 0; break-inside: avoid; }
figcaption { font-weight: bold; font-size: 0.95em; margin-bottom: 2px; }
.plotrow { display: flex; align-items: flex-start; }
svg.yaxis { flex: none; overflow: visible; }
svg.yaxis text { font-size: 11px; fill: #444; text-anchor: end; }
svg.yaxis text.unit { text-anchor: middle; fill: #666; }
.plotarea { flex: 1 1 auto; min-width: 0; position: relative; touch-action: pan-y;
  cursor: crosshair; user-select: none; }
svg.plot { display: block; width: 100%; height: 182px; box-sizing: border-box;
  border: 1px solid #b0b0b0; background: #fff; }
svg.status { display: block; width: 100%; height: 8px; margin-top: 2px; }
svg.plot *, svg.status * { vector-effect: non-scaling-stroke; }
svg .ygrid, svg .tgrid { stroke: #e8e8e8; stroke-width: 1px; }
svg .tgrid.midnight { stroke: #777; stroke-dasharray: 4 3; }
svg .zero { stroke: #888; stroke-width: 1px; }
svg .trace { fill: #1f5fa8; stroke: #1f5fa8; stroke-width: 1px; }
svg .trace.line { fill: none; stroke-width: 1.5px; stroke-linejoin: round; }
svg .dots { fill: none; stroke: #1f5fa8; stroke-width: 5px; stroke-linecap: round; }
svg .gap { fill: #6f6f6f; fill-opacity: 0.3; stroke: #6f6f6f; stroke-width: 4px; }
svg .overlap { fill: #8e44ad; fill-opacity: 0.3; stroke: #8e44ad; stroke-width: 4px; }
svg .damage { fill: #d62728; fill-opacity: 0.3; stroke: #d62728; stroke-width: 4px; }
svg .alarm { fill: #ff9f1c; stroke: #ff9f1c; stroke-width: 4px; }
svg .clip { fill: #e6007e; stroke: #e6007e; stroke-width: 4px; }
svg rect:target { stroke: #000; }
svg .state { stroke-width: 2px; } svg .state.clear { fill: #dcdcdc; stroke: #dcdcdc; }
svg .state.bit0 { fill: #17becf; stroke: #17becf; } svg .state.bit1 { fill: #bcbd22; stroke: #bcbd22; }
.scripted g.marks { display: none; }
svg .live .clip, svg .live .alarm, svg .live .state { stroke: none; }
.taxis { position: relative; height: 2.4em; font-size: 11px; color: #444; }
.taxis .tick { position: absolute; top: 2px; transform: translateX(-50%); text-align: center;
  white-space: nowrap; line-height: 1.25; }
.taxis .tick b { font-weight: bold; color: #222; }
.taxis .tick.right { transform: translateX(-100%); text-align: right; }
.selection { position: absolute; top: 0; height: 182px; background: rgba(31,95,168,0.15);
  border: 1px solid #1f5fa8; box-sizing: border-box; pointer-events: none; }
.spectrogram-row { display: flex; align-items: flex-start; margin-top: 4px; }
svg.faxis { flex: none; overflow: visible; }
svg.faxis text { font-size: 10px; fill: #444; text-anchor: end; }
svg.faxis text.unit { text-anchor: middle; fill: #666; }
.spectrogram-area { flex: 1 1 auto; min-width: 0; }
canvas.spectrogram { display: block; width: 100%; height: 90px; box-sizing: border-box;
  border: 1px solid #b0b0b0; }
.spectrogram-info { font-size: 11px; color: #444; margin: 2px 0 0 0; }
.colorbar { display: inline-block; width: 10em; height: 0.8em; vertical-align: middle; }
#readout { position: fixed; z-index: 2; pointer-events: none; background: rgba(255,255,255,0.92);
  border: 1px solid #888; padding: 1px 5px; font-size: 12px; white-space: pre;
  font-variant-numeric: tabular-nums; }
#zoom-command { font-size: 0.85em; } #zoom-command code { overflow-wrap: anywhere; }
figcaption .scale { font-weight: normal; font-size: 0.85em; color: #555; margin-left: 0.6em; }
.window, .sections { font-size: 0.9em; }
.dayinfo { font-size: 0.85em; color: #444; max-width: 60em; }
figure.day { margin: 0 0 1em 0; break-inside: avoid; }
.dayrow { display: flex; align-items: flex-start; }
.daylabels { flex: none; width: 11em; position: relative; font-size: 10px; color: #444; }
.daylabels .line { position: absolute; right: 6px; line-height: 24px; white-space: nowrap; }
.daylabels .line b { font-weight: bold; color: #222; }
.dayarea { flex: 1 1 auto; min-width: 0; position: relative; box-sizing: content-box;
  border: 1px solid #b0b0b0; background: repeating-linear-gradient(#fff 0 23px, #eee 23px 24px); }
canvas.day { display: block; width: 100%; height: 100%; }
svg.daymarks { position: absolute; left: 0; top: 0; width: 100%; height: 100%; }
svg.daymarks * { vector-effect: non-scaling-stroke; }
#blocks table { border-collapse: collapse; font-size: 0.82em; }
#blocks td, #blocks th { border: 1px solid #ccc; padding: 1px 6px; text-align: right; }
#blocks tr.damaged td { background: #fde7e7; color: #8b0000; text-align: left; }
#blocks summary { cursor: pointer; margin-bottom: 0.4em; }
@media print {
  body { margin: 0; } .zoombar { display: none; } .plotarea { cursor: auto; }
  .findings ul { max-height: none; overflow: visible; }
  .summary > div { flex-basis: 100%; }
}
)css";

// The bars line up with the plots: the same left margin as their value
// axis, the same border, so that a time lies at one x on both.
const char* const kTimelineStyle = R"css(
#coverage .bars { margin-left: 64px; }
.bar { margin: 0 0 3px 0; }
.barname { font-size: 11px; color: #444; white-space: nowrap; overflow: hidden;
  text-overflow: ellipsis; line-height: 1.35; }
.barname .file { font-weight: bold; color: #222; text-decoration: none; }
svg.bar { display: block; width: 100%; height: 12px; box-sizing: border-box;
  border: 1px solid #b0b0b0; background: #f4f4f4; }
svg.bar * { vector-effect: non-scaling-stroke; }
svg .cover { fill: #3d9c5a; stroke: #3d9c5a; stroke-width: 1px; }
i.key.cover { background: #3d9c5a; }
.leftout { font-size: 0.85em; color: #8b0000; }
#recordings table { border-collapse: collapse; font-size: 0.82em; margin-bottom: 0.6em; }
#recordings td, #recordings th { border: 1px solid #ccc; padding: 1px 6px; text-align: right; }
#recordings td:first-child, #recordings .stretches td:last-child { text-align: left; }
#recordings tr.damaged td { background: #fde7e7; color: #8b0000; text-align: left; }
#recordings summary { cursor: pointer; margin-bottom: 0.4em; }
#recordings tr:target td { background: #fff3dc; }
)css";

}  // namespace rectool
