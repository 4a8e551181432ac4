// The page around the game: the picture and its fit, the keyboard and the on-screen keys, the
// speaker and its mute, the clock and the program's sleep, fullscreen, a new version, and the
// end of a run. The program reaches it through library.js; it knows nothing of the game.
'use strict';

const KiemuraPage = (() => {
  const kWidth = 640;
  const kHeight = 480;

  // KeyboardEvent.code names of the physical keys, with their USB HID usages, and the
  // platform::mod bits: the program hands both over when it starts (see library.js).
  let usages = {};
  let kMod = {};
  let sideOf = {};

  const kKeyDown = 1;
  const kText = 2;
  const kSwipeMinimum = 24;  // CSS pixels a finger moves on the picture to make a swipe
  const kVolume = 0.12;
  const kMutedSetting = 'kiemura.muted';

  const keys = [];            // key events not yet taken by the program
  let sidesHeld = 0;          // the modifier keys held, by side
  let playAgain = null;       // starts the next run, while a run has ended
  let watchChosen = null;     // starts watching the chosen recording, while a run has ended

  function $(id) {
    return document.getElementById(id);
  }

  // --- The picture ---
  //
  // The program's screen lives in a 640x480 canvas of its own (`screen`), which takes only
  // the rectangle that changed. The visible canvas fills the stage at its size in device
  // pixels and shows the screen as the largest 4:3 rectangle that fits, centred on black, as
  // the window does: at a whole number of device pixels a screen pixel, exact blocks;
  // otherwise the screen is first scaled by the whole number above (`prescaled`, exact blocks)
  // and smoothed down from there, so an edge is at most one device pixel soft and every
  // 1-pixel line keeps its weight. Both steps redraw only what changed, at most once a frame.

  const view = {
    canvas: null,
    context: null,
    screen: null,             // the program's 640x480 screen
    screenContext: null,
    image: null,              // its pixels, as the program last handed them over
    prescaled: null,          // the screen at `prescale` device pixels a pixel
    prescale: 0,              // 0: no prescaled copy, the fit is a whole number
    place: {x: 0, y: 0, width: 0, height: 0},
    shown: false,             // the program has handed over a picture
    changed: null,            // the screen rectangle not yet on the visible canvas
    whole: true,              // the visible canvas needs drawing all over
    frameAsked: false,
  };

  // The largest 4:3 rectangle in `width` x `height` device pixels, centred.
  function placePicture(width, height) {
    let w;
    let h;
    if (width * 3 <= height * 4) {
      w = width;
      h = Math.floor((width * 3) / 4);
    } else {
      h = height;
      w = Math.floor((height * 4) / 3);
    }
    return {x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h};
  }

  // The whole-number scale to smooth down from, or 0 when the rectangle is itself a whole
  // number of device pixels a screen pixel.
  function prescaleFor(place) {
    if (place.width % kWidth === 0 && (place.width / kWidth) * kHeight === place.height) return 0;
    return Math.max(1, Math.ceil(place.width / kWidth), Math.ceil(place.height / kHeight));
  }

  // The visible canvas is `width` x `height` device pixels from now on.
  function resize(width, height) {
    if (width < 1 || height < 1) return;
    if (view.canvas.width === width && view.canvas.height === height && view.place.width > 0) return;
    view.canvas.width = width;
    view.canvas.height = height;
    view.place = placePicture(width, height);
    const prescale = prescaleFor(view.place);
    if (prescale !== view.prescale) {
      view.prescale = prescale;
      view.prescaled = null;
      if (prescale > 0) {
        view.prescaled = document.createElement('canvas');
        view.prescaled.width = kWidth * prescale;
        view.prescaled.height = kHeight * prescale;
      }
    }
    view.whole = true;
    if (view.shown) {
      view.changed = {x0: 0, y0: 0, x1: kWidth, y1: kHeight};
      askForFrame();
    }
  }

  // The stage's size in device pixels: exactly as the browser rounds it where it says so
  // (an emulated device pixel ratio it does not always count), else as the ratio gives it.
  function watchStage() {
    const canvas = view.canvas;
    const measure = (exact) => {
      const box = canvas.getBoundingClientRect();
      const ratio = window.devicePixelRatio || 1;
      let width = Math.round(box.width * ratio);
      let height = Math.round(box.height * ratio);
      if (exact && Math.abs(exact.inlineSize - width) <= 1 && Math.abs(exact.blockSize - height) <= 1) {
        width = exact.inlineSize;
        height = exact.blockSize;
      }
      resize(width, height);
    };
    if (typeof ResizeObserver === 'undefined') {
      window.addEventListener('resize', () => measure(null));
      measure(null);
      return;
    }
    const observer = new ResizeObserver((entries) => {
      const entry = entries[entries.length - 1];
      measure(entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0]);
    });
    try {
      observer.observe(canvas, {box: 'device-pixel-content-box'});
    } catch {
      observer.observe(canvas);
    }
  }

  function askForFrame() {
    if (view.frameAsked) return;
    view.frameAsked = true;
    requestAnimationFrame(present);
  }

  // Takes the rows `top` to `bottom` (exclusive) of 640x480 RGBA pixels, of which the columns
  // `left` to `right` changed.
  function show(rgba, left, top, right, bottom) {
    const from = top * kWidth * 4;
    const to = bottom * kWidth * 4;
    view.image.data.set(rgba.subarray(from, to), from);
    view.shown = true;
    const c = view.changed;
    view.changed = c ? {x0: Math.min(c.x0, left), y0: Math.min(c.y0, top),
                        x1: Math.max(c.x1, right), y1: Math.max(c.y1, bottom)}
                     : {x0: left, y0: top, x1: right, y1: bottom};
    askForFrame();
  }

  function present() {
    view.frameAsked = false;
    const c = view.changed;
    if (!c || view.place.width === 0) return;
    view.changed = null;
    const w = c.x1 - c.x0;
    const h = c.y1 - c.y0;
    view.screenContext.putImageData(view.image, 0, 0, c.x0, c.y0, w, h);
    const context = view.context;
    const place = view.place;
    if (view.whole) {
      context.fillStyle = '#000';
      context.fillRect(0, 0, view.canvas.width, view.canvas.height);
      view.whole = false;
    }
    // The device pixels that the changed rectangle reaches, with a pixel more on each side for
    // the smoothing.
    const sx = place.width / kWidth;
    const sy = place.height / kHeight;
    const left = Math.max(place.x, place.x + Math.floor(c.x0 * sx) - 2);
    const top = Math.max(place.y, place.y + Math.floor(c.y0 * sy) - 2);
    const right = Math.min(place.x + place.width, place.x + Math.ceil(c.x1 * sx) + 2);
    const bottom = Math.min(place.y + place.height, place.y + Math.ceil(c.y1 * sy) + 2);
    let source = view.screen;
    if (view.prescaled) {
      const s = view.prescale;
      const scaled = view.prescaled.getContext('2d');
      scaled.imageSmoothingEnabled = false;
      scaled.drawImage(view.screen, c.x0, c.y0, w, h, c.x0 * s, c.y0 * s, w * s, h * s);
      source = view.prescaled;
    }
    // Drawn whole but clipped to what changed: the same pixels as a whole drawing, for the
    // cost of the changed part.
    context.save();
    context.beginPath();
    context.rect(left, top, right - left, bottom - top);
    context.clip();
    context.imageSmoothingEnabled = view.prescaled !== null;
    if (view.prescaled) context.imageSmoothingQuality = 'low';
    context.drawImage(source, place.x, place.y, place.width, place.height);
    context.restore();
  }

  // The program's screen as it stands, 640x480 (for the tests, and anything that records it).
  function screenCanvas() {
    return view.screen;
  }

  // --- Keys ---

  // Ends the program's sleep, if it sleeps.
  let wake = null;

  function wakeProgram() {
    if (wake) {
      const end = wake;
      wake = null;
      end();
    }
  }

  function queue(key) {
    keys.push(key);
    // After the event's own handler is done, so that the program never runs inside it.
    Promise.resolve().then(wakeProgram);
  }

  function characterOf(text) {
    return [...text].length === 1 ? text : '';
  }

  function modifiersOf(event) {
    let held = sidesHeld;
    // A modifier held since before the page had the focus has no key-down of its own here.
    const sides = [
      [event.shiftKey, kMod.leftShift, kMod.rightShift],
      [event.ctrlKey, kMod.leftCtrl, kMod.rightCtrl],
      [event.altKey, kMod.leftAlt, kMod.rightAlt],
      [event.metaKey, kMod.leftGui, kMod.rightGui],
    ];
    for (const [down, left, right] of sides) {
      if (!down) {
        held &= ~(left | right);
      } else if (!(held & (left | right))) {
        held |= left;
      }
    }
    if (event.getModifierState('NumLock')) held |= kMod.numLock;
    if (event.getModifierState('CapsLock')) held |= kMod.capsLock;
    return held;
  }

  // The keys that the page keeps from the browser: every key the game may read, so arrows do
  // not scroll, Backspace does not go back and "/" starts no search; but not the browser's
  // own shortcuts (Ctrl or Cmd with a key, the function keys), except Ctrl+C and Ctrl+Break,
  // which break the program; nor Tab, which moves between the page's buttons.
  function pageTakes(event) {
    if (event.ctrlKey || event.metaKey) return event.code === 'KeyC' || event.code === 'Pause';
    return event.code !== 'Tab' && !/^F\d+$/.test(event.code);
  }

  // Space and Enter on a button that has the keyboard press the button, not a key of the game.
  function forAButton(event) {
    const target = event.target;
    return target instanceof HTMLButtonElement &&
        (event.code === 'Space' || event.code === 'Enter' || event.code === 'NumpadEnter');
  }

  function isFullscreenToggle(usage, modifiers) {
    return typeof Module !== 'undefined' && Module._kiemura_is_fullscreen_toggle &&
        Module._kiemura_is_fullscreen_toggle(usage, modifiers) !== 0;
  }

  function onKeyDown(event) {
    if (forAButton(event)) return;
    const usage = usages[event.code] || 0;
    if (sideOf[event.code]) sidesHeld |= sideOf[event.code];
    let modifiers = modifiersOf(event);
    if (isFullscreenToggle(usage, modifiers)) {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if (pageTakes(event)) event.preventDefault();
    let text = characterOf(event.key);
    let layoutKey = text ? text.toLowerCase().codePointAt(0) : 0;
    if (event.getModifierState('AltGraph')) {
      // The layout's AltGr, which some systems report as Ctrl+Alt: the typed character counts,
      // and the key's own label is not known.
      modifiers = (modifiers & ~(kMod.leftCtrl | kMod.rightCtrl | kMod.leftAlt)) | kMod.rightAlt;
      layoutKey = 0;
    } else if (modifiers & (kMod.leftCtrl | kMod.rightCtrl) && !(modifiers & (kMod.leftAlt | kMod.rightAlt))) {
      // Ctrl types no text of its own.
      text = '';
    }
    queue({kind: kKeyDown, usage, layoutKey, modifiers, text});
    // After the key is queued: the first key also starts the sound, inside its own handler.
    startAudio();
  }

  function onKeyUp(event) {
    if (sideOf[event.code]) sidesHeld &= ~sideOf[event.code];
  }

  // Text of an input method, which comes without key-downs of its own.
  function onCompositionEnd(event) {
    if (event.data) queue({kind: kText, usage: 0, layoutKey: 0, modifiers: 0, text: event.data});
  }

  function takeKey() {
    return keys.shift() || null;
  }

  // The keyboard belongs to the game wherever the page has it: the document listens, so a
  // click anywhere on the page loses no key.
  function setUpKeys() {
    document.addEventListener('keydown', onKeyDown);
    document.addEventListener('keyup', onKeyUp);
    document.addEventListener('compositionend', onCompositionEnd);
    window.addEventListener('blur', () => {
      sidesHeld = 0;
    });
  }

  // A button pressed with the mouse or a finger gives the keyboard back to the game; one
  // pressed from the keyboard keeps it, so that Tab goes on from there.
  function onButton(button, action) {
    button.addEventListener('click', (event) => {
      action(event);
      if (event.detail > 0) button.blur();
    });
  }

  // --- Touch ---

  // The on-screen keys give what their keys give on a US keyboard.
  function pressKey(name) {
    const code = {
      up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight',
      esc: 'Escape', enter: 'Enter', backspace: 'Backspace', '.': 'Period', space: 'Space',
    }[name] || 'Digit' + name;
    const text = /^[0-9.]$/.test(name) ? name : name === 'space' ? ' ' : '';
    queue({kind: kKeyDown, usage: usages[code], layoutKey: text ? text.codePointAt(0) : 0,
           modifiers: 0, text});
  }

  function showTouchKeys() {
    document.documentElement.classList.add('touch');
  }

  function setUpTouch() {
    for (const button of document.querySelectorAll('#touch-keys button')) {
      // A finger presses at once; the sound may start only when it lifts.
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        pressKey(button.dataset.key);
      });
      button.addEventListener('pointerup', startAudio);
      // From the keyboard (Enter or Space on the focused key), a click of its own.
      button.addEventListener('click', (event) => {
        if (event.detail === 0) pressKey(button.dataset.key);
      });
    }
    let start = null;
    const canvas = view.canvas;
    canvas.addEventListener('touchstart', (event) => {
      showTouchKeys();
      const touch = event.changedTouches[0];
      start = {x: touch.clientX, y: touch.clientY};
      event.preventDefault();
    }, {passive: false});
    canvas.addEventListener('touchend', (event) => {
      startAudio();
      if (!start) return;
      const touch = event.changedTouches[0];
      const dx = touch.clientX - start.x;
      const dy = touch.clientY - start.y;
      start = null;
      if (Math.max(Math.abs(dx), Math.abs(dy)) < kSwipeMinimum) return;
      if (Math.abs(dx) > Math.abs(dy)) {
        pressKey(dx > 0 ? 'right' : 'left');
      } else {
        pressKey(dy > 0 ? 'down' : 'up');
      }
    });
  }

  // --- Sound ---

  const sound = {
    audio: null,
    muted: false,
    toneEnds: 0,              // when the tone now sounding and the rest after it are over
    restEnds: 0,
  };

  // Browsers start sound only inside the handler of a key, a click or a lifted finger; until
  // then there is none, and that is no error.
  function startAudio() {
    try {
      if (!sound.audio) {
        const AudioContext = window.AudioContext || window.webkitAudioContext;
        if (!AudioContext) return;
        sound.audio = new AudioContext();
      }
      if (sound.audio.state === 'suspended') sound.audio.resume().catch(() => {});
    } catch {
      sound.audio = null;
    }
  }

  // A square tone with soft edges. One asked for while another sounds is part of it; one
  // asked for during the rest after a tone sounds when the rest is over.
  function tone(frequency, seconds, fade, rest) {
    const audio = sound.audio;
    if (!audio || sound.muted) return;
    const now = audio.currentTime;
    if (now < sound.toneEnds) return;
    const at = Math.max(now, sound.restEnds);
    try {
      const oscillator = audio.createOscillator();
      const gain = audio.createGain();
      oscillator.type = 'square';
      oscillator.frequency.value = frequency;
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(kVolume, at + fade);
      gain.gain.setValueAtTime(kVolume, at + seconds - fade);
      gain.gain.linearRampToValueAtTime(0, at + seconds);
      oscillator.connect(gain).connect(audio.destination);
      oscillator.start(at);
      oscillator.stop(at + seconds);
      sound.toneEnds = at + seconds;
      sound.restEnds = sound.toneEnds + rest;
    } catch {
      // A closed or broken audio context plays nothing.
    }
  }

  function setMuted(muted) {
    sound.muted = muted;
    const button = $('mute');
    button.setAttribute('aria-pressed', muted ? 'false' : 'true');
    button.title = muted ? 'Sound on' : 'Sound off';
    document.body.classList.toggle('muted', muted);
    try {
      if (muted) {
        localStorage.setItem(kMutedSetting, '1');
      } else {
        localStorage.removeItem(kMutedSetting);
      }
    } catch {
      // Storage refused (a private window, a full disk): the setting lasts for this visit.
    }
  }

  function setUpSound() {
    let muted = false;
    try {
      muted = localStorage.getItem(kMutedSetting) === '1';
    } catch {
      // No storage: sound on.
    }
    setMuted(muted);
    onButton($('mute'), () => {
      setMuted(!sound.muted);
      startAudio();
    });
  }

  // --- Clock and sleep ---

  function timeOfDayMs() {
    const now = Date.now();
    const local = now - new Date(now).getTimezoneOffset() * 60000;
    return ((local % 86400000) + 86400000) % 86400000;
  }

  // The program sleeps until a key arrives or `ms` have passed; while the page is hidden it
  // stays asleep whatever the time, and the game goes on when the page is shown again.
  function sleep(ms, wakeUp) {
    let timer = 0;
    const end = () => {
      clearTimeout(timer);
      wake = null;
      delete document.body.dataset.held;
      wakeUp();
    };
    if (keys.length > 0) {
      Promise.resolve().then(end);
      return;
    }
    wake = end;
    timer = setTimeout(() => {
      timer = 0;
      if (wake !== end) return;
      if (document.hidden) {
        document.body.dataset.held = '';
      } else {
        end();
      }
    }, ms);
  }

  function setUpVisibility() {
    document.addEventListener('visibilitychange', () => {
      if (document.hidden) return;
      if (document.body.dataset.held !== undefined) wakeProgram();
      checkForUpdate();
    });
  }

  // --- Fullscreen ---

  function toggleFullscreen() {
    const element = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (element.requestFullscreen) {
      element.requestFullscreen().catch(() => {});
    }
  }

  // --- A new version ---
  //
  // The service worker tells each page which version it keeps when it takes over; a page of
  // another version offers to reload, and its next "Play again" reloads.

  const ownVersion = kiemuraVersion();
  let newVersion = false;

  function onWorkerMessage(event) {
    const data = event.data || {};
    if (data.kiemuraVersion && data.kiemuraVersion !== ownVersion && !newVersion) {
      newVersion = true;
      $('update').hidden = false;
    }
  }

  function checkForUpdate() {
    if (!('serviceWorker' in navigator)) return;
    navigator.serviceWorker.getRegistration().then((registration) => {
      if (registration) return registration.update();
      return undefined;
    }).catch(() => {});
  }

  // --- The end of a run ---

  // The picture stays, dimmed, under the choices of what next: "Play again", "Save recording"
  // (of the game that ended), "Watch a recording".
  function end(status, message) {
    $('error').textContent = message ? 'Error: ' + message : '';
    // Status 2: a recording refused or gone differently, the player's file and no fault here.
    if (message && status !== 2) console.error('kiemura: ' + message);
    $('save-recording').hidden = recordings.last === null;
    $('copy-link').hidden = recordings.last === null || recordings.last.link === null;
    $('copy-link').textContent = 'Copy link';
    $('ended').hidden = false;
    document.body.dataset.state = message ? 'error' : 'ended';
    $('play-again').focus({focusVisible: false});
  }

  function waitForPlayAgain(wakeUp) {
    const next = () => {
      playAgain = null;
      watchChosen = null;
      keys.length = 0;
      $('ended').hidden = true;
      // A hidden button keeps no keys from the game or the watcher.
      if ($('ended').contains(document.activeElement)) document.activeElement.blur();
      wakeUp();
    };
    playAgain = () => {
      if (newVersion) {
        location.reload();
        return;
      }
      recordings.chosen = null;
      showTitle('');
      document.body.dataset.state = 'running';
      next();
    };
    watchChosen = () => {
      document.body.dataset.state = 'watching';
      next();
    };
    // A recording dropped on the page during the run is watched now.
    if (recordings.chosen) watchChosen();
  }

  // --- Recordings ---
  //
  // Every run is recorded by the program, in memory; "Save recording" downloads the last one
  // as kiemura-YYYYMMDD-HHMMSS.rec (the local time its run ended), or the one last watched. "Watch a recording" (or a
  // file dropped on the page) hands a recording to the program, which plays it at its pace.

  const kMaxRecordingBytes = 256 * 1024 * 1024;
  const recordings = {
    last: null,               // {name, bytes} of the run that ended
    chosen: null,             // {name, bytes, size} to watch next
    taken: null,              // the one the program took, until it is watched or refused
  };

  function keepRecording(bytes) {
    const now = new Date();
    const two = (n) => String(n).padStart(2, '0');
    const name = 'kiemura-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) +
        '-' + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.rec';
    recordings.last = {name, bytes, link: null};
    makeLink(recordings.last);
  }

  // --- A link to a game ---
  //
  // The page's address with the recording in its fragment, compressed (deflate-raw) and in
  // base64url: "Copy link" is offered when that stays under kLongestLink characters (a game
  // of about a minute). The fragment never goes to the server. Opening such a link watches
  // the game.

  const kLongestLink = 16 * 1024;
  const kLinkPrefix = '#rec=';
  const kLinkName = 'kiemura-link.rec';

  async function squeeze(bytes, stream) {
    const chunks = [];
    let size = 0;
    const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
    for (;;) {
      const {done, value} = await reader.read();
      if (done) break;
      size += value.length;
      // What a link unpacks to is outside input: no more than a recording can be.
      if (size > kMaxRecordingBytes) {
        reader.cancel();
        return {size, bytes: new Uint8Array(0)};
      }
      chunks.push(value);
    }
    const out = new Uint8Array(size);
    let at = 0;
    for (const chunk of chunks) {
      out.set(chunk, at);
      at += chunk.length;
    }
    return {size, bytes: out};
  }

  function base64url(bytes) {
    let text = '';
    for (let i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
    }
    return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }

  function fromBase64url(text) {
    const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
    return Uint8Array.from(plain, (c) => c.charCodeAt(0));
  }

  async function makeLink(recording) {
    if (typeof CompressionStream === 'undefined') return;
    try {
      const packed = await squeeze(recording.bytes, new CompressionStream('deflate-raw'));
      const link = location.origin + location.pathname + kLinkPrefix + base64url(packed.bytes);
      if (link.length < kLongestLink) recording.link = link;
    } catch {
      // No link: the recording can still be saved.
    }
    $('copy-link').hidden = recordings.last === null || recordings.last.link === null;
  }

  function copyLink() {
    const link = recordings.last && recordings.last.link;
    if (!link) return;
    const done = () => {
      $('copy-link').textContent = 'Link copied';
    };
    if (navigator.clipboard && navigator.clipboard.writeText) {
      navigator.clipboard.writeText(link).then(
          done, () => window.prompt('The link to this game:', link));
    } else {
      window.prompt('The link to this game:', link);
    }
  }

  // A link to a game opened: the game is watched as soon as the program is there.
  async function watchLinkedGame() {
    if (!location.hash.startsWith(kLinkPrefix) || typeof DecompressionStream === 'undefined') {
      return;
    }
    let unpacked;
    try {
      unpacked = await squeeze(fromBase64url(location.hash.slice(kLinkPrefix.length)),
                               new DecompressionStream('deflate-raw'));
    } catch {
      // Not a link this page made: the program says so, as for any file that is no recording.
      unpacked = {size: 0, bytes: new Uint8Array(0)};
    }
    history.replaceState(null, '', location.pathname + location.search);
    recordings.chosen = {name: kLinkName, bytes: unpacked.bytes, size: unpacked.size};
    if (watchChosen) {
      watchChosen();
    } else {
      wakeProgram();
    }
  }

  function gameLink() {
    return recordings.last ? recordings.last.link : null;
  }

  function saveRecording() {
    if (!recordings.last) return;
    const url = URL.createObjectURL(new Blob([recordings.last.bytes],
                                             {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = url;
    link.download = recordings.last.name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 60000);
  }

  // A file to watch: read whole, unless it is larger than any recording (the program then
  // refuses it by its size, as the native program does).
  async function chooseRecording(file) {
    const bytes = file.size > kMaxRecordingBytes ? new Uint8Array(0)
                                                 : new Uint8Array(await file.arrayBuffer());
    recordings.chosen = {name: file.name, bytes, size: file.size};
    if (watchChosen) {
      watchChosen();
    } else {
      // A game or another recording is on: it ends at its next read, and this one follows.
      wakeProgram();
    }
  }

  function stopRequested() {
    return recordings.chosen !== null;
  }

  function chosenLength() {
    return recordings.chosen ? recordings.chosen.size : -1;
  }

  // The program takes the chosen recording, checks it and watches it; after it, "Save
  // recording" and "Copy link" are of that one.
  function takeChosen() {
    const chosen = recordings.chosen;
    recordings.chosen = null;
    recordings.taken = chosen;
    return chosen;
  }

  // What the program says about the recording it plays: beside the picture and as the page's
  // title.
  function showTitle(text) {
    $('title').textContent = text;
    $('title').hidden = text === '';
    document.title = text || 'Kiemura';
  }

  function watching(on) {
    $('watch-controls').hidden = !on;
    const taken = recordings.taken;
    if (on && taken) {
      recordings.last = {name: taken.name, bytes: taken.bytes, link: null};
      makeLink(recordings.last);
    }
    recordings.taken = null;
  }

  function setUpRecordings() {
    onButton($('save-recording'), saveRecording);
    onButton($('copy-link'), copyLink);
    watchLinkedGame();
    onButton($('watch-recording'), () => $('recording-file').click());
    $('recording-file').addEventListener('change', () => {
      const file = $('recording-file').files[0];
      $('recording-file').value = '';
      if (file) chooseRecording(file);
    });
    // The watcher's keys, as buttons: Space, the right arrow and Esc.
    for (const button of document.querySelectorAll('#watch-controls button')) {
      onButton(button, () => pressKey(button.dataset.key));
    }
    document.addEventListener('dragover', (event) => {
      if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) {
        event.preventDefault();
      }
    });
    document.addEventListener('drop', (event) => {
      const file = event.dataTransfer && event.dataTransfer.files[0];
      if (!file) return;
      event.preventDefault();
      chooseRecording(file);
    });
  }

  // --- Start ---

  // `keyTable`: "Code=usage" and "mod.name=bit" entries, comma-separated, from the program.
  function start(keyTable) {
    for (const entry of keyTable.split(',')) {
      const [name, value] = entry.split('=');
      if (name.startsWith('mod.')) {
        kMod[name.slice(4)] = Number(value);
      } else {
        usages[name] = Number(value);
      }
    }
    sideOf = {
      ShiftLeft: kMod.leftShift, ShiftRight: kMod.rightShift, ControlLeft: kMod.leftCtrl,
      ControlRight: kMod.rightCtrl, AltLeft: kMod.leftAlt, AltRight: kMod.rightAlt,
      MetaLeft: kMod.leftGui, MetaRight: kMod.rightGui, OSLeft: kMod.leftGui,
      OSRight: kMod.rightGui,
    };
    onButton($('play-again'), () => {
      if (playAgain) playAgain();
    });
    document.body.dataset.state = 'running';
  }

  // What the page does before the program is there: the canvas at its size, the buttons, the
  // keyboard, the worker that keeps the page for offline visits.
  function prepare() {
    view.canvas = $('screen');
    view.context = view.canvas.getContext('2d', {alpha: false});
    view.screen = document.createElement('canvas');
    view.screen.width = kWidth;
    view.screen.height = kHeight;
    view.screenContext = view.screen.getContext('2d');
    view.image = view.screenContext.createImageData(kWidth, kHeight);
    watchStage();
    setUpKeys();
    setUpTouch();
    setUpSound();
    setUpVisibility();
    onButton($('fullscreen'), toggleFullscreen);
    onButton($('reload'), () => location.reload());
    setUpRecordings();
    if ('serviceWorker' in navigator) {
      navigator.serviceWorker.addEventListener('message', onWorkerMessage);
    }
  }

  return {prepare, start, takeKey, show, screenCanvas, tone, timeOfDayMs, sleep, end,
          waitForPlayAgain, keepRecording, chosenLength, takeChosen, stopRequested,
          title: showTitle, watching, gameLink};
})();

