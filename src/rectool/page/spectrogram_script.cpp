#include "rectool/page/scripts.h"

namespace rectool {

// Each spectrogram's canvas, one pixel column and row at a time, from the
// values the page holds, in the colours of page-data. Zoomed on a page
// that holds every sample, the columns of the view are computed anew from
// the samples as the page's maker computed them (windows of the same
// length, Hann-tapered, their mean taken out, a one-sided density in
// counts²/Hz on the same rows); on other pages the overview's columns are
// stretched. A note under each says which.
const char* const kSpectrogramScript = R"js(
(function () {
  "use strict";
  var rt = window.rectoolPage;
  if (!rt || !window.HTMLCanvasElement) { return; }
  var rows = Array.prototype.slice.call(document.querySelectorAll(".spectrogram-row"));
  if (!rows.length) { return; }
  var colors = (rt.page.colors || ["#000000", "#ffffff"]).map(function (c) {
    return [parseInt(c.slice(1, 3), 16), parseInt(c.slice(3, 5), 16), parseInt(c.slice(5, 7), 16)];
  });
  var palette = [[0, 0, 0, 0]];
  for (var k = 1; k < 256; k++) {
    var at = (k - 1) / 254 * (colors.length - 1), i0 = Math.floor(at), i1 = Math.min(colors.length - 1, i0 + 1), f = at - i0;
    palette.push([0, 1, 2].map(function (c) { return Math.round(colors[i0][c] * (1 - f) + colors[i1][c] * f); }).concat([255]));
  }
  function codesOf(el) {
    var text = el.textContent.replace(/\s+/g, "").replace(/-/g, "+").replace(/_/g, "/");
    while (text.length % 4) { text += "="; }
    var bin = atob(text), out = new Uint8Array(bin.length);
    for (var i = 0; i < bin.length; i++) { out[i] = bin.charCodeAt(i); }
    return out;
  }

  /* An iterative radix-2 FFT in place. */
  function fft(re, im) {
    var n = re.length, i, j, k;
    for (i = 1, j = 0; i < n; i++) {
      var bit = n >> 1;
      for (; j & bit; bit >>= 1) { j ^= bit; }
      j ^= bit;
      if (i < j) { var t = re[i]; re[i] = re[j]; re[j] = t; t = im[i]; im[i] = im[j]; im[j] = t; }
    }
    for (var len = 2; len <= n; len <<= 1) {
      var ang = -2 * Math.PI / len, wr = Math.cos(ang), wi = Math.sin(ang);
      for (i = 0; i < n; i += len) {
        var cr = 1, ci = 0;
        for (k = 0; k < len / 2; k++) {
          var ar = re[i + k], ai = im[i + k];
          var br = re[i + k + len / 2] * cr - im[i + k + len / 2] * ci;
          var bi = re[i + k + len / 2] * ci + im[i + k + len / 2] * cr;
          re[i + k] = ar + br; im[i + k] = ai + bi;
          re[i + k + len / 2] = ar - br; im[i + k + len / 2] = ai - bi;
          var nr = cr * wr - ci * wi; ci = cr * wi + ci * wr; cr = nr;
        }
      }
    }
  }
  function rowBins(length, count) {
    var top = length / 2, bins = [];
    function edge(r) { return Math.pow(top, r / count); }
    for (var r = 0; r < count; r++) {
      var first = Math.ceil(edge(r) - 1e-9);
      var end = r + 1 === count ? length / 2 + 1 : Math.ceil(edge(r + 1) - 1e-9);
      if (end <= first) {
        first = Math.max(1, Math.min(length / 2, Math.round(Math.sqrt(edge(r) * edge(r + 1)))));
        end = first + 1;
      }
      bins.push([first, end]);
    }
    return bins;
  }

  var panels = rows.map(function (row) {
    var channel = row.dataset.channel;
    var el = document.querySelector('script.spectrogram[data-channel="' + channel + '"]');
    return {
      row: row, channel: Number(channel), canvas: row.querySelector("canvas"),
      note: row.querySelector(".spectrogram-note"),
      length: Number(row.dataset.length), count: Number(row.dataset.rows),
      lowDb: Number(row.dataset.lowDb), highDb: Number(row.dataset.highDb),
      columns: el ? Number(el.dataset.columns) : 0, codes: el ? codesOf(el) : new Uint8Array(0)
    };
  });

  /* The codes of columns over [a, b) computed from the samples. */
  function computed(p, a, b, columns) {
    var src = rt.source(p.channel), n = p.length, ms = rt.ms, fs = 1000 / ms;
    var bins = p.bins || (p.bins = rowBins(n, p.count));
    var out = new Uint8Array(columns * p.count), re = new Float64Array(n), im = new Float64Array(n);
    var stretches = rt.stretches;
    for (var c = 0; c < columns; c++) {
      var t = a + (c + 0.5) * (b - a) / columns, st = null, first = 0, span = 0;
      for (var s = 0; s < stretches.length; s++) {
        var x = stretches[s];
        if (t < x.start || t >= x.end) { continue; }
        span = Math.min(n, x.count);
        first = Math.max(0, Math.min(x.count - span, Math.round((t - x.start) / ms - span / 2)));
        st = x;
        break;
      }
      if (!st || span < 16) { continue; }
      var mean = 0, i, energy = 0;
      for (i = 0; i < span; i++) { mean += src.samples[st.offset + first + i]; }
      mean /= span;
      for (i = 0; i < n; i++) {
        if (i < span) {
          var w = 0.5 - 0.5 * Math.cos(2 * Math.PI * i / span);
          re[i] = (src.samples[st.offset + first + i] - mean) * w;
          energy += w * w;
        } else {
          re[i] = 0;
        }
        im[i] = 0;
      }
      fft(re, im);
      var scale = 1 / (fs * energy);
      for (var r = 0; r < p.count; r++) {
        var sum = 0;
        for (var bk = bins[r][0]; bk < bins[r][1]; bk++) {
          var edge = bk === 0 || bk === n / 2;
          sum += (re[bk] * re[bk] + im[bk] * im[bk]) * scale * (edge ? 1 : 2);
        }
        var power = sum / (bins[r][1] - bins[r][0]);
        var db = power > 0 ? 10 * Math.log(power) / Math.LN10 : -Infinity;
        var f = isFinite(db) ? Math.max(0, Math.min(1, (db - p.lowDb) / (p.highDb - p.lowDb))) : 0;
        out[c * p.count + r] = 1 + Math.round(f * 254);
      }
    }
    return out;
  }

  function paint(p, codes, columns, a, b, from, to) {
    var canvas = p.canvas, ratio = window.devicePixelRatio || 1;
    var width = Math.max(1, Math.round(canvas.clientWidth * ratio)), height = Math.max(1, Math.round(canvas.clientHeight * ratio));
    canvas.width = width; canvas.height = height;
    var ctx = canvas.getContext("2d"), image = ctx.createImageData(width, height), data = image.data;
    for (var x = 0; x < width; x++) {
      var t = a + (x + 0.5) * (b - a) / width;
      var c = Math.floor((t - from) * columns / (to - from));
      if (c < 0 || c >= columns) { continue; }
      for (var y = 0; y < height; y++) {
        var r = Math.min(p.count - 1, Math.floor((1 - (y + 0.5) / height) * p.count));
        var color = palette[codes[c * p.count + r]], at = 4 * (y * width + x);
        data[at] = color[0]; data[at + 1] = color[1]; data[at + 2] = color[2]; data[at + 3] = color[3];
      }
    }
    ctx.putImageData(image, 0, 0);
  }

  function draw(a, b, zoomed) {
    panels.forEach(function (p) {
      if (zoomed && rt.page.everySample) {
        var windowMs = p.length * rt.ms;
        var columns = Math.max(1, Math.min(600, Math.round(p.canvas.clientWidth || 600), Math.ceil(4 * (b - a) / windowMs)));
        paint(p, computed(p, a, b, columns), columns, a, b, a, b);
        if (p.note) { p.note.textContent = "computed in the page from the samples in view"; }
        p.row.dataset.shows = "samples";
      } else {
        paint(p, p.codes, p.columns, a, b, rt.start, rt.end);
        if (p.note) {
          p.note.textContent = zoomed ? "the whole span's columns, stretched: this page holds no finer spectra" : "the whole span";
        }
        p.row.dataset.shows = zoomed ? "stretched" : "overview";
      }
    });
  }
  document.addEventListener("rectool-view", function (e) { draw(e.detail.start, e.detail.end, e.detail.zoomed); });
  var plots = document.getElementById("plots");
  var a = plots && plots.dataset.viewStart ? Number(plots.dataset.viewStart) : rt.start;
  var b = plots && plots.dataset.viewEnd ? Number(plots.dataset.viewEnd) : rt.end;
  draw(a, b, a > rt.start || b < rt.end);
})();
)js";

}  // namespace rectool
