// The browser version's budget and its figures as a player meets them, measured and printed:
// the compressed transfer of the whole page, the first picture after navigation, the
// processor time of the page's renderer at a still title screen and while playing (also as a
// ratio of a trivial page's, one 8x8 square 18 times a second, measured in the same run), the
// picture's size on common screens, whether a new build arrives, whether keys survive a click
// beside the picture, the end picture, a hidden tab, the markup, the web app's basics, and
// Lighthouse's scores (mobile).
//
// usage: node budget.mjs --page DIR --source WEB_SOURCE [--before DIR --before-source DIR]
//                        [--no-lighthouse] [--only cpu] [--viewport WIDTHxHEIGHT]
// With --before, the same figures of an older build of the page are measured in the same run
// and printed beside them.
import {execFileSync} from 'node:child_process';
import {appendFileSync, cpSync, existsSync, mkdtempSync, readdirSync, readFileSync, rmSync,
  statSync, utimesSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import process from 'node:process';
import {brotliCompressSync, gzipSync} from 'node:zlib';

import * as chromeLauncher from 'chrome-launcher';
import {HtmlValidate} from 'html-validate';
import lighthouse from 'lighthouse';

import {pictureOf} from './picture.mjs';
import {readPng} from './png.mjs';
import {launchChromium, serve} from './serving.mjs';

const kTransferLimitKb = 200;
const kFirstPictureLimitMs = 300;
const kStillCpuLimitPercent = 0.5;
const kPlayCpuLimitPercent = 3;
const kPlayCpuGoalRatio = 1.25;  // playing, against the trivial page measured in the same run
const kMeasureSeconds = 10;
const kTickMs = 86400000 / 1573040;  // the DOS clock's tick, the pace of a game at speed 100

const options = {lighthouse: true};
for (let i = 2; i < process.argv.length; ++i) {
  const name = process.argv[i].replace(/^--/, '');
  if (name === 'no-lighthouse') {
    options.lighthouse = false;
  } else {
    options[name] = process.argv[++i];
  }
}
if (!options.page || !options.source) {
  console.error('usage: node budget.mjs --page DIR --source WEB_SOURCE [--before DIR --before-source DIR]');
  process.exit(2);
}
const work = mkdtempSync(path.join(tmpdir(), 'kiemura-budget-'));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

function filesOf(dir) {
  return readdirSync(dir).flatMap((name) => {
    const file = path.join(dir, name);
    return statSync(file).isDirectory() ? filesOf(file) : [file];
  });
}

// What a host that compresses its answers sends: gzip at its best (most hosts), and Brotli;
// pictures go as they are.
function transfer(root, print) {
  let gzip = 0;
  let brotli = 0;
  if (print) console.log('file                         bytes    gzip  brotli');
  for (const file of filesOf(root)) {
    const body = readFileSync(file);
    const asIs = file.endsWith('.png');
    const zipped = asIs ? body.length : gzipSync(body, {level: 9}).length;
    const brotlied = asIs ? body.length : brotliCompressSync(body).length;
    gzip += zipped;
    brotli += brotlied;
    if (print) {
      console.log(`${path.relative(root, file).padEnd(24)} ${String(body.length).padStart(9)} ` +
                  `${String(zipped).padStart(7)} ${String(brotlied).padStart(7)}`);
    }
  }
  return {gzipKb: gzip / 1024, brotliKb: brotli / 1024};
}

// --- In the page ---

// The time of the first picture the program hands over, in milliseconds after navigation
// began, and of the first one after each key-down; the audio context's first making, with the
// event it was made in.
function noteInPage() {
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
  const AudioContext = window.AudioContext;
  if (AudioContext) {
    window.AudioContext = class extends AudioContext {
      constructor(...args) {
        super(...args);
        if (window.audioMadeIn === undefined) window.audioMadeIn = window.event ? window.event.type : 'a timer';
      }
    };
  }
}

// A digest of the program's screen as it stands (the page's own 640x480 screen, or the visible
// canvas where that is the screen).
function screenDigest() {
  const canvas = (window.KiemuraPage && KiemuraPage.screenCanvas) ? KiemuraPage.screenCanvas()
                                                                  : document.getElementById('screen');
  const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
  let sum = 0;
  let lit = 0;
  for (let i = 0; i < data.length; i += 4) {
    sum = (sum * 31 + data[i] + data[i + 1] * 7 + data[i + 2] * 13) >>> 0;
    if (data[i] + data[i + 1] + data[i + 2] > 0) ++lit;
  }
  return {sum, lit};
}

function setHidden(hidden) {
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
  Object.defineProperty(document, 'visibilityState', {configurable: true,
    get: () => (hidden ? 'hidden' : 'visible')});
  document.dispatchEvent(new Event('visibilitychange'));
}

// The viewport of the measurements that need no other: `--viewport WIDTHxHEIGHT`.
const kViewport = (() => {
  const [width, height] = (options.viewport || '1400x1000').split('x').map(Number);
  return {width, height};
})();

async function openPage(browser, url, viewport) {
  const context = await browser.createBrowserContext();
  const page = await context.newPage();
  await page.setViewport(viewport || kViewport);
  await page.evaluateOnNewDocument(noteInPage);
  await page.goto(url);
  await page.waitForFunction(() => window.firstPictureMs !== undefined, {timeout: 15000});
  await sleep(300);
  return {page, context};
}

async function typeKeys(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// --- Processor time, from /proc ---

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'latin1');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

function descends(pid, ancestor) {
  for (let depth = 0; depth < 10 && pid > 1; ++depth) {
    if (pid === ancestor) return true;
    pid = parentOf(pid);
  }
  return pid === ancestor;
}

// Ticks of the browser's renderer processes, and of all its processes.
function browserTicks(browserPid) {
  let renderer = 0;
  let all = 0;
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const pid = Number(name);
      if (!descends(pid, browserPid)) continue;
      const stat = readFileSync(`/proc/${name}/stat`, 'latin1');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ticks = Number(fields[11]) + Number(fields[12]);  // utime + stime
      all += ticks;
      if (readFileSync(`/proc/${name}/cmdline`, 'latin1').includes('--type=renderer')) renderer += ticks;
    } catch {
      // A process that ended meanwhile.
    }
  }
  return {renderer, all};
}

