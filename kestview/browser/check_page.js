// Checks a history page as a user meets it, in Debian's chromium driven
// through puppeteer-core (no browser of its own is ever fetched):
//
//   node check_page.js CHROMIUM PAGE OUT_DIR
//
// At 1280 and at 375 pixels wide: no console message and no error of the
// page, no sideways scroll of the page, axe-core finds no violation, every
// chart's visible text is at least 12 pixels high, a chart's mark shows
// its figures when it takes the focus. Writes OUT_DIR/dom.htm (the page
// after its script ran) and a screenshot for each width. Prints what is
// wrong and exits 1, or exits 0.
"use strict";

const fs = require("fs");
const os = require("os");
const path = require("path");
const puppeteer = require("puppeteer-core");
const axe = require("axe-core");

async function main() {
  const [chromium, page_file, out_dir] = process.argv.slice(2);
  const problems = [];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), "kestview-chromium-"));
  const args = ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--user-data-dir=" + profile];
  if (process.getuid && process.getuid() === 0) args.push("--no-sandbox");
  const browser = await puppeteer.launch({executablePath: chromium, headless: true, args, ignoreDefaultArgs: ["--user-data-dir"]});
  try {
    for (const width of [1280, 375]) {
      const page = await browser.newPage();
      const said = (what) => problems.push(width + " px: " + what);
      page.on("console", (m) => said("console " + m.type() + ": " + m.text()));
      page.on("pageerror", (e) => said("page error: " + e.message));
      page.on("request", (r) => {
        if (!r.url().startsWith("file://")) said("fetches " + r.url());
      });
      await page.setViewport({width, height: 900});
      await page.goto("file://" + path.resolve(page_file), {waitUntil: "load"});

      const scroll = await page.evaluate(() => ({
        page: document.documentElement.scrollWidth, view: document.documentElement.clientWidth}));
      if (scroll.page > scroll.view) said("the page scrolls sideways: " + scroll.page + " px in " + scroll.view);

      // The visible charts' text, as high as it is drawn.
      const small = await page.evaluate(() => {
        const found = [];
        for (const svg of document.querySelectorAll("svg.chart")) {
          if (svg.getBoundingClientRect().width === 0) continue;
          const scale = svg.getScreenCTM().a;
          for (const t of svg.querySelectorAll("text")) {
            if (getComputedStyle(t).visibility === "hidden") continue;
            const px = parseFloat(getComputedStyle(t).fontSize) * scale;
            if (px < 11.95) found.push(svg.id + ": \u201c" + t.textContent + "\u201d at " + px.toFixed(1) + " px");
          }
        }
        return found;
      });
      for (const s of small.slice(0, 10)) said("chart text under 12 px: " + s);

      // A mark of the day chart takes the focus and shows its figures.
      const tip = await page.evaluate(() => {
        const svg = Array.from(document.querySelectorAll("svg.chart")).find(
            (s) => s.id.startsWith("chart-days") && s.getBoundingClientRect().width > 0);
        const mark = svg && svg.querySelector(".tip");
        if (!mark) return "no mark that takes the focus";
        mark.focus();
        if (document.activeElement !== mark) return "the mark does not take the focus";
        const readout = mark.querySelector(".readout");
        return getComputedStyle(readout).visibility === "visible" ? "" : "its figures do not show on focus";
      });
      if (tip) said(tip);

      await page.addScriptTag({content: axe.source});
      const result = await page.evaluate(async () => await axe.run(document, {resultTypes: ["violations"]}));
      for (const v of result.violations) {
        said("axe: " + v.id + " (" + v.impact + "): " + v.help + " at " +
             v.nodes.slice(0, 3).map((n) => n.target.join(" ")).join("; "));
      }

      await page.screenshot({path: path.join(out_dir, "shot" + width + ".png"), fullPage: false});
      if (width === 375) fs.writeFileSync(path.join(out_dir, "dom.htm"), await page.content());
      await page.close();
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
  for (const p of problems) console.log(p);
  return problems.length ? 1 : 0;
}

main().then((code) => process.exit(code), (e) => {
  console.log("check_page.js: " + (e && e.stack ? e.stack : e));
  process.exit(2);
});
