// The browser version in real browsers: headless Chromium and Firefox ESR (WebDriver BiDi),
// driven by puppeteer-core. Each screen the page shows is read back from the canvas and
// compared, pixel by pixel, with the headless program's shot of the same keys; a game, whose
// course depends on when the keys arrived, with the headless replay of the page's own
// recording of that run.
//
// usage: node run.mjs --page DIR --kiemura BINARY [--browser chromium|firefox] [--shots DIR]
//        [--grep TEXT]
import {execFileSync, spawnSync} from 'node:child_process';
import {deflateRawSync, inflateRawSync} from 'node:zlib';
import {appendFileSync, cpSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync,
  utimesSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import path from 'node:path';
import process from 'node:process';
import {fileURLToPath} from 'node:url';

import puppeteer from 'puppeteer-core';

import {readGif} from './gif.mjs';
import {pictureOf} from './picture.mjs';
import {readPng} from './png.mjs';
import {launchChromium, serve} from './serving.mjs';

const options = {browser: 'chromium', shots: ''};
for (let i = 2; i < process.argv.length; i += 2) {
  options[process.argv[i].replace(/^--/, '')] = process.argv[i + 1];
}
if (!options.page || !options.kiemura) {
  console.error('usage: node run.mjs --page DIR --kiemura BINARY [--browser chromium|firefox]');
  process.exit(2);
}

// The VGA palette, as the program draws it; a canvas pixel of any other colour reads as '?'.
const kPalette = [
  0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
  0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff,
];
const kFoodColour = 'a';  // light green
const kWidth = 640;
const kHeight = 480;

// --- The headless program's shots ---

const work = mkdtempSync(path.join(tmpdir(), 'kiemura-web-'));

function coloursOfRgb(rgb) {
  const index = new Map(kPalette.map((colour, i) => [colour, i.toString(16)]));
  let text = '';
  for (let i = 0; i < rgb.length; i += 3) {
    text += index.get((rgb[i] << 16) | (rgb[i + 1] << 8) | rgb[i + 2]) ?? '?';
  }
  return text;
}

// The screen after the script's lines, as one colour digit per pixel.
function headlessShot(name, lines) {
  const shot = path.join(work, name + '.png');
  const script = path.join(work, name + '.script');
  writeFileSync(script, [...lines, 'shot ' + shot, ''].join('\n'));
  execFileSync(options.kiemura, ['--script', script], {stdio: ['ignore', 'ignore', 'inherit']});
  const png = readPng(readFileSync(shot));
  if (png.width !== kWidth || png.height !== kHeight) throw new Error(`${name}: size`);
  return coloursOfRgb(png.rgb);
}

const shots = {
  title: headlessShot('title', ['wait 0.1']),
  help: headlessShot('help', ['key 2', 'wait 0.1']),
  prompt: headlessShot('prompt', ['key 1', 'wait 0.1', 'type 1x2', 'key backspace backspace 3',
    'wait 0.1']),
  // From the help screen.
  prompt7: headlessShot('prompt7', ['key 2', 'wait 0.1', 'key 1', 'wait 0.1', 'type 5', 'key backspace', 'type 7',
    'wait 0.1']),
  finnish: headlessShot('finnish', ['key 1', 'wait 0.1', 'type 13öä', 'wait 0.1']),
  break: headlessShot('break', ['key 1', 'wait 0.1', 'type 12', 'key ctrl+c', 'wait 0.1']),
  gameOver: headlessShot('game_over', ['key 1', 'wait 0.1', 'type 100', 'key enter', 'wait 4']),
};

// --- Browsers ---

async function launch(name) {
  if (name === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true,
      protocol: 'webDriverBiDi',
    });
  }
  return launchChromium();
}

// The page's clock starts at 12:00:00 local time today, as the headless clock does, and runs
// at the real pace. Oscillators that the page starts are noted in window.testTones (and the
// audio time the last of them stops in window.testToneEnd), audio contexts that it makes in
// window.testAudioContexts.
function pageSetUp() {
  const RealDate = Date;
  const midday = new RealDate();
  midday.setHours(12, 0, 0, 0);
  const offset = midday.getTime() - RealDate.now();
  class TestDate extends RealDate {
    constructor(...args) {
      if (args.length === 0) {
        super(RealDate.now() + offset);
      } else {
        super(...args);
      }
    }
    static now() {
      return RealDate.now() + offset;
    }
  }
  window.Date = TestDate;
  // Layout shifts, where the browser reports them (Chromium).
  if (window.PerformanceObserver &&
      (PerformanceObserver.supportedEntryTypes || []).includes('layout-shift')) {
    window.testLayoutShift = 0;
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) window.testLayoutShift += entry.value;
    }).observe({type: 'layout-shift', buffered: true});
  }
  window.testTones = [];
  window.testToneEnd = 0;
  window.testAudioContexts = [];
  const AudioContext = window.AudioContext;
  if (AudioContext) {
    window.AudioContext = class extends AudioContext {
      constructor(...args) {
        super(...args);
        window.testAudioContexts.push(this);
      }
    };
    const create = AudioContext.prototype.createOscillator;
    AudioContext.prototype.createOscillator = function () {
      const oscillator = create.call(this);
      const start = oscillator.start;
      oscillator.start = function (...args) {
        window.testTones.push(Math.round(oscillator.frequency.value));
        return start.apply(this, args);
      };
      const stop = oscillator.stop;
      oscillator.stop = function (...args) {
        window.testToneEnd = Math.max(window.testToneEnd, args[0] || 0);
        return stop.apply(this, args);
      };
      return oscillator;
    };
  }
}

class PageProblems {
  constructor() {
    this.found = [];
  }

  watch(page) {
    page.on('console', (message) => {
      if (message.type() === 'error') this.found.push('console error: ' + message.text());
    });
    page.on('pageerror', (error) => this.found.push('page error: ' + error.message));
    page.on('requestfailed', (request) => {
      this.found.push('failed request: ' + request.url());
    });
    page.on('response', (response) => {
      if (response.status() >= 400) {
        this.found.push(`HTTP ${response.status()}: ${response.url()}`);
      }
    });
  }
}

async function canvasColours(page) {
  return page.evaluate((palette) => {
    // The program's own 640x480 screen, which the page scales onto the visible canvas.
    const canvas = KiemuraPage.screenCanvas();
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const index = new Map(palette.map((colour, i) => [colour, i.toString(16)]));
    const out = new Array(data.length / 4);
    for (let i = 0, p = 0; i < data.length; i += 4, ++p) {
      out[p] = index.get((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]) ?? '?';
    }
    return out.join('');
  }, kPalette);
}

// Pixels that differ, except where `ignored(i)` says a difference does not count.
function differences(actual, expected, ignored = () => false) {
  let count = 0;
  let first = -1;
  for (let i = 0; i < expected.length; ++i) {
    if (actual[i] !== expected[i] && !ignored(i)) {
      if (first < 0) first = i;
      ++count;
    }
  }
  return {count, first};
}

// Waits until the canvas shows `expected`; the page draws at its own pace.
async function expectScreen(page, what, expected, ignored, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    const actual = await canvasColours(page);
    last = differences(actual, expected, ignored);
    if (last.count === 0) return actual;
    if (Date.now() > end) break;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  const x = last.first % kWidth;
  const y = Math.floor(last.first / kWidth);
  throw new Error(`${what}: ${last.count} pixels differ from the headless program's, the ` +
                  `first at (${x}, ${y})`);
}

// The game-over screen is complete once its last text stands: "pistettä" after the score, on
// row 26 (columns 19 to 26), the same whatever the score. The rest of the screen depends on
// when the keys arrived (where the food lay, whether it was eaten); it is checked after the
// run against the replay of the page's own recording (expectReplayedPicture).
function outsideLastGameOverText(i) {
  const x = i % kWidth;
  const y = Math.floor(i / kWidth);
  return y < 200 || y >= 208 || x < 144 || x >= 216;
}

async function expectGameOver(page, what, timeoutMs = 10000) {
  await expectScreen(page, what, shots.gameOver, outsideLastGameOverText, timeoutMs);
}

async function waitFor(page, what, condition, timeoutMs = 8000, ...args) {
  try {
    await page.waitForFunction(condition, {timeout: timeoutMs, polling: 50}, ...args);
  } catch {
    throw new Error(`${what}: not within ${timeoutMs} ms`);
  }
}

async function typeKeys(page, keys) {
  for (const key of keys) await page.keyboard.press(key);
}

// --- The cases ---

async function openPage(context, url, problems, viewport, setUp) {
  const page = await context.newPage();
  problems.watch(page);
  await page.setViewport(viewport || {width: 1400, height: 1000});
  await page.evaluateOnNewDocument(pageSetUp);
  if (setUp) await page.evaluateOnNewDocument(setUp);
  await page.goto(url, {waitUntil: 'load'});
  return page;
}