// Shares of a core over `seconds` while `during` runs (it may steer the game).
async function cpuShare(browser, seconds, during = async () => {}) {
  const pid = browser.process().pid;
  const before = browserTicks(pid);
  const started = Date.now();
  await Promise.all([sleep(seconds * 1000), during()]);
  const elapsed = (Date.now() - started) / 1000;
  const after = browserTicks(pid);
  const share = (ticks) => (ticks / 100 / elapsed) * 100;  // USER_HZ is 100 on Linux
  return {renderer: share(after.renderer - before.renderer), all: share(after.all - before.all)};
}

// Steers a game at speed 100 round a rectangle inside the box, by the clock: the snake moves a
// cell a tick. From (25, 30) downwards: left at row 50, up at column 5, right at row 8, down
// at column 34, and so on.
async function steer(page, seconds) {
  const legs = [['ArrowLeft', 20], ['ArrowUp', 20], ['ArrowRight', 42], ['ArrowDown', 29],
    ['ArrowLeft', 42], ['ArrowUp', 29]];
  const start = Date.now();
  let frames = 0;
  for (let leg = 0; Date.now() - start < seconds * 1000; ++leg) {
    const [key, after] = leg < 2 ? legs[leg] : legs[2 + ((leg - 2) % 4)];
    frames += after;
    const due = start + frames * kTickMs;
    await sleep(Math.max(0, due - Date.now()));
    if (Date.now() - start >= seconds * 1000) break;
    await page.keyboard.press(key);
  }
}

// --- The figures of one build ---

const kViewports = [
  {name: 'phone 390x844 DPR 3', width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
   hasTouch: true, side: 'width'},
  {name: 'phone 844x390 DPR 3', width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
   hasTouch: true, side: 'height'},
  {name: 'window 1920x937', width: 1920, height: 937, side: 'height'},
  {name: 'window 1366x657', width: 1366, height: 657, side: 'height'},
  {name: 'window 1536x730 DPR 1.25', width: 1536, height: 730, deviceScaleFactor: 1.25,
   side: 'height'},
];

