#include "rectool/page/scripts.h"

namespace rectool {

// The view is a stretch of time [a, b) in ms. Unzoomed, the plots show
// what the page came with; zoomed, each plot's trace is drawn for the
// view, one column a pixel, from the coarsest data whose columns are no
// wider than a pixel: the envelopes the page holds and those merged from
// them, or its samples; where it holds the samples and fewer of them lie
// in view than pixels, as a line through them. Marks are drawn on their
// exact times whatever the view, at least 3 pixels wide.
const char* const kPageScript = R"js(
(function () {
  "use strict";
  var dataEl = document.getElementById("page-data");
  if (!dataEl || !window.atob || !window.JSON) { return; }
  var page = JSON.parse(dataEl.textContent);
  var W = 2000, H = 180, DAY = 86400000;
  var start = page.start, end = page.end, total = Math.max(end - start, 1);
  var ms = page.msPerSample || 1;
  var STEPS = [1, 2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 15000, 30000,
    60000, 120000, 300000, 600000, 900000, 1800000, 3600000, 7200000, 10800000, 21600000,
    43200000, 86400000, 172800000, 604800000];

  function iso(t) { return new Date(Math.floor(t)).toISOString(); }
  function fdiv(a, b) { return Math.floor(a / b); }

  function bytes(el) {
    var text = el.textContent.replace(/\s+/g, "").replace(/-/g, "+").replace(/_/g, "/");
    while (text.length % 4) { text += "="; }
    return atob(text);
  }
  function levelOf(el) {
    var bin = bytes(el), n = bin.length >> 2;
    var lo = new Int16Array(n), hi = new Int16Array(n);
    for (var i = 0; i < n; i++) {
      var k = 4 * i;
      lo[i] = (bin.charCodeAt(k) | bin.charCodeAt(k + 1) << 8) << 16 >> 16;
      hi[i] = (bin.charCodeAt(k + 2) | bin.charCodeAt(k + 3) << 8) << 16 >> 16;
    }
    return { n: n, lo: lo, hi: hi };
  }
  function samplesOf(el) {
    var bin = bytes(el), n = bin.length >> 1, out = new Int16Array(n);
    for (var i = 0; i < n; i++) {
      out[i] = (bin.charCodeAt(2 * i) | bin.charCodeAt(2 * i + 1) << 8) << 16 >> 16;
    }
    return out;
  }
  /* Levels of half the columns, down to the overview's. */
  function halve(level) {
    var n = level.n >> 1, lo = new Int16Array(n), hi = new Int16Array(n);
    for (var i = 0; i < n; i++) {
      lo[i] = Math.min(level.lo[2 * i], level.lo[2 * i + 1]);
      hi[i] = Math.max(level.hi[2 * i], level.hi[2 * i + 1]);
    }
    return { n: n, lo: lo, hi: hi };
  }
  var stretches = (page.stretches || []).map(function (s, i, all) {
    return { start: s[0], count: s[1], end: s[0] + s[1] * ms };
  });
  (function () {
    var at = 0;
    stretches.forEach(function (s) { s.offset = at; at += s.count; });
  })();
  function levelFromSamples(samples, n) {
    var lo = new Int16Array(n).fill(32767), hi = new Int16Array(n).fill(-32768);
    stretches.forEach(function (s) {
      for (var i = 0; i < s.count; i++) {
        var c = Math.min(n - 1, fdiv((s.start + i * ms - start) * n, total)), v = samples[s.offset + i];
        if (v < lo[c]) { lo[c] = v; }
        if (v > hi[c]) { hi[c] = v; }
      }
    });
    return { n: n, lo: lo, hi: hi };
  }
  var sources = {};
  function source(channel) {
    if (sources[channel]) { return sources[channel]; }
    var levels = Array.prototype.map.call(
      document.querySelectorAll('script.level[data-channel="' + channel + '"]'), levelOf);
    levels.sort(function (x, y) { return x.n - y.n; });
    var el = document.querySelector('script.samples[data-channel="' + channel + '"]');
    var samples = el ? samplesOf(el) : null;
    var overview = levels[0] ? levels[0].n : 1;
    var finest = levels[levels.length - 1];
    if (samples && samples.length > 4 * overview) {
      var n = overview;
      while (n * 4 <= samples.length) { n *= 2; }
      finest = levelFromSamples(samples, n);
      levels.push(finest);
    }
    for (var l = finest; l && l.n >= 4 * overview; ) {
      l = halve(l);
      levels.push(l);
    }
    levels.sort(function (x, y) { return x.n - y.n; });
    sources[channel] = { levels: levels, samples: samples };
    return sources[channel];
  }
  /* The coarsest level whose columns are no wider than pxMs; else the
     finest, or null where the samples serve better. */
  function pick(src, pxMs) {
    for (var i = 0; i < src.levels.length; i++) {
      if (total / src.levels[i].n <= pxMs) { return src.levels[i]; }
    }
    return src.samples ? null : src.levels[src.levels.length - 1];
  }
  /* The stretch index at or before t. */
  function stretchAt(t) {
    var lo = 0, hi = stretches.length - 1, found = -1;
    while (lo <= hi) {
      var mid = (lo + hi) >> 1;
      if (stretches[mid].start <= t) { found = mid; lo = mid + 1; } else { hi = mid - 1; }
    }
    return found;
  }
  /* Least and greatest value from t0 to t1, or null where none lies. */
  function rangeOf(src, level, t0, t1) {
    var low = 32767, high = -32768, i;
    if (level) {
      var n = level.n;
      var i0 = Math.max(0, fdiv((t0 - start) * n, total));
      var i1 = Math.min(n - 1, Math.ceil((t1 - start) * n / total) - 1);
      for (i = i0; i <= i1; i++) {
        if (level.lo[i] <= level.hi[i]) {
          if (level.lo[i] < low) { low = level.lo[i]; }
          if (level.hi[i] > high) { high = level.hi[i]; }
        }
      }
    } else {
      for (var s = Math.max(0, stretchAt(t0)); s < stretches.length && stretches[s].start < t1; s++) {
        var st = stretches[s];
        var k0 = Math.max(0, Math.ceil((t0 - st.start) / ms)), k1 = Math.min(st.count, Math.ceil((t1 - st.start) / ms));
        for (i = k0; i < k1; i++) {
          var v = src.samples[st.offset + i];
          if (v < low) { low = v; }
          if (v > high) { high = v; }
        }
      }
    }
    return low <= high ? [low, high] : null;
  }
  /* The samples from t0 to t1 as [time, value] pairs, each stretch a list. */
  function samplesIn(src, t0, t1) {
    var out = [];
    for (var s = Math.max(0, stretchAt(t0)); s < stretches.length && stretches[s].start <= t1; s++) {
      var st = stretches[s], part = [];
      var k0 = Math.max(0, Math.ceil((t0 - st.start) / ms) - 1), k1 = Math.min(st.count, Math.floor((t1 - st.start) / ms) + 2);
      for (var i = k0; i < k1; i++) { part.push([st.start + i * ms, src.samples[st.offset + i]]); }
      if (part.length) { out.push(part); }
    }
    return out;
  }
  function samplesInView(a, b) {
    var n = 0;
    stretches.forEach(function (s) {
      n += Math.max(0, Math.min(s.end, b) - Math.max(s.start, a)) / ms;
    });
    return n;
  }
  function nearestSample(src, t) {
    var best = null;
    [stretchAt(t), stretchAt(t) + 1].forEach(function (s) {
      if (s < 0 || s >= stretches.length) { return; }
      var st = stretches[s], k = Math.max(0, Math.min(st.count - 1, Math.round((t - st.start) / ms)));
      var at = st.start + k * ms;
      if (!best || Math.abs(at - t) < Math.abs(best[0] - t)) { best = [at, src.samples[st.offset + k]]; }
    });
    return best;
  }
  function quantiles(values, tail) {
    if (!values.length) { return null; }
    values.sort(function (x, y) { return x - y; });
    var outside = Math.floor(tail * values.length);
    return [values[outside], values[values.length - 1 - outside]];
  }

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

  window.rectoolPage = { page: page, start: start, end: end, total: total, ms: ms,
    stretches: stretches, source: source, pick: pick, rangeOf: rangeOf, iso: iso };

  var plots = document.getElementById("plots");
  if (!plots) { return; }
  var marksEl = document.getElementById("plot-marks");
  var shared = marksEl ? JSON.parse(marksEl.textContent) : {};
  var tail = 0.001;
  var figures = Array.prototype.slice.call(plots.querySelectorAll("figure.channel"));
  var view = [start, end];
  var reset = document.getElementById("zoom-reset");
  var range = document.getElementById("zoom-range");
  var detail = document.getElementById("zoom-detail");
  var command = document.getElementById("zoom-command");
  var readout = document.getElementById("readout");
  var bar = plots.querySelector(".zoombar");
  var least = Math.max(8 * ms, page.everySample ? 0 : 50 * total / Math.max(page.finestColumns, page.overviewColumns, 1));

  var parts = figures.map(function (f) {
    var channel = Number(f.dataset.channel);
    var marks = f.querySelector('script.marks[data-channel="' + channel + '"]');
    var p = {
      channel: channel,
      figure: f,
      plot: f.querySelector("svg.plot"),
      status: f.querySelector("svg.status"),
      grid: f.querySelector("svg.plot .grid"),
      trace: f.querySelector("svg.plot .trace"),
      dots: f.querySelector("svg.plot .dots"),
      live: f.querySelector("svg.plot .live"),
      statusLive: f.querySelector("svg.status .live"),
      yticks: f.querySelector(".yticks"),
      axis: f.querySelector(".taxis"),
      area: f.querySelector(".plotarea"),
      scale: f.querySelector("figcaption .scale"),
      marks: marks ? JSON.parse(marks.textContent) : {}
    };
    p.saved = { grid: p.grid.innerHTML, trace: p.trace.getAttribute("d"),
      yticks: p.yticks.innerHTML, axis: p.axis.innerHTML, scale: p.scale ? p.scale.textContent : "",
      range: range.textContent };
    return p;
  });

  function widthOf(p) { return Math.max(1, Math.round(p.plot.clientWidth || 1000)); }
  function unitsOf(t, a, b) { return W * (t - a) / (b - a); }
  function esc(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;");
  }

  /* Marks of one kind in the view, merged within a pixel, at least 3 wide. */
  function markRects(entries, cls, y, h, a, b, px) {
    var out = "", run = null;
    function flush() {
      if (!run) { return; }
      var x0 = unitsOf(run.from, a, b), x1 = unitsOf(run.to, a, b);
      var w = Math.max(x1 - x0, 3 * px);
      var lines = run.texts.slice(0, 12).join("\n");
      if (run.texts.length > 12) { lines += "\nand " + (run.texts.length - 12) + " more"; }
      out += '<rect class="' + cls + '" data-from="' + run.from + '" data-to="' + run.to + '" x="' + x0.toFixed(3) +
        '" y="' + y + '" width="' + w.toFixed(3) + '" height="' + h + '"><title>' + esc(lines) + "</title></rect>";
      run = null;
    }
    (entries || []).forEach(function (e) {
      if (e[1] < a || e[0] > b) { return; }
      if (run && unitsOf(e[0], a, b) <= unitsOf(run.to, a, b) + px) {
        run.to = Math.max(run.to, e[1]);
        run.texts.push(e[2]);
        return;
      }
      flush();
      run = { from: e[0], to: e[1], texts: [e[2]] };
    });
    flush();
    return out;
  }
  function drawMarks(p, a, b) {
    var px = W / widthOf(p);
    p.live.innerHTML =
      markRects(shared.gap, "gap", 0, H, a, b, px) +
      markRects(shared.overlap, "overlap", 0, H, a, b, px) +
      markRects(shared.damage, "damage", 0, H, a, b, px) +
      markRects(p.marks.alarm, "alarm", H - 8, 8, a, b, px) +
      markRects(p.marks.clipHigh, "clip high", 0, 6, a, b, px) +
      markRects(p.marks.clipLow, "clip low", H - 6, 6, a, b, px);
    var status = shared.status || {}, band = "";
    ["clear", "bit0", "bit1"].forEach(function (state) {
      band += markRects(status[state], "state " + state, 0, 8, a, b, px);
    });
    p.statusLive.innerHTML = band;
  }

  /* The trace of the view: a line through the samples, or one column a pixel. */
  function drawTrace(p, a, b) {
    var src = source(p.channel), P = widthOf(p), pxMs = (b - a) / P;
    var lineThrough = src.samples && samplesInView(a, b) <= P;
    var values = [], d = [], i, shape;
    if (lineThrough) {
      shape = { kind: "samples", parts: samplesIn(src, a, b) };
      shape.parts.forEach(function (part) { part.forEach(function (s) { if (s[0] >= a && s[0] < b) { values.push(s[1]); } }); });
    } else {
      var level = pick(src, pxMs), lo = [], hi = [];
      for (i = 0; i < P; i++) {
        var r = rangeOf(src, level, a + i * pxMs, a + (i + 1) * pxMs);
        lo.push(r ? r[0] : null); hi.push(r ? r[1] : null);
        if (r) { values.push(r[0], r[1]); }
      }
      shape = { kind: "columns", lo: lo, hi: hi, coarse: !!level && total / level.n > pxMs };
    }
    var bounds = page.scale === "robust" ? quantiles(values.slice(), tail) :
      (values.length ? [Math.min.apply(null, values), Math.max.apply(null, values)] : null);
    if (!bounds) { bounds = [0, 0]; }
    var sc = valueScale(bounds[0], bounds[1]);
    function y(v) { return Math.max(0, Math.min(H, H * (sc.high - v) / (sc.high - sc.low))).toFixed(2); }
    var dots = [];
    if (shape.kind === "samples") {
      var apart = P * ms / (b - a) >= 6;
      shape.parts.forEach(function (part) {
        d.push("M" + part.map(function (s) { return unitsOf(s[0], a, b).toFixed(3) + " " + y(s[1]); }).join("L"));
        if (apart) {
          part.forEach(function (s) { dots.push("M" + unitsOf(s[0], a, b).toFixed(3) + " " + y(s[1]) + "h0"); });
        }
      });
    } else {
      var top = [], bottom = [];
      var flush = function () {
        if (top.length) { d.push("M" + top.join("L") + "L" + bottom.reverse().join("L") + "Z"); }
        top = []; bottom = [];
      };
      for (i = 0; i < P; i++) {
        if (shape.lo[i] === null) { flush(); continue; }
        var x = (W * (i + 0.5) / P).toFixed(3);
        top.push(x + " " + y(shape.hi[i]));
        bottom.push(x + " " + y(shape.lo[i]));
      }
      flush();
    }
    p.trace.setAttribute("d", d.join(""));
    p.dots.setAttribute("d", dots.join(""));
    p.trace.setAttribute("class", shape.kind === "samples" ? "trace line" : "trace");
    p.shape = shape;
    var grid = "", labels = "";
    sc.ticks.forEach(function (v) {
      grid += '<line class="' + (v === 0 ? "zero" : "ygrid") + '" x1="0" x2="' + W + '" y1="' + y(v) + '" y2="' + y(v) + '"/>';
      labels += '<text x="58" y="' + (Number(y(v)) + 4).toFixed(1) + '">' + v + "</text>";
    });
    var axis = "";
    timeTicks(a, b).forEach(function (t) {
      var x = unitsOf(t.at, a, b).toFixed(3);
      grid += '<line class="tgrid' + (t.midnight ? " midnight" : "") + '" x1="' + x + '" x2="' + x + '" y1="0" y2="' + H + '"/>';
      var left = (t.at - a) / (b - a) * 100;
      axis += '<span class="tick' + (t.midnight ? " midnight" : "") + (left > 96 ? " right" : "") + '" data-at="' + t.at +
        '" style="left:' + left.toFixed(3) + '%">' + t.time + (t.date ? "<br><b>" + t.date + "</b>" : "") + "</span>";
    });
    p.grid.innerHTML = grid;
    p.yticks.innerHTML = labels;
    p.axis.innerHTML = axis;
    if (p.scale) {
      p.scale.textContent = "scale: " + (page.scale === "robust" ? "robust, " : "full range, ") +
        bounds[0] + " to " + bounds[1] + " counts, " +
        (page.scale === "robust" ? "0.1 % to 99.9 % of those in view" : "all of those in view");
    }
    return shape;
  }

  function windowCommand(a, b) {
    return page.command + " --start " + iso(Math.floor(a)) + " --end " + iso(Math.ceil(b)) + " -o window.html";
  }

  function setView(a, b) {
    a = Math.max(start, a); b = Math.min(end, b);
    if (b - a < least) {
      var mid = (a + b) / 2;
      a = Math.max(start, Math.min(end - least, mid - least / 2)); b = Math.min(end, a + least);
    }
    view = [a, b];
    var zoomed = a > start || b < end, coarse = false, lines = false;
    parts.forEach(function (p) {
      if (zoomed) {
        var shape = drawTrace(p, a, b);
        coarse = coarse || (shape.kind === "columns" && shape.coarse);
        lines = lines || shape.kind === "samples";
      } else {
        p.shape = null;
        p.dots.setAttribute("d", "");
        p.grid.innerHTML = p.saved.grid; p.trace.setAttribute("d", p.saved.trace);
        p.trace.setAttribute("class", "trace");
        p.yticks.innerHTML = p.saved.yticks; p.axis.innerHTML = p.saved.axis;
        if (p.scale) { p.scale.textContent = p.saved.scale; }
      }
      drawMarks(p, a, b);
    });
    plots.dataset.viewStart = a;
    plots.dataset.viewEnd = b;
    plots.dataset.detail = !zoomed ? "overview" : lines ? "samples" : coarse ? "finest" : "envelope";
    plots.classList.toggle("zoomed", zoomed);
    reset.disabled = !zoomed;
    range.textContent = zoomed ? iso(a) + " to " + iso(b) + " (UTC)" : parts.length ? parts[0].saved.range : "";
    detail.textContent = !zoomed ? "" : lines ? "the samples, a line through them" :
      coarse ? "the finest envelope this page holds" : "min/max envelope";
    command.hidden = !(zoomed && coarse && !page.everySample && page.command);
    if (!command.hidden) { command.querySelector("code").textContent = windowCommand(a, b); }
    document.dispatchEvent(new CustomEvent("rectool-view", { detail: { start: a, end: b, zoomed: zoomed } }));
  }
  function resetView() { setView(start, end); }

  function timeAt(p, clientX) {
    var box = p.plot.getBoundingClientRect(), inner = Math.max(box.width - 2, 1);
    var f = Math.max(0, Math.min(1, (clientX - box.left - 1) / inner));
    return view[0] + f * (view[1] - view[0]);
  }
  function showReadout(p, e) {
    var t = timeAt(p, e.clientX), text;
    var src = source(p.channel), P = widthOf(p), pxMs = (view[1] - view[0]) / P;
    if (p.shape && p.shape.kind === "samples") {
      var s = nearestSample(src, t);
      text = s ? iso(s[0]) + "  sample " + s[1] : iso(t) + "  no sample";
    } else {
      var r = rangeOf(src, pick(src, pxMs), t - pxMs / 2, t + pxMs / 2);
      text = iso(t) + "  " + (r ? (r[0] === r[1] ? String(r[0]) : r[0] + " to " + r[1]) : "no samples");
    }
    readout.textContent = text;
    readout.hidden = false;
    readout.style.left = (e.clientX + 14) + "px";
    readout.style.top = (e.clientY + 14) + "px";
  }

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
    p.area.addEventListener("pointermove", function (e) {
      if (drag) { move(e); readout.hidden = true; } else { showReadout(p, e); }
    });
    p.area.addEventListener("pointerleave", function () { readout.hidden = true; });
    p.area.addEventListener("pointerup", function (e) {
      if (!drag) { return; }
      move(e);
      var d = drag, lo = Math.min(d.x0, d.x1), hi = Math.max(d.x0, d.x1);
      d.sel.remove();
      drag = null;
      if (hi - lo < 4) { return; }
      var t0 = timeAt(d.p, lo), t1 = timeAt(d.p, hi);
      setView(t0, t1);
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
    a.addEventListener("click", function (e) {
      var from = Number(a.dataset.from), to = Number(a.dataset.to);
      var half = Math.max((to - from) * 2, total / 64) / 2, mid = (from + to) / 2;
      setView(mid - half, mid + half);
      e.preventDefault();
      plots.scrollIntoView();
    });
  });
  var pending = false;
  window.addEventListener("resize", function () {
    if (pending) { return; }
    pending = true;
    window.requestAnimationFrame(function () { pending = false; setView(view[0], view[1]); });
  });
  plots.classList.add("scripted");
  bar.hidden = false;
  window.rectoolPage.setView = setView;
  setView(start, end);
})();
)js";

}  // namespace rectool
