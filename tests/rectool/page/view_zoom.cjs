// Drives rectool's page in chromium through puppeteer-core, as a user
// would with a pointer, and prints what the page showed as JSON:
//   node view_zoom.cjs SCENARIO CHROMIUM PAGE PUPPETEER_DIR [ARGS...]
// drag FROM TO [SHOT]  drags across the first time axis from FROM to TO
//                      (fractions of the width), resets with the button,
//                      drags again and double-clicks; SHOT, a picture of
//                      the zoomed plots
// samples [SHOT]       zooms into the middle fifth until it can zoom no
//                      further, and reads the readout at every sample
// clip AT              zooms step by step around the instant AT (ms) and
//                      notes where the first full-scale mark starts
// finest               zooms into the middle fifth until the page says it
//                      holds no finer detail
// dayplot AT...        the day plot's labels and the ink of its lines,
//                      and of the pixel columns at the instants AT
// spectrogram AT...    the spectrograms' axes and their alpha at the
//                      instants AT
// narrow               at 800 px, the cells of every table that lie cut
"use strict";
const path = require("path");

const [scenario, chromium, page, dir, ...args] = process.argv.slice(2);
const puppeteer = require(path.join(dir, "node_modules", "puppeteer-core"));

function state(tab) {
  return tab.evaluate(() => {
    const plots = document.getElementById("plots");
    const all = (root, selector) => Array.from(root.querySelectorAll(selector));
    const command = document.getElementById("zoom-command");
    return {
      start: Number(plots.dataset.start),
      end: Number(plots.dataset.end),
      viewStart: Number(plots.dataset.viewStart),
      viewEnd: Number(plots.dataset.viewEnd),
      detail: plots.dataset.detail,
      traces: all(document, "svg.plot .trace").map((p) => p.getAttribute("d")),
      traceClasses: all(document, "svg.plot .trace").map((p) => p.getAttribute("class")),
      ticks: all(document, "figure.channel").map((f) =>
        all(f, ".taxis .tick").map((t) => ({ at: Number(t.dataset.at), text: t.innerText }))),
      valueTicks: all(document, ".yticks").map((g) => all(g, "text").map((t) => t.textContent)),
      traceParts: all(document, "svg.plot .trace").map(
        (p) => (p.getAttribute("d").match(/M/g) || []).length),
      resetDisabled: document.getElementById("zoom-reset").disabled,
      command: command && !command.hidden ? command.querySelector("code").textContent : "",
      spectrogramShows: all(document, ".spectrogram-row").map((r) => r.dataset.shows),
      // The coverage bars of a timeline's page, when it has them.
      barViewBoxes: all(document, "svg.bar").map((s) => s.getAttribute("viewBox")),
      barTicks: all(document, "#coverage .taxis .tick").map((t) =>
        ({ at: Number(t.dataset.at), text: t.innerText })),
    };
  });
}

async function plotBox(tab) {
  return (await tab.$("figure.channel svg.plot")).boundingBox();
}

async function drag(tab, from, to) {
  const axis = await tab.$("figure.channel .taxis");
  await axis.scrollIntoView();
  const plot = await plotBox(tab);
  const box = await axis.boundingBox();
  const y = box.y + box.height / 2;
  const x0 = plot.x + plot.width * from;
  const x1 = plot.x + plot.width * to;
  await tab.mouse.move(x0, y);
  await tab.mouse.down();
  await tab.mouse.move((x0 + x1) / 2, y, { steps: 4 });
  await tab.mouse.move(x1, y, { steps: 4 });
  await tab.mouse.up();
  return { x0, x1, y };
}

// The screen x of instant t in the first plot, inside its 1 px border.
async function screenX(tab, t) {
  const plot = await plotBox(tab);
  const s = await state(tab);
  return plot.x + 1 + (plot.width - 2) * (t - s.viewStart) / (s.viewEnd - s.viewStart);
}

async function dragAround(tab, t, share) {
  const plot = await plotBox(tab);
  const at = (await screenX(tab, t) - plot.x) / plot.width;
  const from = Math.max(0, at - share / 2);
  return drag(tab, from, Math.min(1, from + share));
}