const cases = [];
// `only`: the one browser the case runs in; `viewport`: the page's, if not the default;
// `setUp`: run in the page before its own scripts, after pageSetUp.
function test(name, run, extra = {}) {
  cases.push({name, run, ...extra});
}

// --- The picture on the screens people have ---

function checkLines(picture, what) {
  for (const [name, line] of Object.entries(picture.lines)) {
    if (Number.isNaN(line.middle)) throw new Error(`${what}: the box's ${name} line is gone`);
    if (Math.abs(line.total - picture.scale) > 0.35) {
      throw new Error(`${what}: the box's ${name} line weighs ${line.total.toFixed(2)} device ` +
                      `pixels, not ${picture.scale.toFixed(2)}`);
    }
    if (line.wide > Math.ceil(picture.scale) + 1) {
      throw new Error(`${what}: the box's ${name} line spreads over ${line.wide} device pixels ` +
                      `at a scale of ${picture.scale.toFixed(2)}`);
    }
  }
}

// The screens the page must fill: `fills` says which side the picture must take 95 % of.
const kViewports = [
  {name: 'a phone in portrait', width: 390, height: 844, deviceScaleFactor: 3, isMobile: true,
   hasTouch: true, fills: 'width', only: 'chromium'},
  {name: 'a phone in landscape', width: 844, height: 390, deviceScaleFactor: 3, isMobile: true,
   hasTouch: true, fills: 'keys', only: 'chromium'},
  {name: 'a desktop window 1920x937', width: 1920, height: 937, fills: 'height'},
  {name: 'a laptop window 1366x657', width: 1366, height: 657, fills: 'height'},
  {name: 'a window 1536x730 at 125 %', width: 1536, height: 730, deviceScaleFactor: 1.25,
   fills: 'height', only: 'chromium'},
  {name: 'a window of twice the screen', width: 1280, height: 960, fills: 'height', whole: 2},
];

for (const viewport of kViewports) {
  test(`the picture fills ${viewport.name}, sharply`, async (page) => {
    await expectScreen(page, 'title screen', shots.title);
    // The screenshot shows what has been presented; the page draws at the next frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const layout = await page.evaluate(() => {
      const rect = (element) => {
        const box = element.getBoundingClientRect();
        return {x: box.x, y: box.y, width: box.width, height: box.height, right: box.right,
                bottom: box.bottom};
      };
      const keys = [...document.querySelectorAll('#touch-keys button')]
          .filter((button) => button.offsetParent !== null).map(rect);
      return {canvas: rect(document.getElementById('screen')), keys,
              controls: rect(document.getElementById('controls')),
              ratio: window.devicePixelRatio, shifts: window.testLayoutShift};
    });
    const shot = Buffer.from(await page.screenshot({type: 'png'}));
    const png = readPng(shot);
    const ratio = layout.ratio;
    const what = `${viewport.width}x${viewport.height}`;
    if (options.shots) writeFileSync(path.join(options.shots, `viewport-${what}.png`), shot);
    const picture = pictureOf(png, ratio, layout.canvas);
    checkLines(picture, what);
    const screenWidth = viewport.width * ratio;
    const screenHeight = viewport.height * ratio;
    // Inside the page, and beside every on-screen key, never under one.
    if (picture.x < -1 || picture.y < -1 || picture.x + picture.width > screenWidth + 1 ||
        picture.y + picture.height > screenHeight + 1) {
      throw new Error(`${what}: the picture (${JSON.stringify(picture)}) leaves the page`);
    }
    for (const key of layout.keys) {
      const overlaps = key.x * ratio < picture.x + picture.width - 1 &&
          key.right * ratio > picture.x + 1 && key.y * ratio < picture.y + picture.height - 1 &&
          key.bottom * ratio > picture.y + 1;
      if (overlaps) throw new Error(`${what}: an on-screen key lies on the picture`);
    }
    const share = viewport.fills === 'width' ? picture.width / screenWidth
                                             : picture.height / screenHeight;
    if (viewport.fills === 'keys') {
      // As large as the keys beside it allow: up to the nearest key on one side at least.
      if (layout.keys.length === 0) throw new Error(`${what}: no on-screen keys`);
      const leftKeys = Math.max(...layout.keys.filter((k) => k.right * ratio <= picture.x + 1)
          .map((k) => k.right * ratio));
      const rightKeys = Math.min(...layout.keys.filter((k) => k.x * ratio >= picture.x + picture.width - 1)
          .map((k) => k.x * ratio));
      const room = Math.min(rightKeys - leftKeys, screenHeight * 4 / 3);
      if (picture.width < room - 16 * ratio) {
        throw new Error(`${what}: the picture is ${picture.width.toFixed(0)} device pixels wide ` +
                        `with ${room.toFixed(0)} between the keys`);
      }
    } else if (share < 0.95) {
      throw new Error(`${what}: the picture takes ${(share * 100).toFixed(1)} % of the ` +
                      `viewport's ${viewport.fills}`);
    }
    if (viewport.whole) {
      // A whole number of device pixels a screen pixel: every pixel an exact block (but those
      // under the buttons in the corner).
      const expected = shots.title;
      const c = layout.controls;
      const underButtons = (x, y) => x >= c.x * ratio - 4 && x < c.right * ratio + 4 &&
          y >= c.y * ratio - 4 && y < c.bottom * ratio + 4;
      const s = viewport.whole;
      const x0 = Math.round(picture.x);
      const y0 = Math.round(picture.y);
      let wrong = 0;
      for (let y = 0; y < kHeight * s; ++y) {
        for (let x = 0; x < kWidth * s; ++x) {
          if (underButtons(x0 + x, y0 + y)) continue;
          const p = ((y0 + y) * png.width + x0 + x) * 3;
          const colour = (png.rgb[p] << 16) | (png.rgb[p + 1] << 8) | png.rgb[p + 2];
          const want = kPalette[parseInt(expected[Math.floor(y / s) * kWidth + Math.floor(x / s)], 16)];
          if (colour !== want) ++wrong;
        }
      }
      if (wrong > 0) throw new Error(`${what}: ${wrong} device pixels are not their screen pixel's`);
    }
    if (layout.shifts !== undefined && layout.shifts !== 0) {
      throw new Error(`${what}: the layout shifted by ${layout.shifts}`);
    }
  }, {only: viewport.only, viewport: {width: viewport.width, height: viewport.height,
    deviceScaleFactor: viewport.deviceScaleFactor || 1, isMobile: !!viewport.isMobile,
    hasTouch: !!viewport.hasTouch}});
}

// A whole game drawn piece by piece (only what changed, each frame) must leave the same
// picture as one drawing of the final screen, which a new size forces.
for (const viewport of [{width: 1366, height: 657}, {width: 1280, height: 960}]) {
  test(`a game drawn piece by piece at ${viewport.width}x${viewport.height} is the same as one drawing`, async (page) => {
    await expectScreen(page, 'title screen', shots.title);
    await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown']);
    await expectGameOver(page, 'game over');
    const frames = () => page.evaluate(() => new Promise((resolve) =>
      requestAnimationFrame(() => requestAnimationFrame(resolve))));
    await frames();
    const clip = {x: 0, y: 0, width: viewport.width, height: viewport.height};
    const pieces = readPng(Buffer.from(await page.screenshot({type: 'png', clip})));
    await page.setViewport({...viewport, width: viewport.width - 1});
    await frames();
    await page.setViewport(viewport);
    await frames();
    const whole = readPng(Buffer.from(await page.screenshot({type: 'png', clip})));
    const c = await page.evaluate(() => {
      const box = document.getElementById('controls').getBoundingClientRect();
      return {x: box.x - 4, y: box.y - 4, right: box.right + 4, bottom: box.bottom + 4};
    });
    let wrong = 0;
    for (let y = 0; y < whole.height; ++y) {
      for (let x = 0; x < whole.width; ++x) {
        if (x >= c.x && x < c.right && y >= c.y && y < c.bottom) continue;
        const p = (y * whole.width + x) * 3;
        if (pieces.rgb[p] !== whole.rgb[p] || pieces.rgb[p + 1] !== whole.rgb[p + 1] ||
            pieces.rgb[p + 2] !== whole.rgb[p + 2]) {
          ++wrong;
        }
      }
    }
    if (wrong > 0) throw new Error(`${wrong} pixels differ from one drawing of the screen`);
    // And the game is the one the page recorded.
    await page.keyboard.press('ArrowLeft');
    await expectReplayedPicture(page, 'the picture drawn piece by piece');
  }, {viewport});
}

// A canvas too small for any picture (a pixel wide, as while a page changes its size) draws
// nothing and fails nothing; given room again, it shows the picture.
test('a canvas too small for a picture shows it again once it has room', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await page.setViewport({width: 1, height: 400});
  await waitFor(page, 'the canvas a pixel wide', () => document.getElementById('screen').width === 1);
  await page.setViewport({width: 800, height: 600});
  await waitFor(page, 'the picture again', () => {
    const canvas = document.getElementById('screen');
    if (canvas.width !== 800) return false;
    const data = canvas.getContext('2d').getImageData(0, 0, 800, 600).data;
    return data.some((v, i) => i % 4 !== 3 && v !== 0);
  });
});

