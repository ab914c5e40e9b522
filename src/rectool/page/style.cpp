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
.summary { display: grid; grid-template-columns: repeat(auto-fit, minmax(22em, 1fr));
  gap: 0.4em 1.5em; font-size: 0.82em; align-items: start; }
.summary > div { min-width: 0; overflow-x: auto; }
.summary table { border-collapse: collapse; width: 100%; margin-bottom: 0.5em; }
.summary caption { text-align: left; font-weight: bold; padding-bottom: 0.2em; }
.summary th, .summary td { border-bottom: 1px solid #e4e4e4; padding: 1px 6px 1px 0;
  text-align: left; font-weight: normal; vertical-align: top; }
.summary th { color: #555; white-space: nowrap; }
table.figures td { text-align: right; font-variant-numeric: tabular-nums; }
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
i.key.bit1 { background: #bcbd22; } i.key.mixed { background: #555; }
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
svg .gap { fill: #6f6f6f; fill-opacity: 0.3; stroke: #6f6f6f; stroke-width: 4px; }
svg .overlap { fill: #8e44ad; fill-opacity: 0.3; stroke: #8e44ad; stroke-width: 4px; }
svg .damage { fill: #d62728; fill-opacity: 0.3; stroke: #d62728; stroke-width: 4px; }
svg .alarm { fill: #ff9f1c; stroke: #ff9f1c; stroke-width: 4px; }
svg .clip { fill: #e6007e; stroke: #e6007e; stroke-width: 4px; }
svg rect:target { stroke: #000; }
svg .state { stroke-width: 2px; } svg .state.clear { fill: #dcdcdc; stroke: #dcdcdc; }
svg .state.bit0 { fill: #17becf; stroke: #17becf; } svg .state.bit1 { fill: #bcbd22; stroke: #bcbd22; }
svg .state.mixed { fill: #555; stroke: #555; }
.taxis { position: relative; height: 2.4em; font-size: 11px; color: #444; }
.taxis .tick { position: absolute; top: 2px; transform: translateX(-50%); text-align: center;
  white-space: nowrap; line-height: 1.25; }
.taxis .tick b { font-weight: bold; color: #222; }
.selection { position: absolute; top: 0; height: 182px; background: rgba(31,95,168,0.15);
  border: 1px solid #1f5fa8; box-sizing: border-box; pointer-events: none; }
#blocks table { border-collapse: collapse; font-size: 0.82em; }
#blocks td, #blocks th { border: 1px solid #ccc; padding: 1px 6px; text-align: right; }
#blocks tr.damaged td { background: #fde7e7; color: #8b0000; text-align: left; }
#blocks summary { cursor: pointer; margin-bottom: 0.4em; }
@media print {
  body { margin: 0; } .zoombar { display: none; } .plotarea { cursor: auto; }
  .findings ul { max-height: none; overflow: visible; }
  .summary { grid-template-columns: 1fr; } .summary > div { overflow: visible; }
}
)css";

// Zoom: every plot's viewBox narrows to the stretch dragged across, its
// trace is drawn again from the finest embedded envelope that fills it,
// and its value and time axes follow. Reset puts back what the page came
// with.
const char* const kPageScript = R"js(
(function () {
  "use strict";
  var plots = document.getElementById("plots");
  if (!plots || !window.atob) { return; }
  var W = 2000, H = 180, DAY = 86400000;
  var start = Number(plots.dataset.start), end = Number(plots.dataset.end);
  var total = end - start;
  var msPerSample = Number(plots.dataset.msPerSample) || 1;
  var least = Math.max(W * 8 * msPerSample / total, W / 4096);
  var STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000,
    60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000,
    43200000, 86400000, 172800000, 604800000];
  var figures = Array.prototype.slice.call(plots.querySelectorAll("figure.channel"));
  var view = [0, W];
  var reset = document.getElementById("zoom-reset");
  var range = document.getElementById("zoom-range");
  var bar = plots.querySelector(".zoombar");

  var parts = figures.map(function (f) {
    var p = {
      figure: f,
      plot: f.querySelector("svg.plot"),
      status: f.querySelector("svg.status"),
      grid: f.querySelector("svg.plot .grid"),
      trace: f.querySelector("svg.plot .trace"),
      yticks: f.querySelector(".yticks"),
      axis: f.querySelector(".taxis"),
      area: f.querySelector(".plotarea"),
      levels: null
    };
    p.saved = { grid: p.grid.innerHTML, trace: p.trace.getAttribute("d"),
      yticks: p.yticks.innerHTML, axis: p.axis.innerHTML, range: range.textContent };
    return p;
  });

  function decode(el) {
    var text = el.textContent.replace(/\s+/g, "").replace(/-/g, "+").replace(/_/g, "/");
    while (text.length % 4) { text += "="; }
    var bin = atob(text), n = bin.length >> 2;
    var lo = new Int16Array(n), hi = new Int16Array(n);
    for (var i = 0; i < n; i++) {
      var k = 4 * i;
      lo[i] = (bin.charCodeAt(k) | bin.charCodeAt(k + 1) << 8) << 16 >> 16;
      hi[i] = (bin.charCodeAt(k + 2) | bin.charCodeAt(k + 3) << 8) << 16 >> 16;
    }
    return { n: n, lo: lo, hi: hi };
  }
  function levelsOf(p) {
    if (!p.levels) {
      p.levels = Array.prototype.map.call(p.figure.querySelectorAll("script.level"), decode);
    }
    return p.levels;
  }
  function iso(t) { return new Date(t).toISOString(); }
  function fdiv(a, b) { return Math.floor(a / b); }

  function timeTicks(a, b) {
    var span = Math.max(b - a, 1), step = 0, i;
    for (i = 0; i < STEPS.length; i++) {
      if (fdiv(span, STEPS[i]) <= 8) { step = STEPS[i]; break; }
    }
    if (!step) { step = (fdiv(span, 8 * DAY) + 1) * DAY; }
    var day = fdiv(a, DAY) * DAY, out = [];
    for (var t = day + (fdiv(a - day - 1, step) + 1) * step; t <= b; t += step) {
      var s = iso(t), midnight = fdiv(t, DAY) * DAY === t;
      out.push({ at: t, midnight: midnight,
        time: step >= DAY ? s.slice(0, 10) : s.slice(11, step < 1000 ? 23 : step < 60000 ? 19 : 16),
        date: step < DAY && (out.length === 0 || midnight) ? s.slice(0, 10) : "" });
    }
    return out;
  }
  function valueScale(min, max) {
    var low = min, high = max;
    if (max - min < 2) { low -= 1; high += 1; }
    for (var m = 1; ; m *= 10) {
      for (var f = 0; f < 3; f++) {
        var step = [1, 2, 5][f] * m, first = -fdiv(-low, step), last = fdiv(high, step);
        if (last - first > 4) { continue; }
        if (last - first < 2) { low = fdiv(low, step) * step; high = -fdiv(-high, step) * step; }
        var ticks = [];
        for (var v = -fdiv(-low, step) * step; v <= high; v += step) { ticks.push(v); }
        return { low: low, high: high, ticks: ticks };
      }
    }
  }
  function xOf(t) { return W * (t - start) / total; }

  function draw(p, a, b) {
    var levels = levelsOf(p), width = p.plot.clientWidth || 1000, level = levels[levels.length - 1];
    for (var k = 0; k < levels.length; k++) {
      if (levels[k].n * (view[1] - view[0]) / W >= width) { level = levels[k]; break; }
    }
    var per = W / level.n;
    var i0 = Math.max(0, Math.floor(view[0] / per) - 1), i1 = Math.min(level.n, Math.ceil(view[1] / per) + 1);
    var min = 32767, max = -32768, i;
    for (i = i0; i < i1; i++) {
      if (level.lo[i] <= level.hi[i]) { min = Math.min(min, level.lo[i]); max = Math.max(max, level.hi[i]); }
    }
    if (min > max) { min = 0; max = 0; }
    var sc = valueScale(min, max);
    function y(v) { return (H * (sc.high - v) / (sc.high - sc.low)).toFixed(2); }
    var d = [], top = [], bottom = [];
    function flush() {
      if (top.length) { d.push("M" + top.join("L") + "L" + bottom.reverse().join("L") + "Z"); }
      top = []; bottom = [];
    }
    for (i = i0; i < i1; i++) {
      if (level.lo[i] > level.hi[i]) { flush(); continue; }
      var x = ((i + 0.5) * per).toFixed(3);
      top.push(x + " " + y(level.hi[i]));
      bottom.push(x + " " + y(level.lo[i]));
    }
    flush();
    p.trace.setAttribute("d", d.join(""));
    var grid = "", labels = "";
    sc.ticks.forEach(function (v) {
      grid += '<line class="' + (v === 0 ? "zero" : "ygrid") + '" x1="0" x2="' + W + '" y1="' + y(v) + '" y2="' + y(v) + '"/>';
      labels += '<text x="58" y="' + (Number(y(v)) + 4).toFixed(1) + '">' + v + "</text>";
    });
    var ticks = timeTicks(a, b), axis = "";
    ticks.forEach(function (t) {
      var x = xOf(t.at).toFixed(3);
      grid += '<line class="tgrid' + (t.midnight ? " midnight" : "") + '" x1="' + x + '" x2="' + x + '" y1="0" y2="' + H + '"/>';
      axis += '<span class="tick' + (t.midnight ? " midnight" : "") + '" data-at="' + t.at + '" style="left:' +
        ((t.at - a) / (b - a) * 100).toFixed(3) + '%">' + t.time + (t.date ? "<br><b>" + t.date + "</b>" : "") + "</span>";
    });
    p.grid.innerHTML = grid;
    p.yticks.innerHTML = labels;
    p.axis.innerHTML = axis;
  }

  function setView(v0, v1) {
    v0 = Math.max(0, v0); v1 = Math.min(W, v1);
    if (v1 - v0 < least) {
      var mid = (v0 + v1) / 2;
      v0 = Math.max(0, Math.min(W - least, mid - least / 2)); v1 = Math.min(W, v0 + least);
    }
    view = [v0, v1];
    var zoomed = v0 > 0 || v1 < W;
    var a = Math.round(start + total * v0 / W), b = Math.round(start + total * v1 / W);
    parts.forEach(function (p) {
      [p.plot, p.status].forEach(function (s) {
        var box = s.viewBox.baseVal;
        s.setAttribute("viewBox", v0 + " " + box.y + " " + (v1 - v0) + " " + box.height);
      });
      if (zoomed) {
        draw(p, a, b);
      } else {
        p.grid.innerHTML = p.saved.grid; p.trace.setAttribute("d", p.saved.trace);
        p.yticks.innerHTML = p.saved.yticks; p.axis.innerHTML = p.saved.axis;
      }
    });
    plots.dataset.viewStart = a;
    plots.dataset.viewEnd = b;
    plots.classList.toggle("zoomed", zoomed);
    reset.disabled = !zoomed;
    range.textContent = zoomed ? iso(a) + " to " + iso(b) + " (UTC)" : parts.length ? parts[0].saved.range : "";
  }
  function resetView() { setView(0, W); }

  var drag = null;
  parts.forEach(function (p) {
    p.area.addEventListener("pointerdown", function (e) {
      if (e.button !== 0) { return; }
      var box = p.plot.getBoundingClientRect();
      var sel = document.createElement("div");
      sel.className = "selection";
      p.area.appendChild(sel);
      drag = { p: p, box: box, x0: e.clientX, x1: e.clientX, sel: sel };
      p.area.setPointerCapture(e.pointerId);
      e.preventDefault();
      move(e);
    });
    p.area.addEventListener("pointermove", move);
    p.area.addEventListener("pointerup", function (e) {
      if (!drag) { return; }
      move(e);
      var d = drag, lo = Math.min(d.x0, d.x1), hi = Math.max(d.x0, d.x1);
      d.sel.remove();
      drag = null;
      if (hi - lo < 4) { return; }
      var f0 = Math.max(0, Math.min(1, (lo - d.box.left) / d.box.width));
      var f1 = Math.max(0, Math.min(1, (hi - d.box.left) / d.box.width));
      var span = view[1] - view[0];
      setView(view[0] + f0 * span, view[0] + f1 * span);
    });
    p.area.addEventListener("pointercancel", function () {
      if (drag) { drag.sel.remove(); drag = null; }
    });
    p.area.addEventListener("dblclick", resetView);
  });
  function move(e) {
    if (!drag) { return; }
    drag.x1 = e.clientX;
    var lo = Math.max(drag.box.left, Math.min(drag.x0, drag.x1));
    var hi = Math.min(drag.box.right, Math.max(drag.x0, drag.x1));
    drag.sel.style.left = (lo - drag.box.left) + "px";
    drag.sel.style.width = Math.max(0, hi - lo) + "px";
  }
  reset.addEventListener("click", resetView);
  document.addEventListener("keydown", function (e) { if (e.key === "Escape") { resetView(); } });
  Array.prototype.forEach.call(document.querySelectorAll(".findings a[data-from]"), function (a) {
    a.addEventListener("click", function () {
      var from = Number(a.dataset.from), to = Number(a.dataset.to);
      var half = Math.max((to - from) * 2, total / 64) / 2, mid = (from + to) / 2;
      setView(xOf(mid - half), xOf(mid + half));
    });
  });
  bar.hidden = false;
  setView(0, W);
})();
)js";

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

// The bars take the plots' view whenever the zoom sets it, and the time
// axis under the first plot; a double-click on them resets the zoom.
const char* const kTimelineScript = R"js(
(function () {
  "use strict";
  var plots = document.getElementById("plots"), cover = document.getElementById("coverage");
  if (!plots || !cover || !window.MutationObserver) { return; }
  var first = plots.querySelector("svg.plot"), axis = plots.querySelector(".taxis");
  var own = cover.querySelector(".taxis");
  var bars = Array.prototype.slice.call(cover.querySelectorAll("svg.bar"));
  if (!first || !axis || !own) { return; }
  function follow() {
    var box = first.viewBox.baseVal;
    bars.forEach(function (s) {
      s.setAttribute("viewBox", box.x + " 0 " + box.width + " " + s.viewBox.baseVal.height);
    });
    own.innerHTML = axis.innerHTML;
  }
  new MutationObserver(follow).observe(plots,
    { attributes: true, attributeFilter: ["data-view-start", "data-view-end"] });
  cover.addEventListener("dblclick", function () {
    var reset = document.getElementById("zoom-reset");
    if (reset && !reset.disabled) { reset.click(); }
  });
  follow();
})();
)js";

}  // namespace rectool
