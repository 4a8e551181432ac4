// The browser version's budget, measured and printed: the compressed transfer of the whole
// page, the time from navigation to the first picture in headless Chromium, and the processor
// time that the page's renderer uses while the title screen stands still; and how soon a key
// on that still screen wakes the program and changes the picture.
//
// usage: node budget.mjs --page DIR
import {readdirSync, readFileSync, statSync} from 'node:fs';
import path from 'node:path';
import process from 'node:process';
import {gzipSync, brotliCompressSync} from 'node:zlib';

import {launchChromium, serve} from './serving.mjs';

const kTransferLimitKb = 200;
const kFirstPictureLimitMs = 300;
const kStillCpuLimitPercent = 2;
const kStillSeconds = 10;

const pageIndex = process.argv.indexOf('--page');
if (pageIndex < 0) {
  console.error('usage: node budget.mjs --page DIR');
  process.exit(2);
}
const root = process.argv[pageIndex + 1];

function filesOf(dir) {
  return readdirSync(dir).flatMap((name) => {
    const file = path.join(dir, name);
    return statSync(file).isDirectory() ? filesOf(file) : [file];
  });
}

// What a host that compresses its answers sends: gzip at its best (most hosts), and Brotli;
// pictures go as they are.
function transfer() {
  let gzip = 0;
  let brotli = 0;
  let raw = 0;
  console.log('file                         bytes    gzip  brotli');
  for (const file of filesOf(root)) {
    const body = readFileSync(file);
    const asIs = file.endsWith('.png');
    const zipped = asIs ? body.length : gzipSync(body, {level: 9}).length;
    const brotlied = asIs ? body.length : brotliCompressSync(body).length;
    raw += body.length;
    gzip += zipped;
    brotli += brotlied;
    console.log(`${path.relative(root, file).padEnd(24)} ${String(body.length).padStart(9)} ` +
                `${String(zipped).padStart(7)} ${String(brotlied).padStart(7)}`);
  }
  console.log(`${'all'.padEnd(24)} ${String(raw).padStart(9)} ${String(gzip).padStart(7)} ` +
              `${String(brotli).padStart(7)}`);
  return gzip / 1024;
}

// The time of the page's first putImageData, in milliseconds after navigation began, and of
// the first one after each key-down.
function noteFirstPicture() {
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    const now = performance.now();
    if (window.firstPictureMs === undefined) window.firstPictureMs = now;
    if (window.keyDownMs !== undefined && window.keyToPictureMs === undefined) {
      window.keyToPictureMs = now - window.keyDownMs;
    }
    return put.apply(this, args);
  };
  window.addEventListener('keydown', () => {
    window.keyDownMs = performance.now();
    window.keyToPictureMs = undefined;
  }, true);
}

// Processor ticks of the browser's renderer processes, from /proc.
function rendererTicks(browserPid) {
  let ticks = 0;
  let processes = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const command = readFileSync(`/proc/${name}/cmdline`, 'latin1');
      if (!command.includes('--type=renderer')) continue;
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const parent = Number(fields[1]);
      if (parent !== browserPid && !isDescendant(parent, browserPid)) continue;
      ticks += Number(fields[11]) + Number(fields[12]);  // utime + stime
      ++processes;
    } catch {
      // A process that ended meanwhile.
    }
  }
  if (processes === 0) throw new Error('no renderer process of the browser found');
  return ticks;
}

function isDescendant(pid, ancestor) {
  for (let depth = 0; depth < 8 && pid > 1; ++depth) {
    if (pid === ancestor) return true;
    const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
    pid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  }
  return pid === ancestor;
}

async function main() {
  const transferKb = transfer();
  const server = await serve(root);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium();
  try {
    const times = [];
    for (let i = 0; i < 7; ++i) {
      const context = await browser.createBrowserContext();
      const page = await context.newPage();
      await page.setViewport({width: 1400, height: 1000});
      await page.evaluateOnNewDocument(noteFirstPicture);
      await page.goto(url);
      await page.waitForFunction(() => window.firstPictureMs !== undefined, {timeout: 10000});
      times.push(await page.evaluate(() => window.firstPictureMs));
      await context.close();
    }
    // The first load also compiles the program's WebAssembly afresh; count the worst run.
    times.sort((a, b) => a - b);
    const median = times[Math.floor(times.length / 2)];
    const worst = times[times.length - 1];

    const page = await browser.newPage();
    await page.setViewport({width: 1400, height: 1000});
    await page.evaluateOnNewDocument(noteFirstPicture);
    await page.goto(url);
    await page.waitForFunction(() => window.firstPictureMs !== undefined);
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const pid = browser.process().pid;
    const ticksPerSecond = 100;  // USER_HZ on Linux
    const before = rendererTicks(pid);
    const started = Date.now();
    await new Promise((resolve) => setTimeout(resolve, kStillSeconds * 1000));
    const seconds = (Date.now() - started) / 1000;
    const cpuPercent = ((rendererTicks(pid) - before) / ticksPerSecond / seconds) * 100;

    // A key wakes the sleeping program at once: "2" on the still title screen draws the help.
    // Once more after a second of rest, with the page's sound started by the first key.
    const keyToPicture = async () => {
      await page.keyboard.press('2');
      await page.waitForFunction(() => window.keyToPictureMs !== undefined);
      return page.evaluate(() => window.keyToPictureMs);
    };
    const firstKeyMs = await keyToPicture();
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const laterKeyMs = await keyToPicture();

    const verdict = (ok) => (ok ? 'within budget' : 'OVER BUDGET');
    console.log(`\ncompressed transfer (gzip -9): ${transferKb.toFixed(1)} KB of ` +
                `${kTransferLimitKb} KB: ${verdict(transferKb <= kTransferLimitKb)}`);
    console.log(`first picture after navigation: median ${median.toFixed(0)} ms, worst ` +
                `${worst.toFixed(0)} ms of ${times.length} loads, limit ${kFirstPictureLimitMs} ms: ` +
                `${verdict(worst <= kFirstPictureLimitMs)}`);
    console.log(`still title screen for ${seconds.toFixed(1)} s: renderer processes used ` +
                `${cpuPercent.toFixed(2)} % of a core, limit ${kStillCpuLimitPercent} %: ` +
                `${verdict(cpuPercent <= kStillCpuLimitPercent)}`);
    console.log(`a key on a still screen to the help screen on the canvas: ` +
                `${firstKeyMs.toFixed(1)} ms (the first key), ${laterKeyMs.toFixed(1)} ms (a later one)`);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