// --- Keys, buttons and the end ---

// "Play again" covers neither an on-screen key nor the game-over lines (the final score):
// problems found, as text.
async function playAgainProblems(page) {
  // The game-over lines on the headless shot: the lit pixels of rows 188 to 211, but for the
  // box's red.
  let x0 = kWidth;
  let x1 = 0;
  for (let y = 188; y < 212; ++y) {
    for (let x = 0; x < kWidth; ++x) {
      const colour = shots.gameOver[y * kWidth + x];
      if (colour !== '0' && colour !== '4' && colour !== kFoodColour) {
        x0 = Math.min(x0, x);
        x1 = Math.max(x1, x + 1);
      }
    }
  }
  return page.evaluate((lines) => {
    const found = [];
    const button = document.getElementById('play-again').getBoundingClientRect();
    const meets = (r) => r.width > 0 && r.left < button.right && r.right > button.left &&
        r.top < button.bottom && r.bottom > button.top;
    for (const key of document.querySelectorAll('#touch-keys button')) {
      if (meets(key.getBoundingClientRect())) found.push(`Play again covers the key ${key.textContent}`);
    }
    // The picture: the largest 4:3 rectangle in the canvas's box, centred.
    const box = document.getElementById('screen').getBoundingClientRect();
    const width = Math.min(box.width, (box.height * 4) / 3);
    const scale = width / 640;
    const left = box.left + (box.width - width) / 2;
    const top = box.top + (box.height - width * 0.75) / 2;
    const text = {left: left + lines.x0 * scale, right: left + lines.x1 * scale,
                  top: top + 188 * scale, bottom: top + 212 * scale, width: 1};
    if (meets(text)) found.push('Play again covers the final score');
    return found;
  }, {x0, x1});
}

// Runs in the page: from now on it reports itself hidden (as a tab in the background is), or
// shown again.
function setHidden(hidden) {
  Object.defineProperty(document, 'hidden', {configurable: true, get: () => hidden});
  Object.defineProperty(document, 'visibilityState', {configurable: true,
    get: () => (hidden ? 'hidden' : 'visible')});
  document.dispatchEvent(new Event('visibilitychange'));
}

test('a click beside the picture or on a button loses no key; Tab reaches the buttons', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  // The black beside the picture, then the mute button with the mouse.
  await page.mouse.click(3, 990);
  await page.click('#mute');
  await page.keyboard.press('2');
  await expectScreen(page, 'help screen after clicks beside the picture', shots.help);
  // Tab goes on from the button clicked last to the next, Shift+Tab back, with a ring to show
  // where the keyboard is.
  const focusAfter = async (keys, id) => {
    for (const key of keys) await page.keyboard.down(key);
    for (const key of [...keys].reverse()) await page.keyboard.up(key);
    const focus = await page.evaluate(() => ({
      id: document.activeElement.id,
      ring: getComputedStyle(document.activeElement).outlineStyle,
    }));
    if (focus.id !== id || focus.ring === 'none') {
      throw new Error(`${keys.join('+')} went to "${focus.id}" (outline ${focus.ring}), not to "${id}"`);
    }
  };
  await focusAfter(['Tab'], 'fullscreen');
  await focusAfter(['Shift', 'Tab'], 'mute');
  // At the speed prompt, Enter on the focused button presses the button and starts no game;
  // the other keys still reach the game.
  await page.keyboard.press('1');
  await page.keyboard.press('5');
  const muted = await page.evaluate(() => document.getElementById('mute').getAttribute('aria-pressed'));
  await page.keyboard.press('Enter');
  await waitFor(page, 'Enter on the mute button', (before) =>
    document.getElementById('mute').getAttribute('aria-pressed') !== before, 8000, muted);
  await typeKeys(page, ['Backspace', '7']);
  await expectScreen(page, 'speed prompt after Enter on a button', shots.prompt7);
});

test('a key on the menus wakes the program at once', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await waitFor(page, 'the program asleep', () => window.testLongTimers > 0);
  await page.keyboard.press('2');
  await expectScreen(page, 'help screen', shots.help);
}, {setUp: () => {
  // Sleeps of half a second or more never end by themselves: only a key can wake the program.
  const setTimeoutOfPage = window.setTimeout;
  window.testLongTimers = 0;
  window.setTimeout = (callback, ms, ...rest) => {
    if (ms >= 500) {
      ++window.testLongTimers;
      return 0;
    }
    return setTimeoutOfPage(callback, ms, ...rest);
  };
}});

test('the end keeps the final picture, dimmed, under "Play again"', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown']);
  await expectGameOver(page, 'game over');
  await page.keyboard.press('ArrowLeft');
  await waitFor(page, 'Play again', () => document.body.dataset.state === 'ended');
  await expectReplayedPicture(page, 'the picture under Play again');
  const look = await page.evaluate(() => ({
    filter: getComputedStyle(document.getElementById('screen')).filter,
    focused: document.activeElement.id,
  }));
  if (!/brightness/.test(look.filter)) throw new Error(`the picture is not dimmed (${look.filter})`);
  if (look.focused !== 'play-again') throw new Error('"Play again" does not have the keyboard');
  const covers = await playAgainProblems(page);
  if (covers.length) throw new Error(covers.join('; '));
  await page.keyboard.press('Enter');
  await expectScreen(page, 'title screen of the new run', shots.title);
});

test('a hidden page holds the game, which goes on when it is shown', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter']);
  await waitFor(page, 'the game', () => document.body.dataset.state === 'running' &&
                KiemuraPage.screenCanvas().getContext('2d').getImageData(196, 300, 1, 100).data
                    .some((v, i) => i % 4 === 0 && v === 0xff));
  await page.evaluate(setHidden, true);
  // The program's sleep is over while the page is hidden: it stays asleep.
  await waitFor(page, 'the program held', () => document.body.dataset.held !== undefined);
  await page.evaluate(setHidden, false);
  await expectGameOver(page, 'game over after the page was shown');
  await page.keyboard.press('ArrowLeft');
  await expectReplayedPicture(page, 'the end of the game that was held');
});

// Runs in the page: the keyboard goes to a frame of the page's own, as it goes to the address
// bar or another window: the page stays shown but no longer has the keyboard; or it comes back.
function giveKeyboardAway(away) {
  if (away) {
    const frame = document.createElement('iframe');
    frame.style.cssText = 'position: fixed; left: -10px; top: -10px; width: 1px; height: 1px; border: 0';
    document.body.append(frame);
    frame.contentWindow.focus();
  } else {
    window.focus();
  }
}