async function zoomUntil(tab, done, most) {
  const seen = [];
  for (let i = 0; i < most; i++) {
    const before = await state(tab);
    seen.push(before);
    if (done(before)) { break; }
    await drag(tab, 0.4, 0.6);
    const after = await state(tab);
    if (after.viewStart === before.viewStart && after.viewEnd === before.viewEnd) {
      seen.push(after);
      break;
    }
  }
  return seen;
}

async function readoutAt(tab, x) {
  const plot = await plotBox(tab);
  await tab.mouse.move(x, plot.y + plot.height / 2);
  return tab.evaluate(() => {
    const r = document.getElementById("readout");
    return r.hidden ? "" : r.textContent;
  });
}

const scenarios = {
  async drag(tab) {
    const from = Number(args[0] || 0.25);
    const to = Number(args[1] || 0.5);
    const before = await state(tab);
    const dragged = await drag(tab, from, to);
    const zoomed = await state(tab);
    if (args[2]) {
      await (await tab.$("#plots")).screenshot({ path: args[2] });
    }
    await tab.click("#zoom-reset");
    const reset = await state(tab);
    await drag(tab, from, to);
    const again = await state(tab);
    await tab.mouse.click(dragged.x0, dragged.y, { clickCount: 2 });
    const doubleClicked = await state(tab);
    return { before, zoomed, reset, again, doubleClicked };
  },

  async samples(tab) {
    const steps = await zoomUntil(tab, () => false, 40);
    const last = steps[steps.length - 1];
    const times = await tab.evaluate(() => {
      const rt = window.rectoolPage, plots = document.getElementById("plots");
      const a = Number(plots.dataset.viewStart), b = Number(plots.dataset.viewEnd), out = [];
      rt.stretches.forEach((s) => {
        for (let i = 0; i < s.count; i++) {
          const t = s.start + i * rt.ms;
          if (t >= a && t < b) { out.push(t); }
        }
      });
      return out;
    });
    const readouts = [];
    for (const t of times) {
      readouts.push({ at: t, x: await screenX(tab, t), text: await readoutAt(tab, await screenX(tab, t)) });
    }
    if (args[0]) {
      await (await tab.$("#plots")).screenshot({ path: args[0] });
    }
    const plot = await plotBox(tab);
    return { steps: steps.map((s) => ({ viewStart: s.viewStart, viewEnd: s.viewEnd, detail: s.detail })),
      last, readouts, plot };
  },

  async clip(tab) {
    const at = Number(args[0]);
    const steps = [];
    for (let i = 0; i < 8; i++) {
      const s = await state(tab);
      const plot = await plotBox(tab);
      const mark = await tab.evaluate(() => {
        const rect = document.querySelector("figure.channel svg.plot .live rect.clip.high");
        if (!rect) { return null; }
        const box = rect.getBoundingClientRect();
        return { left: box.left, width: box.width, title: rect.textContent };
      });
      steps.push({ viewStart: s.viewStart, viewEnd: s.viewEnd, plotLeft: plot.x,
        plotWidth: plot.width, mark });
      await dragAround(tab, at, 0.3);
    }
    return { steps };
  },

  async finest(tab) {
    const steps = await zoomUntil(tab, (s) => s.command !== "", 30);
    return { steps: steps.map((s) => ({ viewStart: s.viewStart, viewEnd: s.viewEnd,
      detail: s.detail, command: s.command })) };
  },

  async dayplot(tab) {
    const times = args.map(Number);
    return tab.evaluate((times) => {
      const section = document.getElementById("dayplot");
      const first = Number(section.dataset.first), lineMs = Number(section.dataset.lineMs);
      const lines = Number(section.dataset.lines), lineHeight = Number(section.dataset.lineHeight);
      return {
        lines, lineMs, first,
        figures: Array.from(section.querySelectorAll("figure.day")).map((f) => {
          const canvas = f.querySelector("canvas.day");
          const ctx = canvas.getContext("2d");
          const data = ctx.getImageData(0, 0, canvas.width, canvas.height).data;
          const ink = (x, y) => data[4 * (y * canvas.width + x) + 3] > 0;
          const unit = canvas.height / lines;
          const perLine = [];
          for (let i = 0; i < lines; i++) {
            let n = 0;
            for (let y = Math.floor(i * unit); y < Math.floor((i + 1) * unit); y++) {
              for (let x = 0; x < canvas.width; x++) { n += ink(x, y) ? 1 : 0; }
            }
            perLine.push(n);
          }
          const columns = times.map((t) => {
            const line = Math.floor((t - first) / lineMs);
            const x = Math.floor((t - first - line * lineMs) / lineMs * canvas.width);
            // The runs of ink down the pixel column, in lines from the top.
            const runs = [];
            for (let y = 0; y < canvas.height; y++) {
              if (!ink(x, y)) { continue; }
              const last = runs[runs.length - 1];
              if (last && last.bottom === y / unit) {
                last.bottom = (y + 1) / unit;
              } else {
                runs.push({ top: y / unit, bottom: (y + 1) / unit });
              }
            }
            return { line, runs };
          });
          return {
            channel: Number(f.dataset.channel),
            labels: Array.from(f.querySelectorAll(".daylabels .line")).map((l) =>
              ({ text: l.innerText, top: parseFloat(l.style.top) / lineHeight })),
            perLine, columns,
            marks: Array.from(f.querySelectorAll("svg.daymarks rect")).map((r) =>
              ({ cls: r.getAttribute("class"), line: Math.floor(Number(r.getAttribute("y")) / lineHeight) })),
          };
        }),
      };
    }, times);
  },

  async spectrogram(tab) {
    const times = args.map(Number);
    return tab.evaluate((times) => {
      const rt = window.rectoolPage;
      return Array.from(document.querySelectorAll(".spectrogram-row")).map((row) => {
        const canvas = row.querySelector("canvas");
        const data = canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data;
        return {
          channel: Number(row.dataset.channel),
          hertz: Array.from(row.querySelectorAll(".fticks text")).map((t) => t.textContent),
          unit: row.querySelector("svg.faxis .unit").textContent,
          info: row.querySelector(".spectrogram-info").innerText,
          alphas: times.map((t) => {
            const x = Math.min(canvas.width - 1, Math.floor((t - rt.start) / rt.total * canvas.width));
            let opaque = 0;
            for (let y = 0; y < canvas.height; y++) { opaque += data[4 * (y * canvas.width + x) + 3] === 255 ? 1 : 0; }
            return opaque / canvas.height;
          }),
        };
      });
    }, times);
  },

  async narrow(tab) {
    await tab.setViewport({ width: 800, height: 900, deviceScaleFactor: 1 });
    return tab.evaluate(() => {
      const cut = [];
      document.querySelectorAll("table").forEach((table, t) => {
        table.querySelectorAll("th, td").forEach((cell) => {
          const box = cell.getBoundingClientRect();
          let clipped = box.width <= 0 || box.right > document.documentElement.clientWidth + 0.5;
          for (let e = cell.parentElement; e && !clipped; e = e.parentElement) {
            const style = getComputedStyle(e);
            if (style.overflowX !== "visible" && e.tagName !== "DETAILS") {
              const outer = e.getBoundingClientRect();
              clipped = box.left < outer.left - 0.5 || box.right > outer.right + 0.5;
            }
          }
          if (clipped || cell.scrollWidth > cell.clientWidth + 1) {
            cut.push({ table: t, text: cell.innerText, right: box.right });
          }
        });
      });
      return { cut, pageWidth: document.documentElement.scrollWidth,
        tables: document.querySelectorAll("table").length,
        cells: document.querySelectorAll("table th, table td").length };
    });
  },
};

(async () => {
  const launchArgs = ["--disable-gpu", "--disable-dev-shm-usage", "--hide-scrollbars"];
  if (process.getuid && process.getuid() === 0) {
    launchArgs.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args: launchArgs,
    userDataDir: path.join(path.dirname(page), "zoom-profile"),
  });
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on("pageerror", (e) => errors.push(String(e)));
    await tab.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
    await tab.goto("file://" + page, { waitUntil: "load" });
    const seen = await scenarios[scenario](tab);
    process.stdout.write(JSON.stringify({ seen, errors }) + "\n");
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + "\n");
  process.exit(1);
});