async function pictureSizes(browser, url) {
  const out = {};
  for (const viewport of kViewports) {
    const {page, context} = await openPage(browser, url, viewport);
    await sleep(200);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {x: r.x, y: r.y, width: r.width, height: r.height, ratio: window.devicePixelRatio};
    });
    const png = readPng(Buffer.from(await page.screenshot({type: 'png'})));
    const picture = pictureOf(png, box.ratio, box);
    const whole = viewport.side === 'width' ? viewport.width : viewport.height;
    const share = (viewport.side === 'width' ? picture.width : picture.height) / box.ratio / whole;
    const viewportShare = (picture.width * picture.height) /
        (viewport.width * viewport.height * box.ratio * box.ratio);
    out[viewport.name] = `${Math.round(picture.width / box.ratio)}x${Math.round(picture.height / box.ratio)} CSS px, ` +
        `${(share * 100).toFixed(0)} % of the ${viewport.side}, ${(viewportShare * 100).toFixed(0)} % ` +
        `of the screen, text ${(8 * picture.scale / box.ratio).toFixed(1)} CSS px`;
    await context.close();
  }
  return out;
}

// A copy of the page as another build: page.js marked, and the build's version stamp made anew
// (the worker's cache name, and where the build has it, the page's version).
function anotherBuild(root, source, name, date) {
  const dir = path.join(work, name);
  cpSync(root, dir, {recursive: true});
  if (name !== 'a') {
    appendFileSync(path.join(dir, 'page.js'), `\nwindow.testBuild = '${name}';\n`);
    if (existsSync(path.join(source, 'version_stamp.cmake'))) {
      execFileSync('cmake', [`-DOUTPUT=${dir}`, `-DSOURCE=${source}`, '-P',
        path.join(source, 'version_stamp.cmake')]);
    } else {
      execFileSync('cmake', [`-DOUTPUT=${dir}`, `-DTEMPLATE=${path.join(source, 'sw.js')}`, '-P',
        path.join(source, 'service_worker.cmake')]);
    }
  }
  for (const file of filesOf(dir)) utimesSync(file, date, date);
  return dir;
}

async function newVersion(browser, root, source) {
  const a = anotherBuild(root, source, 'a', new Date('2020-01-01T00:00:00Z'));
  const b = anotherBuild(root, source, 'b', new Date('2020-03-01T00:00:00Z'));
  const server = await serve(a, 'dates');
  const url = `http://127.0.0.1:${server.address().port}/`;
  const {page, context} = await openPage(browser, url);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 15000});
  server.root = b;
  const runs = [];
  for (const how of ['reload', 'reload', 'reload', 'new visit']) {
    if (how === 'reload') {
      await page.reload();
    } else {
      await page.goto('about:blank');
      await page.goto(url);
    }
    await page.waitForFunction(() => window.firstPictureMs !== undefined, {timeout: 15000});
    runs.push(await page.evaluate(() => window.testBuild || 'a'));
  }
  await context.close();
  server.close();
  rmSync(a, {recursive: true, force: true});
  rmSync(b, {recursive: true, force: true});
  const first = runs.indexOf('b');
  return first < 0 ? `old build after 3 reloads and a new visit (${runs.join(', ')})`
                   : `new build after ${first + 1} reload${first ? 's' : ''} (${runs.join(', ')})`;
}

async function firstVisitDownloads(browser, root) {
  const server = await serve(root, 'no-store');
  const {page, context} = await openPage(browser, `http://127.0.0.1:${server.address().port}/`);
  await page.waitForFunction(() => navigator.serviceWorker.controller !== null, {timeout: 15000})
      .catch(() => {});
  await sleep(500);
  await context.close();
  server.close();
  const twice = [...server.downloads].filter(([, count]) => count > 1).map(([file]) => file);
  return twice.length === 0 ? 'each file once' : `twice: ${twice.join(' ')}`;
}

async function keysAfterClick(browser, url) {
  const {page, context} = await openPage(browser, url);
  const before = await page.evaluate(screenDigest);
  await page.mouse.click(3, 995);
  await page.keyboard.press('2');
  await sleep(1500);
  const after = await page.evaluate(screenDigest);
  await context.close();
  return before.sum !== after.sum ? 'the key reached the game' : 'the key was lost';
}