// Waits until the program's screen is no longer `before`: the game goes on.
async function expectChange(page, what, before, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  while (differences(await canvasColours(page), before).count === 0) {
    if (Date.now() > end) throw new Error(`${what}: the picture stays as it was`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

async function startGameAtSpeed100(page) {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter']);
  await waitFor(page, 'the game', () => document.body.dataset.state === 'running' &&
                KiemuraPage.screenCanvas().getContext('2d').getImageData(196, 300, 1, 100).data
                    .some((v, i) => i % 4 === 0 && v === 0xff));
}

test('a page shown but without the keyboard holds the game as "(paused)" until it has it again', async (page) => {
  await startGameAtSpeed100(page);
  await page.evaluate(giveKeyboardAway, true);
  // The program's sleep is over while the page has no keyboard: it stays asleep.
  await waitFor(page, 'the game held', () => document.title === 'Kiemura (paused)' &&
                document.body.dataset.held !== undefined && !document.hidden);
  const held = await canvasColours(page);
  await page.evaluate(giveKeyboardAway, false);
  await waitFor(page, 'the sign gone', () => document.title === 'Kiemura');
  await expectChange(page, 'the game after the keyboard came back', held);
});

test('with ?no-pause a page without the keyboard plays on', async (page) => {
  await page.goto(page.url() + '?no-pause', {waitUntil: 'load'});
  await startGameAtSpeed100(page);
  await page.evaluate(giveKeyboardAway, true);
  const before = await canvasColours(page);
  await expectChange(page, 'the game without the keyboard', before);
  const look = await page.evaluate(() => ({title: document.title, held: document.body.dataset.held}));
  if (look.title !== 'Kiemura' || look.held !== undefined) {
    throw new Error(`held all the same: title "${look.title}", held ${look.held}`);
  }
});

// --- Keys and buttons on the screens people have ---

// The screen pixels under a rectangle of CSS pixels on the page that are lit in any of the
// headless program's shots; `picture` is the picture's rectangle.
function litUnder(rect, picture) {
  const x0 = Math.max(0, Math.floor((rect.left - picture.x) * kWidth / picture.width));
  const x1 = Math.min(kWidth, Math.ceil((rect.right - picture.x) * kWidth / picture.width));
  const y0 = Math.max(0, Math.floor((rect.top - picture.y) * kHeight / picture.height));
  const y1 = Math.min(kHeight, Math.ceil((rect.bottom - picture.y) * kHeight / picture.height));
  let lit = 0;
  for (const shot of Object.values(shots)) {
    for (let y = y0; y < y1; ++y) {
      for (let x = x0; x < x1; ++x) if (shot[y * kWidth + x] !== '0') ++lit;
    }
  }
  return lit;
}

// Every key and button on the page, with "A new version is ready" shown: on the screen,
// tappable where it is (nothing else over it), at least 40 CSS pixels a side on a touch
// screen, over no other, and beside the picture or over a part of it that shows nothing; the
// picture the same with the notice as without it.
const kLayouts = [
  {width: 320, height: 568, touch: true}, {width: 360, height: 640, touch: true},
  {width: 390, height: 844, touch: true}, {width: 568, height: 320, touch: true},
  {width: 780, height: 360, touch: true}, {width: 844, height: 390, touch: true},
  {width: 1366, height: 657}, {width: 1280, height: 960}, {width: 1920, height: 937},
];

for (const layout of kLayouts) {
  const what = `${layout.width}x${layout.height}${layout.touch ? ' with the on-screen keys' : ''}`;
  test(`at ${what} every key and button is on the screen, tappable and clear of the others and of the picture`, async (page) => {
    await expectScreen(page, 'title screen', shots.title);
    if (layout.touch && options.browser === 'chromium') {
      await waitFor(page, 'the on-screen keys', () => document.documentElement.classList.contains('touch'));
    } else if (layout.touch) {
      // No touch screen to emulate here: the keys as the page shows them at the first touch.
      await page.evaluate(() => document.documentElement.classList.add('touch'));
    }
    const frames = () => page.evaluate(() => new Promise((resolve) =>
      requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const pictureNow = () => page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      const width = Math.min(box.width, (box.height * 4) / 3);
      return {x: box.left + (box.width - width) / 2, y: box.top + (box.height - width * 0.75) / 2,
              width, height: width * 0.75};
    });
    await frames();
    const picture = await pictureNow();
    // The service worker's word that another version is there, as the page hears it.
    await page.evaluate(() => navigator.serviceWorker.dispatchEvent(
        new MessageEvent('message', {data: {kiemuraVersion: 'another'}})));
    await waitFor(page, 'the new version\'s notice', () => !document.getElementById('update').hidden);
    await frames();
    const moved = await pictureNow();
    if (JSON.stringify(moved) !== JSON.stringify(picture)) {
      throw new Error(`the notice moves the picture from ${JSON.stringify(picture)} to ${JSON.stringify(moved)}`);
    }
    const controls = await page.evaluate(() => {
      const rect = (element) => {
        const r = element.getBoundingClientRect();
        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
      };
      return [...document.querySelectorAll('button, summary'), document.getElementById('update')]
          .filter((element) => element.getClientRects().length > 0)
          .map((element) => {
            const r = rect(element);
            const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return {name: element.dataset.key || element.id || element.parentElement.id,
                    button: element.tagName !== 'DIV',
                    rect: r, reached: hit !== null && element.contains(hit)};
          });
    });
    const problems = [];
    const size = (r) => `${(r.right - r.left).toFixed(0)}x${(r.bottom - r.top).toFixed(0)}`;
    const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
        a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
    const pictureRect = {left: picture.x, top: picture.y, right: picture.x + picture.width,
                         bottom: picture.y + picture.height};
    if (!controls.some((c) => c.name === 'reload')) problems.push('no Reload button');
    if (layout.touch && controls.filter((c) => c.name === 'esc').length === 0) problems.push('no on-screen keys');
    for (const c of controls) {
      const r = c.rect;
      if (r.left < -0.5 || r.top < -0.5 || r.right > layout.width + 0.5 || r.bottom > layout.height + 0.5) {
        problems.push(`${c.name} is off the screen (${JSON.stringify(r)})`);
      } else if (c.button && !c.reached) {
        problems.push(`${c.name} cannot be tapped: something lies over it`);
      }
      if (layout.touch && c.button && (r.right - r.left < 40 || r.bottom - r.top < 40)) {
        problems.push(`${c.name} is ${size(r)} CSS pixels`);
      }
      if (meet(r, pictureRect) && litUnder(r, picture) > 0) {
        problems.push(`${c.name} lies over the picture where it shows something`);
      }
    }
    // The buttons of the notice lie inside it, and the keys of the pad inside none.
    const apart = controls.filter((c) => c.name !== 'reload');
    for (let i = 0; i < apart.length; ++i) {
      for (let j = i + 1; j < apart.length; ++j) {
        if (meet(apart[i].rect, apart[j].rect)) problems.push(`${apart[i].name} and ${apart[j].name} overlap`);
      }
    }
    if (problems.length > 0) throw new Error(problems.join('; '));
  }, {viewport: layout.touch && options.browser === 'chromium'
    ? {width: layout.width, height: layout.height, deviceScaleFactor: 2, isMobile: true, hasTouch: true}
    : {width: layout.width, height: layout.height}});
}

test('F11 and Alt+Enter switch fullscreen', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await page.keyboard.press('F11');
  await waitFor(page, 'fullscreen after F11', () => document.fullscreenElement !== null);
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await waitFor(page, 'windowed after Alt+Enter', () => document.fullscreenElement === null);
});

test('help screen', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await page.keyboard.press('2');
  await expectScreen(page, 'help screen', shots.help);
});

test('speed prompt typed with editing keys', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', 'x', '2', 'Backspace', 'Backspace', '3']);
  await expectScreen(page, 'speed prompt', shots.prompt);
  // A Finnish layout: ö and ä on the keys where a US keyboard has ; and '. The test's driver
  // types as a US keyboard does, so these two come as the events a Finnish keyboard sends.
  await page.evaluate(() => {
    document.dispatchEvent(new KeyboardEvent('keydown', {code: 'Semicolon', key: 'ö'}));
    document.dispatchEvent(new KeyboardEvent('keydown', {code: 'Quote', key: 'ä'}));
  });
  await expectScreen(page, 'speed prompt with ö and ä', shots.finnish);
});

test('Ctrl+C at the prompt breaks; the end offers a new run', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '2']);
  await page.keyboard.down('Control');
  await page.keyboard.press('KeyC');
  await page.keyboard.up('Control');
  await expectScreen(page, 'break', shots.break);
  await page.keyboard.press(' ');
  await waitFor(page, 'Play again', () => !document.getElementById('ended').hidden &&
                document.body.dataset.state === 'ended');
  await page.click('#play-again');
  await expectScreen(page, 'title screen of the new run', shots.title);
});

test('a game at speed 100 straight down ends in the game-over screen', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  // The keys the page takes from the browser, seen after the page's own handler.
  await page.evaluate(() => {
    window.testTaken = {};
    window.addEventListener('keydown', (event) => {
      window.testTaken[event.code] = event.defaultPrevented;
    });
  });
  await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown', 'Backspace']);
  await expectGameOver(page, 'game over');
  const taken = await page.evaluate(() => window.testTaken);
  // Firefox's WebDriver sends its Enter as the keypad's.
  taken.Enter = taken.Enter || taken.NumpadEnter;
  for (const code of ['Digit1', 'Enter', 'ArrowDown', 'Backspace']) {
    if (!taken[code]) throw new Error(`the page leaves ${code} to the browser`);
  }
  const scrolled = await page.evaluate(() => window.scrollY);
  if (scrolled !== 0) throw new Error('the arrows scrolled the page');
  await page.keyboard.press('ArrowLeft');
  await expectReplayedPicture(page, 'the game-over screen');
});

