// Drives rectool's page in chromium through puppeteer-core: drags across
// the first plot's time axis, resets with the button, drags again and
// double-clicks, and prints what the page showed at each step as JSON.
//   node view_zoom.cjs CHROMIUM PAGE PUPPETEER_DIR [FROM TO [SCREENSHOT]]
// FROM and TO are the fractions of the plot's width dragged across (0.25
// and 0.5); SCREENSHOT, when given, is a picture of the zoomed plots.
"use strict";
const path = require("path");

const [chromium, page, dir, fromText, toText, shot] = process.argv.slice(2);
const puppeteer = require(path.join(dir, "node_modules", "puppeteer-core"));
const from = Number(fromText || 0.25);
const to = Number(toText || 0.5);

function state(tab) {
  return tab.evaluate(() => {
    const plots = document.getElementById("plots");
    const all = (root, selector) => Array.from(root.querySelectorAll(selector));
    return {
      start: Number(plots.dataset.start),
      end: Number(plots.dataset.end),
      viewStart: Number(plots.dataset.viewStart),
      viewEnd: Number(plots.dataset.viewEnd),
      viewBoxes: all(document, "svg.plot").map((s) => s.getAttribute("viewBox")),
      ticks: all(document, "figure.channel").map((f) =>
        all(f, ".taxis .tick").map((t) => ({ at: Number(t.dataset.at), text: t.innerText }))),
      valueTicks: all(document, ".yticks").map((g) => all(g, "text").map((t) => t.textContent)),
      traceParts: all(document, "svg.plot .trace").map(
        (p) => (p.getAttribute("d").match(/M/g) || []).length),
      resetDisabled: document.getElementById("zoom-reset").disabled,
      // The coverage bars of a timeline's page, when it has them.
      barViewBoxes: all(document, "svg.bar").map((s) => s.getAttribute("viewBox")),
      barTicks: all(document, "#coverage .taxis .tick").map((t) =>
        ({ at: Number(t.dataset.at), text: t.innerText })),
    };
  });
}

async function drag(tab) {
  const axis = await tab.$("figure.channel .taxis");
  await axis.scrollIntoView();
  const plot = await (await tab.$("figure.channel svg.plot")).boundingBox();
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

(async () => {
  const args = ["--disable-gpu", "--disable-dev-shm-usage", "--hide-scrollbars"];
  if (process.getuid && process.getuid() === 0) {
    args.push("--no-sandbox");
  }
  const browser = await puppeteer.launch({
    executablePath: chromium,
    headless: true,
    args,
    userDataDir: path.join(path.dirname(page), "zoom-profile"),
  });
  try {
    const tab = await browser.newPage();
    const errors = [];
    tab.on("pageerror", (e) => errors.push(String(e)));
    await tab.setViewport({ width: 1400, height: 900, deviceScaleFactor: 1 });
    await tab.goto("file://" + page, { waitUntil: "load" });
    const before = await state(tab);
    const dragged = await drag(tab);
    const zoomed = await state(tab);
    if (shot) {
      await (await tab.$("#plots")).screenshot({ path: shot });
    }
    await tab.click("#zoom-reset");
    const reset = await state(tab);
    await drag(tab);
    const again = await state(tab);
    await tab.mouse.click(dragged.x0, dragged.y, { clickCount: 2 });
    const doubleClicked = await state(tab);
    process.stdout.write(
      JSON.stringify({ before, zoomed, reset, again, doubleClicked, errors }) + "\n");
  } finally {
    await browser.close();
  }
})().catch((e) => {
  process.stderr.write(String(e && e.stack ? e.stack : e) + "\n");
  process.exit(1);
});