// The version that the build stamped on the page: its files are asked for by it.
function kiemuraVersion() {
  const meta = document.querySelector('meta[name="kiemura-version"]');
  return meta ? meta.content : '';
}

// Errors of the page itself, and of the program's runtime, are shown, never a silent stop.
function kiemuraShowFailure(message) {
  const error = document.getElementById('error');
  if (error) error.textContent = 'Error: ' + message;
  const panel = document.getElementById('ended');
  if (panel) panel.hidden = false;
  document.body.dataset.state = 'error';
}

window.addEventListener('error', (event) => kiemuraShowFailure(event.message));
window.addEventListener('unhandledrejection', (event) => kiemuraShowFailure(String(event.reason)));

var Module = {
  onAbort: (what) => kiemuraShowFailure(String(what)),
  printErr: (text) => console.warn(text),
  locateFile: (file) => file + '?v=' + kiemuraVersion(),
};

// The program itself. On the first visit it waits until the service worker has installed and
// taken the page, so that its files come through the worker's cache and are downloaded once.
function kiemuraLoadProgram() {
  let loaded = false;
  const load = () => {
    if (loaded) return;
    loaded = true;
    const script = document.createElement('script');
    script.src = 'kiemura.js?v=' + kiemuraVersion();
    document.body.append(script);
  };
  if (!('serviceWorker' in navigator)) {
    load();
    return;
  }
  const workers = navigator.serviceWorker;
  if (workers.controller) load();
  workers.addEventListener('controllerchange', load, {once: true});
  // A worker that fails to install, or cannot be registered, does not keep the game away; nor
  // does one that takes very long.
  setTimeout(load, 15000);
  workers.register('sw.js').then((registration) => {
    const worker = registration.installing || registration.waiting;
    // A worker in place that does not have this page (after a reload that bypassed it) will
    // not take it now.
    if (!worker) {
      load();
      return;
    }
    worker.addEventListener('statechange', () => {
      if (worker.state === 'redundant') load();
    });
  }).catch((error) => {
    console.warn(error);
    load();
  });
}

KiemuraPage.prepare();
kiemuraLoadProgram();