test('the food beep and the refused 16th key sound as tones', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  // A real key first: browsers start sound only after the user did something.
  await page.keyboard.press('Shift');
  // The page makes its audio context just after that key; a tone asked for before has no
  // sound to go to.
  await waitFor(page, 'the audio context', () => window.testAudioContexts.length > 0);
  // The context runs for a tone and its rest, and stops after them: a running one costs the
  // processor even in silence.
  await page.evaluate(() => {
    window.testAudioStates = [];
    window.testAudioContexts[0].addEventListener('statechange', (event) => {
      window.testAudioStates.push(event.target.state);
    });
  });
  const stopsAfterTone = async (what) => {
    await waitFor(page, `the sound stopped after ${what}`, () => window.testAudioStates.includes('running') &&
                  window.testAudioContexts[0].state === 'suspended');
    await page.evaluate(() => {
      window.testAudioStates = [];
    });
  };
  // Sixteen keys before the program reads the buffer again: the BIOS refuses the last.
  await page.evaluate(() => {
    for (let i = 0; i < 16; ++i) {
      document.dispatchEvent(new KeyboardEvent('keydown', {code: 'KeyA', key: 'a'}));
    }
  });
  await waitFor(page, 'the refused key\'s tone', () => window.testTones.includes(1760));
  await stopsAfterTone('the refused key\'s tone');
  // The title screen takes the fifteen keys one at a time; a "1" typed before they are gone is
  // refused too, with the same tone, and typed again. Taken, it shows the speed prompt, and the
  // rest of the keys start a game.
  for (let tries = 0; ; ++tries) {
    const refused = await page.evaluate(() => window.testTones.filter((f) => f === 1760).length);
    await page.keyboard.press('1');
    let outcome;
    try {
      outcome = await (await page.waitForFunction((before, title, palette) => {
        if (window.testTones.filter((f) => f === 1760).length > before) return 'refused';
        const canvas = KiemuraPage.screenCanvas();
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        for (let p = 0; p < title.length; ++p) {
          const colour = (data[4 * p] << 16) | (data[4 * p + 1] << 8) | data[4 * p + 2];
          if (colour !== palette[parseInt(title[p], 16)]) return 'taken';
        }
        return false;
      }, {timeout: 8000, polling: 50}, refused, shots.title, kPalette)).jsonValue();
    } catch {
      throw new Error('the "1" was neither taken nor refused');
    }
    if (outcome === 'taken') break;
    if (tries === 20) throw new Error('the title screen never took the "1"');
  }
  // A tone asked for while another sounds is part of it: the game, which beeps as it places
  // the food, starts once the last refusal's tone is over.
  await waitFor(page, 'the end of the refusals\' tones', () =>
    window.testAudioContexts[0].currentTime >= window.testToneEnd);
  await typeKeys(page, ['1', '0', '0', 'Enter']);
  await waitFor(page, 'the food\'s beep', () => window.testTones.includes(896));
  await stopsAfterTone('the food\'s beep');
}, {only: 'chromium'});

test('a whole game through the on-screen keys and a swipe', async (page) => {
  await waitFor(page, 'the on-screen keys', () => document.documentElement.classList.contains('touch') &&
                getComputedStyle(document.getElementById('touch-keys')).display !== 'none');
  await expectScreen(page, 'title screen', shots.title);
  for (const key of ['1', '1', '0', '0', 'enter']) await page.tap(`#touch-keys [data-key="${key}"]`);
  // The snake sets off downwards; a swipe to the right sends it into the right wall.
  const box = await (await page.$('#screen')).boundingBox();
  const y = box.y + box.height / 3;
  await page.touchscreen.touchStart(box.x + box.width / 4, y);
  await page.touchscreen.touchMove(box.x + box.width / 2, y);
  await page.touchscreen.touchEnd();
  await expectGameOver(page, 'game over after the swipe');
  await page.tap('#touch-keys [data-key="enter"]');
  await waitFor(page, 'Play again', () => document.body.dataset.state === 'ended');
  // Into the right wall: the replay of the page's recording ends there too, and the page shows
  // its picture.
  const replayed = await expectReplayedPicture(page, 'the game-over screen after the swipe');
  if (!/^k \d+ e0 4d$/m.test(replayed.text)) throw new Error('the swipe gave no right arrow');
  const covers = await playAgainProblems(page);
  if (covers.length) throw new Error(covers.join('; '));
}, {only: 'chromium', viewport: {width: 412, height: 915, isMobile: true, hasTouch: true,
  deviceScaleFactor: 2.625}});

// --- Recordings: the same file in the page and the native program ---

const kTests = path.join(path.dirname(fileURLToPath(import.meta.url)), '..');
const kWindowRecording = path.join(kTests, 'recordings', 'window_game_into_the_right_wall.rec');

const kCrcTable = Array.from({length: 256}, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

// The CRC-32 of a screen given as one colour digit a pixel: the recording's `screen` line.
function screenCrc(colours) {
  let crc = 0xffffffff;
  for (const digit of colours) crc = kCrcTable[(crc ^ parseInt(digit, 16)) & 0xff] ^ (crc >>> 8);
  return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

function recordedScreenCrc(text) {
  const line = /^screen ([0-9a-f]{8})$/m.exec(text);
  if (!line) throw new Error('the recording has no screen line');
  return line[1];
}

// The recording that a link of the page's carries in its fragment (deflate-raw, base64url).
function recordingOfLink(link) {
  const packed = link.slice(link.indexOf('#rec=') + 5).replace(/-/g, '+').replace(/_/g, '/');
  return inflateRawSync(Buffer.from(packed, 'base64')).toString('latin1');
}

// The last picture of the headless replay of the recording `file` (its animated GIF's last
// picture), as one colour digit a pixel. The replay checks the recording as it goes.
function replayedLastPicture(file) {
  const gifPath = path.join(mkdtempSync(path.join(work, 'replay-')), 'replay.gif');
  const replay = spawnSync(options.kiemura, ['--replay', file, '--gif', gifPath],
                           {encoding: 'utf8'});
  if (replay.status !== 0) throw new Error(`--replay: status ${replay.status}: ${replay.stderr}`);
  const gif = readGif(readFileSync(gifPath));
  const colourOf = new Map(kPalette.map((colour, i) => [colour, i.toString(16)]));
  return Array.from(gif.last, (index) => colourOf.get(gif.palette[index]) ?? '?').join('');
}

// Once the run has ended, the page shows the last picture of the headless replay of its own
// recording of the run (which the page links to): the recording, and that picture.
async function expectReplayedPicture(page, what) {
  await waitFor(page, `${what}: the recording of the run`, () =>
    document.body.dataset.state === 'ended' && KiemuraPage.gameLink() !== null);
  const text = recordingOfLink(await page.evaluate(() => KiemuraPage.gameLink()));
  const file = path.join(mkdtempSync(path.join(work, 'run-')), 'run.rec');
  writeFileSync(file, text, 'latin1');
  const last = replayedLastPicture(file);
  await expectScreen(page, what, last, undefined, 3000);
  return {text, last};
}

// Waits until the canvas shows the screen whose CRC-32 is `crc` (the page draws at its own
// pace); the colours it shows.
async function expectScreenCrc(page, what, crc, timeoutMs = 3000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const colours = await canvasColours(page);
    if (screenCrc(colours) === crc) return colours;
    if (Date.now() > end) throw new Error(`${what}: the page shows another screen`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// Waits for a finished download in `dir`: its path.
async function download(dir, timeoutMs = 8000) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const done = readdirSync(dir).filter((name) => !name.endsWith('.crdownload'));
    if (done.length > 0) return path.join(dir, done[0]);
    if (Date.now() > end) throw new Error('no download');
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

test('a game played in the page is saved and replays natively to the same end and screen', async (page) => {
  const downloads = mkdtempSync(path.join(work, 'downloads-'));
  const session = await page.createCDPSession();
  await session.send('Page.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown']);
  await expectGameOver(page, 'game over');
  await page.keyboard.press('ArrowLeft');
  await waitFor(page, 'Save recording', () => document.body.dataset.state === 'ended' &&
                !document.getElementById('save-recording').hidden);
  await page.click('#save-recording');
  const file = await download(downloads);
  // Named after the local time the run ended, which the page takes from `new Date()`.
  if (path.basename(file) !== 'kiemura-20310105-090807.rec') {
    throw new Error(`the download is called ${path.basename(file)}, not kiemura-20310105-090807.rec`);
  }
  const text = readFileSync(file, 'latin1');
  if (!/\nend exit 0 \d+\n/.test(text)) throw new Error('the recording does not end as the game did');
  const replay = spawnSync(options.kiemura, ['--replay', file], {encoding: 'utf8'});
  if (replay.status !== 0) throw new Error(`--replay: status ${replay.status}: ${replay.stderr}`);
  const exit = /^exit 0 (\d+)$/m.exec(replay.stdout);
  if (!exit || !text.includes(`\nend exit 0 ${exit[1]}\n`)) {
    throw new Error(`--replay ends otherwise: ${replay.stdout}`);
  }
  // The screen the page showed last is the one whose checksum the replay compared.
  await expectScreenCrc(page, 'the picture under Save recording', recordedScreenCrc(text));
}, {only: 'chromium', setUp: () => {
  // The moment the page reads as now, 5 January 2031 at 09:08:07 (a month whose number and
  // index differ, every field of one digit); the game's clock, Date.now(), runs on as before.
  const ClockDate = window.Date;
  window.Date = class extends ClockDate {
    constructor(...args) {
      if (args.length === 0) {
        super(2031, 0, 5, 9, 8, 7);
      } else {
        super(...args);
      }
    }
  };
}});

test('a window recording watched in the page, four times as fast, ends on its last screen', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  const input = await page.$('#recording-file');
  await input.uploadFile(kWindowRecording);
  const name = path.basename(kWindowRecording);
  await waitFor(page, 'watching', (n) => document.title === 'Kiemura: watching ' + n &&
                document.body.dataset.state === 'watching' &&
                !document.getElementById('watch-controls').hidden, 8000, name);
  await page.click('#watch-controls [data-key="right"]');
  await waitFor(page, 'four times as fast', (n) => document.title ===
                'Kiemura: watching ' + n + ' (4\u00d7 as fast)', 8000, name);
  await waitFor(page, 'the end', (n) => document.title === 'Kiemura: ' + n + ' is over' &&
                document.body.dataset.state === 'ended', 30000, name);
  // The recording's last screen, which the native replay checks the same file to, and the
  // headless program's own last picture of it: its animated GIF's, pixel for pixel.
  const text = readFileSync(kWindowRecording, 'latin1');
  const headless = replayedLastPicture(kWindowRecording);
  const shown = await expectScreenCrc(page, 'the last picture', recordedScreenCrc(text));
  const unlike = differences(shown, headless);
  if (unlike.count !== 0) {
    throw new Error(`the last picture: ${unlike.count} pixels differ from the headless program's`);
  }
  // "Copy link" now links to the watched recording itself.
  await waitFor(page, 'a link to the watched game',
                () => !document.getElementById('copy-link').hidden);
  if (recordingOfLink(await page.evaluate(() => KiemuraPage.gameLink())) !== text) {
    throw new Error('the link is not to the watched recording');
  }
});

test('Space pauses a recording, Esc stops it, and a file that is none is refused as natively', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  const input = await page.$('#recording-file');
  await input.uploadFile(kWindowRecording);
  const name = path.basename(kWindowRecording);
  await waitFor(page, 'watching', (n) => document.title === 'Kiemura: watching ' + n, 8000, name);
  await page.keyboard.press(' ');
  await waitFor(page, 'paused', (n) => document.title === 'Kiemura: watching ' + n + ' (paused)',
                8000, name);
  await page.keyboard.press('Escape');
  await waitFor(page, 'stopped', (n) => document.title === 'Kiemura: ' + n + ' stopped' &&
                document.body.dataset.state === 'ended', 8000, name);
  // A script, a picture and the program itself: each refused with --replay's message.
  const files = [
    ['not_a_recording.rec', 'hello\n'],
    ['picture.png', Buffer.from('89504e470d0a1a0a0000000d49484452', 'hex')],
    ['the_program.rec', readFileSync(options.kiemura)],
  ];
  for (const [name, bytes] of files) {
    const bad = path.join(work, name);
    writeFileSync(bad, bytes);
    const native = spawnSync(path.resolve(options.kiemura), ['--replay', name],
                             {cwd: work, encoding: 'utf8'});
    if (native.status !== 2) throw new Error(`--replay ${name}: status ${native.status}`);
    if (name !== 'not_a_recording.rec' && native.stderr !== name + ':1: not a recording of kiemura\n') {
      throw new Error(`--replay ${name}: ${native.stderr}`);
    }
    await (await page.$('#recording-file')).uploadFile(bad);
    await waitFor(page, 'the refusal of ' + name, (message) =>
      document.getElementById('error').textContent === 'Error: ' + message,
    8000, native.stderr.trim());
  }
});

test('"Copy link" gives a link that watches the game to its last screen', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', '1', '0', '0', 'Enter', 'ArrowDown']);
  await expectGameOver(page, 'game over');
  await page.keyboard.press('ArrowLeft');
  await waitFor(page, 'Copy link', () => document.body.dataset.state === 'ended' &&
                !document.getElementById('copy-link').hidden);
  const link = await page.evaluate(() => KiemuraPage.gameLink());
  if (link.length >= 16 * 1024) throw new Error(`a link of ${link.length} characters`);
  const text = recordingOfLink(link);
  if (!/\nend exit 0 \d+\n/.test(text)) throw new Error('the link holds no whole recording');
  const watching = await page.browserContext().newPage();
  await watching.evaluateOnNewDocument(pageSetUp);
  await watching.goto(link, {waitUntil: 'load'});
  await waitFor(watching, 'the linked game watched to its end', () =>
    document.title === 'Kiemura: kiemura-link.rec is over' &&
    document.body.dataset.state === 'ended', 30000);
  await expectScreenCrc(watching, 'the linked game\'s last picture', recordedScreenCrc(text));
  if (watching.url().includes('#')) throw new Error('the link stays in the address bar');
});