// Game over, then an arrow a moment later (which ends the program): how much of the picture
// the player still sees, on the visible canvas.
async function endPicture(browser, url) {
  const {page, context} = await openPage(browser, url);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown']);
  await sleep(4500);
  await page.keyboard.press('ArrowLeft');
  await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout: 5000});
  await sleep(300);
  const box = await page.evaluate(() => {
    // The picture alone: the panel over it out of the way.
    document.getElementById('ended').style.visibility = 'hidden';
    const r = document.getElementById('screen').getBoundingClientRect();
    return {x: r.x, y: r.y, width: r.width, height: r.height};
  });
  const png = readPng(Buffer.from(await page.screenshot({type: 'png', clip: box})));
  let lit = 0;
  for (let i = 0; i < png.rgb.length; i += 3) if (png.rgb[i] + png.rgb[i + 1] + png.rgb[i + 2] > 0) ++lit;
  await context.close();
  return lit > 200 ? `the final picture stays (${lit} lit pixels)` : `black (${lit} lit pixels)`;
}

async function hiddenTab(browser, url) {
  const {page, context} = await openPage(browser, url);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter']);
  await sleep(500);
  await page.evaluate(setHidden, true);
  await sleep(200);
  const before = await page.evaluate(screenDigest);
  await sleep(3000);
  const after = await page.evaluate(screenDigest);
  await context.close();
  return before.sum === after.sum ? 'held for 3 s' : 'went on playing';
}

// The yardstick of the playing page's cost: a page that does nothing but draw one 8x8 square
// 18 times a second (a snake's cell each tick of the DOS clock) on a 640x480 canvas. Its cost
// is the browser's own for a changing picture at that pace; the game's page is measured as a
// ratio of it, in the same run, so that a busy machine moves both alike.
const kTrivialPage = `<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>One square</title>
<style>html, body { margin: 0; background: #000; } canvas { display: block; }</style></head>
<body><canvas width="640" height="480"></canvas>
<script>
const context = document.querySelector('canvas').getContext('2d', {alpha: false});
context.fillStyle = '#000';
context.fillRect(0, 0, 640, 480);
let cell = 0;
setInterval(() => {
  context.fillStyle = cell % 2 ? '#ffff55' : '#55ff55';
  context.fillRect((cell % 80) * 8, (Math.floor(cell / 80) % 60) * 8, 8, 8);
  ++cell;
}, 1000 / 18);
</script></body></html>
`;

async function trivialCpu() {
  const root = mkdtempSync(path.join(work, 'trivial-'));
  writeFileSync(path.join(root, 'index.html'), kTrivialPage);
  const server = await serve(root);
  const browser = await launchChromium();
  try {
    const page = await browser.newPage();
    await page.setViewport(kViewport);
    await page.goto(`http://127.0.0.1:${server.address().port}/`);
    await sleep(1000);
    return await cpuShare(browser, kMeasureSeconds);
  } finally {
    await browser.close();
    server.close();
  }
}

// The playing page against the trivial one, measured before and after it: its ratios.
function againstTrivial(playing, before, after) {
  const renderer = (before.renderer + after.renderer) / 2;
  const all = (before.all + after.all) / 2;
  return {renderer: playing.renderer / renderer, all: playing.all / all, trivial: {renderer, all}};
}

async function cpuFigures(url) {
  // A browser of its own, so that only this page's processes count.
  const browser = await launchChromium();
  try {
    const {page} = await openPage(browser, url);
    await sleep(1000);
    const still = await cpuShare(browser, kMeasureSeconds);
    await typeKeys(page, ['1', '1', '0', '0', 'Enter']);
    const playing = await cpuShare(browser, kMeasureSeconds, () => steer(page, kMeasureSeconds));
    const state = await page.evaluate(() => document.body.dataset.state);
    return {still, playing, state};
  } finally {
    await browser.close();
  }
}

// The figures of playing against the trivial page, as text.
function ratioFigure(cpu) {
  const r = cpu.ratio;
  const within = (x) => (x <= kPlayCpuGoalRatio ? 'within' : 'OVER');
  return `${r.renderer.toFixed(2)} x for the renderer (${cpu.playing.renderer.toFixed(2)} % against ` +
      `${r.trivial.renderer.toFixed(2)} %), ${r.all.toFixed(2)} x for the whole browser ` +
      `(${cpu.playing.all.toFixed(2)} % against ${r.trivial.all.toFixed(2)} %) ` +
      `(goal ${kPlayCpuGoalRatio} x: renderer ${within(r.renderer)}, browser ${within(r.all)})`;
}

// The page's processor time, between two measurements of the trivial page.
async function cpuAgainstTrivial(url) {
  const before = await trivialCpu();
  const cpu = await cpuFigures(url);
  const after = await trivialCpu();
  return {...cpu, ratio: againstTrivial(cpu.playing, before, after)};
}

