#include "rectool/page/scripts.h"

namespace rectool {

// Each line of each channel's day plot, one pixel column at a time from
// its minimum to its maximum there, on the channel's scale (data-center,
// data-counts a line's height), cut off one line's height beyond its own.
const char* const kDayPlotScript = R"js(
(function () {
  "use strict";
  var rt = window.rectoolPage, section = document.getElementById("dayplot");
  if (!rt || !section || !window.HTMLCanvasElement) { return; }
  var first = Number(section.dataset.first), lineMs = Number(section.dataset.lineMs);
  var lines = Number(section.dataset.lines), lineHeight = Number(section.dataset.lineHeight);
  var figures = Array.prototype.slice.call(section.querySelectorAll("figure.day"));
  function draw() {
    figures.forEach(function (f) {
      var canvas = f.querySelector("canvas.day"), ratio = window.devicePixelRatio || 1;
      var width = Math.max(1, Math.round(canvas.clientWidth * ratio));
      var height = Math.max(1, Math.round(lines * lineHeight * ratio));
      canvas.width = width; canvas.height = height;
      var ctx = canvas.getContext("2d");
      ctx.fillStyle = "#1f5fa8";
      var src = rt.source(Number(f.dataset.channel));
      var center = Number(f.dataset.center), counts = Math.max(Number(f.dataset.counts), 1);
      var unit = lineHeight * ratio, pxMs = lineMs / width, level = rt.pick(src, pxMs);
      f.dataset.drawn = "0";
      var drawn = 0;
      for (var i = 0; i < lines; i++) {
        var middle = (i + 0.5) * unit, reach = 1.5 * unit;
        for (var x = 0; x < width; x++) {
          var t0 = first + i * lineMs + x * pxMs;
          if (t0 + pxMs <= rt.start || t0 >= rt.end) { continue; }
          var r = rt.rangeOf(src, level, t0, t0 + pxMs);
          if (!r) { continue; }
          var top = Math.max(middle - reach, middle - (r[1] - center) / counts * unit);
          var bottom = Math.min(middle + reach, middle - (r[0] - center) / counts * unit);
          if (bottom < middle - reach || top > middle + reach) { continue; }
          ctx.fillRect(x, Math.floor(top), Math.max(1, Math.round(ratio)), Math.max(1, Math.ceil(bottom - Math.floor(top))));
          drawn++;
        }
      }
      f.dataset.drawn = String(drawn);
    });
  }
  var pending = false;
  window.addEventListener("resize", function () {
    if (pending) { return; }
    pending = true;
    window.requestAnimationFrame(function () { pending = false; draw(); });
  });
  draw();
})();
)js";

}  // namespace rectool