test('without CompressionStream a run ends with "Save recording" and no "Copy link"', async (page) => {
  await expectScreen(page, 'title screen', shots.title);
  await page.keyboard.press('3');
  await waitFor(page, 'Save recording', () => document.body.dataset.state === 'ended' &&
                !document.getElementById('save-recording').hidden);
  const offered = await page.evaluate(() => ({
    copyLink: !document.getElementById('copy-link').hidden,
    link: KiemuraPage.gameLink(),
  }));
  if (offered.copyLink) throw new Error(`"Copy link" is offered with the link ${offered.link}`);
}, {setUp: () => {
  delete window.CompressionStream;
}});

function base64url(bytes) {
  return Buffer.from(bytes).toString('base64').replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A link cut short or changed on its way says that it is damaged; one that unpacks to what is
// no recording is refused as --replay refuses that file.
test('a damaged link says so; a link to what is no recording is refused as natively', async (page) => {
  const damaged = 'kiemura-link.rec: the link is damaged';
  const linked = path.join(work, 'link');
  mkdirSync(linked, {recursive: true});
  writeFileSync(path.join(linked, 'kiemura-link.rec'), 'hello\n');
  const native = spawnSync(path.resolve(options.kiemura), ['--replay', 'kiemura-link.rec'],
                           {cwd: linked, encoding: 'utf8'});
  if (native.status !== 2) throw new Error(`--replay: status ${native.status}`);
  const packed = deflateRawSync(readFileSync(kWindowRecording));
  const cases = [
    ['not base64url', 'kiemura!recording', damaged],
    // The whole game, but in base64's alphabet (+ and /), which no link of the page has.
    ['in base64, not base64url', packed.toString('base64'), damaged],
    ['not deflate', base64url(Buffer.from('not deflate, a text')), damaged],
    ['cut short', base64url(packed.subarray(0, packed.length >> 1)), damaged],
    ['no recording', base64url(deflateRawSync(Buffer.from('hello\n'))), native.stderr.trim()],
  ];
  if (!/[+/]/.test(packed.toString('base64'))) throw new Error('the base64 case has no + or /');
  const url = page.url();
  for (const [what, fragment, message] of cases) {
    const linkedPage = await page.browserContext().newPage();
    await linkedPage.evaluateOnNewDocument(pageSetUp);
    await linkedPage.goto(url + '#rec=' + fragment, {waitUntil: 'load'});
    await waitFor(linkedPage, `the refusal of a link ${what}`, (wanted) =>
      document.getElementById('error').textContent === 'Error: ' + wanted &&
      document.body.dataset.state === 'error', 8000, message);
    await linkedPage.close();
  }
});

// --- Best games ---

// The CRC-32 of bytes given as a latin1 string, as the desktop names a kept recording by.
function bytesCrc(text) {
  let crc = 0xffffffff;
  for (let i = 0; i < text.length; ++i) {
    crc = kCrcTable[(crc ^ text.charCodeAt(i)) & 0xff] ^ (crc >>> 8);
  }
  return ((crc ^ 0xffffffff) >>> 0).toString(16).padStart(8, '0');
}

// The page's best games as its list shows them: the lines' texts, best first.
async function bestGamesShown(page) {
  return page.$$eval('#best-list .best-game', (items) => items.map((item) => item.textContent));
}

// The recordings the page keeps, in the order of its list (read from its storage).
async function bestGamesStored(page) {
  return page.evaluate(() => new Promise((resolve, reject) => {
    const open = indexedDB.open('kiemura-best-games');
    open.onerror = () => reject(open.error);
    open.onsuccess = () => {
      const request = open.result.transaction('games').objectStore('games').getAll();
      request.onsuccess = () => {
        const latin1 = (bytes) => {
          let text = '';
          for (let i = 0; i < bytes.length; i += 0x8000) {
            text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
          }
          return text;
        };
        resolve(request.result.filter((game) => game.bytes instanceof Uint8Array)
          .map((game) => latin1(game.bytes)));
      };
    };
  }));
}

// The desktop's table of the same recordings: each kept by `kiemura --keep` (which replays it)
// into a fresh folder, then `--scores`: [{crc, score, speed}], best first.
function desktopTable(texts) {
  const data = mkdtempSync(path.join(work, 'data-'));
  const files = texts.map((text, i) => {
    const file = path.join(data, `page-${i}.rec`);
    writeFileSync(file, text, 'latin1');
    return file;
  });
  const env = {...process.env, XDG_DATA_HOME: data};
  const keep = spawnSync(options.kiemura, ['--keep', ...files], {encoding: 'utf8', env});
  if (keep.status !== 0) throw new Error(`--keep: status ${keep.status}: ${keep.stderr}`);
  const scores = spawnSync(options.kiemura, ['--scores'], {encoding: 'utf8', env});
  if (scores.status !== 0) throw new Error(`--scores: status ${scores.status}: ${scores.stderr}`);
  return scores.stdout.trim().split('\n').map((line) => {
    const [, score, speed] = line.trim().split(/\s+/);
    const crc = /-([0-9a-f]{8})\.rec$/.exec(line)[1];
    return {crc, score: Number(score), speed};
  });
}

// The page's list against the desktop's table of the recordings it keeps: the same games, in
// the same order, with the same scores and speeds.
async function expectListAsDesktop(page, what) {
  const shown = await bestGamesShown(page);
  const stored = await bestGamesStored(page);
  const table = desktopTable(stored);
  if (table.length !== shown.length) {
    throw new Error(`${what}: the page lists ${shown.length} games, the desktop ${table.length}`);
  }
  const crcs = new Set(stored.map(bytesCrc));
  table.forEach((game, i) => {
    const wanted = `${i + 1}. ${game.score} ${game.score === 1 ? 'point' : 'points'}, ` +
        `speed ${game.speed}, `;
    if (!shown[i].startsWith(wanted) || !crcs.has(game.crc)) {
      throw new Error(`${what}: line ${i + 1} reads "${shown[i]}", the desktop's "${wanted}…"`);
    }
  });
  return shown;
}

async function playToTheEnd(page, speed, turn) {
  await expectScreen(page, 'title screen', shots.title);
  await typeKeys(page, ['1', ...speed, 'Enter', turn]);
  await expectGameOver(page, `game over at speed ${speed}`, 30000);
  await page.keyboard.press('ArrowLeft');
  await waitFor(page, 'the end', () => document.body.dataset.state === 'ended');
}

test('best games: two games played are listed as the desktop ranks them, kept over a reload, and one is watched from the list', async (page) => {
  await playToTheEnd(page, '50', 'ArrowDown');
  await waitFor(page, 'the first game listed',
                () => document.querySelectorAll('#best-list li').length === 1);
  await page.click('#play-again');
  await playToTheEnd(page, '100', 'ArrowUp');
  await waitFor(page, 'both games listed',
                () => document.querySelectorAll('#best-list li').length === 2);
  // Opened from the end's choices, by the keyboard: the list takes it.
  await page.focus('#end-best-games');
  await page.keyboard.press('Enter');
  await waitFor(page, 'the list open', () => !document.getElementById('best-games').hidden &&
                document.activeElement === document.getElementById('best-close'));
  const listed = await expectListAsDesktop(page, 'after two games');
  if (!/\(last game\)$/.test(listed.find((line) => line.includes('speed 100,')))) {
    throw new Error(`the game at speed 100 is not marked as the last: ${listed}`);
  }
  // The list is below the picture, not over it.
  const overlap = await page.evaluate(() => {
    const list = document.getElementById('best-games').getBoundingClientRect();
    const stage = document.getElementById('stage').getBoundingClientRect();
    return list.top < stage.bottom;
  });
  if (overlap) throw new Error('the list lies over the picture');

  await page.reload({waitUntil: 'load'});
  await expectScreen(page, 'title screen after the reload', shots.title);
  await waitFor(page, 'both games listed after the reload',
                () => document.querySelectorAll('#best-list li').length === 2);
  const reloaded = await expectListAsDesktop(page, 'after a reload');
  if (reloaded.join('\n') !== listed.join('\n')) {
    throw new Error(`after a reload the list reads ${reloaded}, before ${listed}`);
  }

  // Opened from the corner, on the title screen; the second game watched.
  await page.click('#best-games-button');
  await waitFor(page, 'the list open', () => !document.getElementById('best-games').hidden);
  // The picture of the list in the README.
  if (options.shots) {
    writeFileSync(path.join(options.shots, 'best-games.png'),
                  Buffer.from(await page.screenshot({type: 'png'})));
  }
  await page.click('#best-list li:nth-child(2) button');
  await waitFor(page, 'watching the second game', () =>
    document.body.dataset.state === 'watching' && /^Kiemura: watching kiemura-/.test(document.title));
  await page.click('#watch-controls [data-key="right"]');
  await waitFor(page, 'the end of the watched game', () =>
    document.body.dataset.state === 'ended' && / is over$/.test(document.title), 30000);
  // It is in the table already: nothing to keep, and the list is as it was.
  if (!(await page.$eval('#keep-game', (button) => button.hidden))) {
    throw new Error('a game from the list is offered for keeping again');
  }
  const watched = await page.evaluate(() => KiemuraPage.gameLink());
  const stored = await bestGamesStored(page);
  if (!stored.includes(recordingOfLink(watched))) {
    throw new Error('the watched recording is none of the list\'s');
  }
  if ((await bestGamesShown(page)).length !== 2) throw new Error('watching changed the list');
});

test('best games: a game opened from a link and kept enters with the score of its replay', async (page) => {
  const text = readFileSync(kWindowRecording, 'latin1');
  const fragment = deflateRawSync(Buffer.from(text, 'latin1')).toString('base64')
      .replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  const url = page.url();
  await page.goto('about:blank');
  await page.goto(url + '#rec=' + fragment, {waitUntil: 'load'});
  await waitFor(page, 'watching the linked game', () => document.body.dataset.state === 'watching');
  if (!(await page.$eval('#keep-game', (button) => button.hidden))) {
    throw new Error('"Keep this game" is offered before the game was watched to its end');
  }
  await page.click('#watch-controls [data-key="right"]');
  await waitFor(page, 'Keep this game', () => document.body.dataset.state === 'ended' &&
                !document.getElementById('keep-game').hidden, 30000);
  await page.click('#keep-game');
  await waitFor(page, 'the linked game listed', () =>
    document.getElementById('keep-game').textContent === 'Kept' &&
    document.querySelectorAll('#best-list li').length === 1);
  const [line] = await expectListAsDesktop(page, 'the kept link');
  if (/\(last game\)/.test(line)) throw new Error('a watched game is marked as the last played');
  if ((await bestGamesStored(page))[0] !== text) throw new Error('the kept recording is not the link\'s');
});

// Storage the browser refuses, as private browsing may: one line, and the game plays on.
test('best games: a page whose storage is refused says so in one line and plays on', async (page) => {
  await waitFor(page, 'the line about the storage', () =>
    document.getElementById('best-note').textContent.startsWith('The best games are not kept: '));
  await playToTheEnd(page, '100', 'ArrowDown');
  await expectReplayedPicture(page, 'the end of a game without storage');
  const note = await page.$eval('#best-end-note', (p) => (p.hidden ? '' : p.textContent));
  if (!/^The best games are not kept: the browser refuses the page's storage/.test(note) ||
      note.includes('\n')) {
    throw new Error(`the end says "${note}"`);
  }
  if ((await bestGamesShown(page)).length !== 0) throw new Error('a game is listed without storage');
  await page.click('#play-again');
  await expectScreen(page, 'title screen of the next run', shots.title);
}, {setUp: () => {
  IDBFactory.prototype.open = () => {
    throw new DOMException('The operation is insecure.', 'SecurityError');
  };
}});

// On a touch screen the corner has no room for the cup: the list opens from the title by a
// button of its own, and takes its room below the picture, never over it.
for (const viewport of [{width: 320, height: 568}, {width: 390, height: 844},
                        {width: 568, height: 320}, {width: 844, height: 390}]) {
  test(`best games: on a touch screen at ${viewport.width}x${viewport.height} the list opens from the title`, async (page) => {
    await waitFor(page, 'the on-screen keys', () => document.documentElement.classList.contains('touch'));
    await expectScreen(page, 'title screen', shots.title);
    if (!await page.$eval('#best-games', (list) => list.hidden)) throw new Error('the list is open at the start');
    // Every control, the list's button among them, and with the list open the list too: on
    // the screen, a finger's size, clear of each other and of the picture.
    const clashes = () => page.evaluate(() => {
      const name = (element) => element.dataset.key || element.id || element.parentElement.id;
      const canvas = document.getElementById('screen').getBoundingClientRect();
      const width = Math.min(canvas.width, (canvas.height * 4) / 3);
      const left = canvas.left + (canvas.width - width) / 2;
      const top = canvas.top + (canvas.height - width * 0.75) / 2;
      const picture = {left, top, right: left + width, bottom: top + width * 0.75};
      const shown = [...document.querySelectorAll('button, summary, #best-games')]
          .filter((element) => element.getClientRects().length > 0 && !element.closest('#best-games > *'));
      const problems = [];
      const meet = (a, b) => a.left < b.right - 0.5 && b.left < a.right - 0.5 &&
          a.top < b.bottom - 0.5 && b.top < a.bottom - 0.5;
      for (const [i, element] of shown.entries()) {
        const r = element.getBoundingClientRect();
        const control = element.id !== 'best-games';
        if (control && (r.width < 40 || r.height < 40)) problems.push(`${name(element)} is ${r.width}x${r.height}`);
        if (r.left < -0.5 || r.top < -0.5 || r.right > innerWidth + 0.5 || r.bottom > innerHeight + 0.5) {
          problems.push(`${name(element)} is off the screen`);
        } else if (control) {
          const hit = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          if (hit === null || !element.contains(hit)) problems.push(`something lies over ${name(element)}`);
        }
        if (meet(r, picture)) problems.push(`${name(element)} lies on the picture`);
        for (const other of shown.slice(i + 1)) {
          if (meet(r, other.getBoundingClientRect())) problems.push(`${name(element)} meets ${name(other)}`);
        }
      }
      return problems.join('; ');
    });
    const before = await clashes();
    if (!(await page.$('#best-games-touch'))) throw new Error('no button for the list');
    if (before) throw new Error(before);
    await page.tap('#best-games-touch');
    await waitFor(page, 'the list', () => !document.getElementById('best-games').hidden);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    const open = await clashes();
    if (open) throw new Error(`with the list open: ${open}`);
    const boxes = await page.evaluate(() => {
      const box = (element) => {
        const r = element.getBoundingClientRect();
        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom};
      };
      const canvas = document.getElementById('screen').getBoundingClientRect();
      const width = Math.min(canvas.width, (canvas.height * 4) / 3);
      const left = canvas.left + (canvas.width - width) / 2;
      const top = canvas.top + (canvas.height - width * 0.75) / 2;
      return {list: box(document.getElementById('best-games')),
              picture: {left, top, right: left + width, bottom: top + width * 0.75}};
    });
    const {list, picture} = boxes;
    if (list.left < picture.right - 0.5 && picture.left < list.right - 0.5 &&
        list.top < picture.bottom - 0.5 && picture.top < list.bottom - 0.5) {
      throw new Error(`the list ${JSON.stringify(list)} lies over the picture ${JSON.stringify(picture)}`);
    }
    await page.tap('#best-close');
    await waitFor(page, 'the list closed', () => document.getElementById('best-games').hidden);
  }, {only: 'chromium', viewport: {width: viewport.width, height: viewport.height,
    deviceScaleFactor: 2, isMobile: true, hasTouch: true}});
}