async function keyToPicture(browser, url) {
  const {page, context} = await openPage(browser, url);
  await sleep(1500);
  await page.keyboard.press('2');
  await page.waitForFunction(() => window.keyToPictureMs !== undefined);
  const ms = await page.evaluate(() => window.keyToPictureMs);
  await context.close();
  return ms;
}

async function firstPicture(browser, url) {
  const times = [];
  for (let i = 0; i < 7; ++i) {
    const {page, context} = await openPage(browser, url);
    times.push(await page.evaluate(() => window.firstPictureMs));
    await context.close();
  }
  times.sort((a, b) => a - b);
  return {median: times[Math.floor(times.length / 2)], worst: times[times.length - 1], count: times.length};
}

async function markup(browser, url, root) {
  const validator = new HtmlValidate({extends: ['html-validate:recommended']});
  const report = await validator.validateFile(path.join(root, 'index.html'));
  const errors = report.results.reduce((sum, result) => sum + result.errorCount, 0);
  const {page, context} = await openPage(browser, url);
  let reached = false;
  for (let i = 0; i < 6 && !reached; ++i) {
    await page.keyboard.press('Tab');
    reached = await page.evaluate(() => document.activeElement && document.activeElement.id === 'fullscreen');
  }
  await page.keyboard.press('Shift');
  const audio = await page.evaluate(() => window.audioMadeIn || 'not made');
  await context.close();
  return {errors, tab: reached ? 'Tab reaches fullscreen' : 'Tab never reaches fullscreen', audio};
}

async function basics(browser, url, root) {
  const manifest = JSON.parse(readFileSync(path.join(root, 'manifest.webmanifest'), 'utf8'));
  const sizes = manifest.icons.map((icon) => icon.sizes);
  const maskable = manifest.icons.some((icon) => (icon.purpose || '').includes('maskable'));
  const html = readFileSync(path.join(root, 'index.html'), 'utf8');
  // "Play again" on a phone in portrait, shown as after a run, against the touch keys.
  const {page, context} = await openPage(browser, url, kViewports[0]);
  const covers = await page.evaluate(() => {
    document.getElementById('ended').hidden = false;
    const button = document.getElementById('play-again').getBoundingClientRect();
    return [...document.querySelectorAll('#touch-keys button')].filter((key) => {
      const r = key.getBoundingClientRect();
      return r.width > 0 && r.left < button.right && r.right > button.left && r.top < button.bottom &&
          r.bottom > button.top;
    }).map((key) => key.textContent);
  });
  await context.close();
  return {
    mute: existsSync(path.join(root, 'index.html')) && /id="mute"/.test(html) ? 'a mute button' : 'no mute',
    zoom: /user-scalable=no|maximum-scale/.test(html) ? 'pinch zoom disabled' : 'pinch zoom allowed',
    manifest: `id ${manifest.id ? 'yes' : 'no'}, icons ${sizes.join(' ')}, maskable ${maskable ? 'yes' : 'no'}`,
    covers: covers.length ? `Play again covers ${covers.join(' ')}` : 'Play again covers no key',
  };
}

async function lighthouseScores(url) {
  const chrome = await chromeLauncher.launch({chromePath: '/usr/bin/chromium',
    chromeFlags: ['--headless=new', '--disable-gpu', '--no-first-run',
      ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])]});
  try {
    const result = await lighthouse(url, {port: chrome.port, output: 'json', logLevel: 'error',
      onlyCategories: ['performance', 'accessibility', 'best-practices']});
    const lhr = result.lhr;
    const score = (name) => Math.round((lhr.categories[name].score || 0) * 100);
    const blocking = (lhr.audits['render-blocking-resources'].details?.items || [])
        .map((item) => path.basename(new URL(item.url).pathname));
    const failed = Object.values(lhr.audits)
        .filter((audit) => audit.score !== null && audit.score < 1 && audit.scoreDisplayMode === 'binary')
        .map((audit) => audit.id);
    return {
      performance: score('performance'), accessibility: score('accessibility'),
      bestPractices: score('best-practices'),
      cls: lhr.audits['cumulative-layout-shift'].numericValue.toFixed(3),
      blocking: blocking.length ? blocking.join(' ') : 'none',
      failed: failed.join(' ') || 'none',
    };
  } finally {
    await chrome.kill();
  }
}