// A record that is no game of the page's (written over by something else): left out, said
// in one line, the others still listed; the next game is kept beside them.
test('best games: a damaged list says so in one line and keeps the games that are sound', async (page) => {
  await playToTheEnd(page, '100', 'ArrowDown');
  await waitFor(page, 'the game listed', () => document.querySelectorAll('#best-list li').length === 1);
  await page.evaluate(() => new Promise((resolve) => {
    const open = indexedDB.open('kiemura-best-games');
    open.onsuccess = () => {
      const transaction = open.result.transaction('games', 'readwrite');
      transaction.objectStore('games').add({score: 'lots', speed: 100});
      transaction.oncomplete = resolve;
    };
  }));
  await page.reload({waitUntil: 'load'});
  await waitFor(page, 'the line about the damage', () =>
    document.getElementById('best-note').textContent ===
        'The list of best games is damaged: 1 of its games is left out.' &&
    document.querySelectorAll('#best-list li').length === 1);
  await playToTheEnd(page, '100', 'ArrowDown');
  await waitFor(page, 'the next game listed', () => document.querySelectorAll('#best-list li').length === 2);
  await expectListAsDesktop(page, 'beside a damaged record');
});

// `--grep TEXT` runs only the cases whose names hold TEXT.
const selected = cases.filter((c) => (!c.only || c.only === options.browser) &&
                              (!options.grep || c.name.includes(options.grep)));

async function offlineCase(browser, server, url) {
  const problems = new PageProblems();
  const context = await browser.createBrowserContext();
  const page = await openPage(context, url, problems);
  await expectScreen(page, 'title screen', shots.title);
  await page.evaluate(async () => {
    const registration = await navigator.serviceWorker.ready;
    return registration.active.state;
  });
  // The network goes away: the server stops, its open connections too.
  await new Promise((resolve) => {
    server.close(resolve);
    server.closeAllConnections();
  });
  await page.reload({waitUntil: 'load'});
  await expectScreen(page, 'title screen offline', shots.title);
  await context.close();
  return problems.found;
}

// --- A new build, and the first visit ---

// A copy of the page's folder with every file dated `date`; `change` marks the copy as another
// build: its page.js sets window.testBuild, and the build's version stamp is made anew.
function pageCopy(name, date, change) {
  const dir = path.join(work, name);
  cpSync(options.page, dir, {recursive: true});
  if (change) {
    appendFileSync(path.join(dir, 'page.js'), `\nwindow.testBuild = '${change}';\n`);
    const source = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../web');
    execFileSync('cmake', [`-DOUTPUT=${dir}`, `-DSOURCE=${source}`, '-P',
      path.join(source, 'version_stamp.cmake')]);
  }
  const dateFiles = (folder) => {
    for (const entry of readdirSync(folder)) {
      const file = path.join(folder, entry);
      if (statSync(file).isDirectory()) dateFiles(file);
      utimesSync(file, date, date);
    }
  };
  dateFiles(dir);
  return dir;
}

async function controlled(page) {
  await waitFor(page, 'the service worker in control', () => navigator.serviceWorker.controller !== null,
                15000);
}

// Build A served with only (old) Last-Modified dates, which let the browser keep its files
// without asking; then build B in its place: it must run at the next visit to the address;
// then build C: it must run after one reload. A page open when a new build comes offers to
// reload. On the first visit every file comes down once.
async function updateCase(browser) {
  const problems = new PageProblems();
  const first = pageCopy('build-a', new Date('2020-01-01T00:00:00Z'), '');
  const second = pageCopy('build-b', new Date('2020-03-01T00:00:00Z'), 'B');
  const third = pageCopy('build-c', new Date('2020-05-01T00:00:00Z'), 'C');
  const server = await serve(first, 'dates');
  const context = await browser.createBrowserContext();
  try {
    const url = `http://127.0.0.1:${server.address().port}/`;
    const page = await openPage(context, url, problems);
    await expectScreen(page, 'title screen of build A', shots.title);
    await controlled(page);
    for (const [file, count] of server.downloads) {
      if (count > 1) problems.found.push(`the first visit downloaded ${file} ${count} times`);
    }
    const expectBuild = async (name, how) => {
      await expectScreen(page, `title screen after ${how}`, shots.title);
      const build = await page.evaluate(() => window.testBuild || 'A');
      if (build !== name) problems.found.push(`build ${build} runs after ${how}, not the new build ${name}`);
    };
    // Build B deployed while build A's page is open: B's worker takes over and the page offers
    // to reload.
    server.root = second;
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then((r) => r.update()));
    await waitFor(page, 'the new version\'s notice', () => !document.getElementById('update').hidden,
                  15000);
    await page.goto('about:blank');
    await page.goto(url, {waitUntil: 'load'});
    await expectBuild('B', 'a new visit');
    server.root = third;
    await page.reload({waitUntil: 'load'});
    await expectBuild('C', 'a reload');
  } finally {
    await context.close();
    await new Promise((resolve) => server.close(resolve));
  }
  return problems.found;
}

// A host that says no-store: the program's files still come down once on the first visit.
async function noStoreCase(browser) {
  const problems = new PageProblems();
  const server = await serve(options.page, 'no-store');
  const context = await browser.createBrowserContext();
  try {
    const page = await openPage(context, `http://127.0.0.1:${server.address().port}/`, problems);
    await expectScreen(page, 'title screen', shots.title);
    await controlled(page);
    for (const file of ['/kiemura.js', '/kiemura.wasm']) {
      const count = server.downloads.get(file) || 0;
      if (count !== 1) problems.found.push(`${file} downloaded ${count} times`);
    }
  } finally {
    await context.close();
    await new Promise((resolve) => server.close(resolve));
  }
  return problems.found;
}

async function main() {
  const server = await serve(options.page);
  const url = `http://127.0.0.1:${server.address().port}/`;
  const browser = await launch(options.browser);
  let failed = 0;
  const report = (name, problems, error) => {
    if (error) problems.push(error.message);
    if (problems.length === 0) {
      console.log(`ok   ${options.browser}: ${name}`);
    } else {
      ++failed;
      console.log(`FAIL ${options.browser}: ${name}\n     ${problems.join('\n     ')}`);
    }
  };
  try {
    for (const c of selected) {
      const problems = new PageProblems();
      const context = await browser.createBrowserContext();
      let error = null;
      try {
        const page = await openPage(context, url, problems, c.viewport, c.setUp);
        await c.run(page);
      } catch (caught) {
        error = caught;
      }
      await context.close();
      report(c.name, problems.found, error);
    }
    const visits = [
      ['a new build runs at the next visit and after a reload', () => updateCase(browser)],
      ['the first visit from a no-store host downloads the program once', () => noStoreCase(browser)],
      ['a second visit works offline', () => offlineCase(browser, server, url)],
    ];
    for (const [name, run] of visits.filter(([name]) => !options.grep || name.includes(options.grep))) {
      let problems = [];
      let error = null;
      try {
        problems = await run();
      } catch (caught) {
        error = caught;
      }
      report(name, problems, error);
    }
  } finally {
    await browser.close();
    server.close();
    rmSync(work, {recursive: true, force: true});
  }
  process.exit(failed === 0 ? 0 : 1);
}

if (options.shots) mkdirSync(options.shots, {recursive: true});
main().catch((error) => {
  console.error(error);
  process.exit(1);
});