async function measure(root, source, print) {
  const figures = {};
  if (options.only === 'cpu') {
    const server = await serve(root);
    const cpu = await cpuAgainstTrivial(`http://127.0.0.1:${server.address().port}/`);
    server.close();
    return {still: JSON.stringify(cpu.still), playing: JSON.stringify(cpu.playing), state: cpu.state,
            'playing at speed 100 against the trivial page': ratioFigure(cpu)};
  }
  const t = transfer(root, print);
  figures['transfer (gzip -9 / brotli)'] = `${t.gzipKb.toFixed(1)} KB / ${t.brotliKb.toFixed(1)} KB ` +
      `(limit ${kTransferLimitKb} KB gzip: ${t.gzipKb <= kTransferLimitKb ? 'within' : 'OVER'})`;
  const server = await serve(root);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launchChromium();
  try {
    const first = await firstPicture(browser, url);
    figures['first picture after navigation'] = `median ${first.median.toFixed(0)} ms, worst ` +
        `${first.worst.toFixed(0)} ms of ${first.count} (limit ${kFirstPictureLimitMs} ms: ` +
        `${first.worst <= kFirstPictureLimitMs ? 'within' : 'OVER'})`;
    for (const [name, text] of Object.entries(await pictureSizes(browser, url))) {
      figures[`picture, ${name}`] = text;
    }
    figures['a new build, served with old Last-Modified dates'] = await newVersion(browser, root, source);
    figures['a key after a click beside the picture'] = await keysAfterClick(browser, url);
    figures['game over, then an arrow'] = await endPicture(browser, url);
    figures['a hidden tab mid-game'] = await hiddenTab(browser, url);
    figures['a key on the still title to its picture'] = `${(await keyToPicture(browser, url)).toFixed(1)} ms`;
    const m = await markup(browser, url, root);
    figures['html-validate errors'] = String(m.errors);
    figures['keyboard'] = m.tab;
    figures['audio context made in'] = m.audio;
    const b = await basics(browser, url, root);
    figures['mute'] = b.mute;
    figures['zoom'] = b.zoom;
    figures['manifest'] = b.manifest;
    figures['Play again on a phone in portrait'] = b.covers;
    figures['first visit from a no-store host'] = await firstVisitDownloads(browser, root);
  } finally {
    await browser.close();
  }
  const cpu = await cpuAgainstTrivial(url);
  figures['renderer, still title (10 s)'] = `${cpu.still.renderer.toFixed(2)} % of a core ` +
      `(limit ${kStillCpuLimitPercent} %: ${cpu.still.renderer <= kStillCpuLimitPercent ? 'within' : 'OVER'}); ` +
      `whole browser ${cpu.still.all.toFixed(2)} %`;
  figures['renderer, playing at speed 100 (10 s)'] = `${cpu.playing.renderer.toFixed(2)} % of a core ` +
      `(limit ${kPlayCpuLimitPercent} %: ${cpu.playing.renderer <= kPlayCpuLimitPercent ? 'within' : 'OVER'}); ` +
      `whole browser ${cpu.playing.all.toFixed(2)} %` +
      (cpu.state === 'running' ? '' : ` (the run ended: ${cpu.state})`);
  figures['playing at speed 100 against one 8x8 square 18 times a second (10 s each)'] = ratioFigure(cpu);
  if (options.lighthouse) {
    const l = await lighthouseScores(url);
    figures['Lighthouse 12 mobile: performance / accessibility / best practices'] =
        `${l.performance} / ${l.accessibility} / ${l.bestPractices}`;
    figures['Lighthouse: layout shift, render-blocking'] = `${l.cls}, ${l.blocking}`;
    figures['Lighthouse: binary audits failed'] = l.failed;
  }
  server.close();
  return figures;
}

async function main() {
  try {
    const after = await measure(options.page, options.source, true);
    const before = options.before ? await measure(options.before, options['before-source'], false) : null;
    console.log('');
    for (const name of Object.keys(after)) {
      console.log(`${name}:`);
      if (before) console.log(`  before: ${before[name] ?? '-'}`);
      console.log(`  ${before ? 'now:   ' : ''}${after[name]}`);
    }
  } finally {
    rmSync(work, {recursive: true, force: true});
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
