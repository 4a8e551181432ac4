// The page around the game: the canvas and its scale, the keyboard and the on-screen keys, the
// speaker, the clock, fullscreen, and the end of a run. The program reaches it through
// library.js; it knows nothing of the game.
'use strict';

const KiemuraPage = (() => {
  const kWidth = 640;
  const kHeight = 480;

  // KeyboardEvent.code names the physical key; these are the same keys' USB HID usages, the
  // numbers that the shared key translation reads.
  const kUsages = (() => {
    const usages = {
      Enter: 0x28, Escape: 0x29, Backspace: 0x2a, Tab: 0x2b, Space: 0x2c, Minus: 0x2d,
      Equal: 0x2e, BracketLeft: 0x2f, BracketRight: 0x30, Backslash: 0x31, IntlHash: 0x32,
      Semicolon: 0x33, Quote: 0x34, Backquote: 0x35, Comma: 0x36, Period: 0x37, Slash: 0x38,
      CapsLock: 0x39, PrintScreen: 0x46, ScrollLock: 0x47, Pause: 0x48, Insert: 0x49,
      Home: 0x4a, PageUp: 0x4b, Delete: 0x4c, End: 0x4d, PageDown: 0x4e, ArrowRight: 0x4f,
      ArrowLeft: 0x50, ArrowDown: 0x51, ArrowUp: 0x52, NumLock: 0x53, NumpadDivide: 0x54,
      NumpadMultiply: 0x55, NumpadSubtract: 0x56, NumpadAdd: 0x57, NumpadEnter: 0x58,
      Numpad0: 0x62, NumpadDecimal: 0x63, IntlBackslash: 0x64, ContextMenu: 0x65,
      ControlLeft: 0xe0, ShiftLeft: 0xe1, AltLeft: 0xe2, MetaLeft: 0xe3, OSLeft: 0xe3,
      ControlRight: 0xe4, ShiftRight: 0xe5, AltRight: 0xe6, MetaRight: 0xe7, OSRight: 0xe7,
    };
    for (let i = 0; i < 26; ++i) usages['Key' + String.fromCharCode(65 + i)] = 0x04 + i;
    for (let i = 1; i <= 9; ++i) {
      usages['Digit' + i] = 0x1d + i;
      usages['Numpad' + i] = 0x58 + i;
    }
    usages.Digit0 = 0x27;
    for (let i = 1; i <= 12; ++i) usages['F' + i] = 0x39 + i;
    return usages;
  })();

  // platform::mod bits.
  const kMod = {
    leftShift: 1 << 0, rightShift: 1 << 1, leftCtrl: 1 << 2, rightCtrl: 1 << 3,
    leftAlt: 1 << 4, rightAlt: 1 << 5, leftGui: 1 << 6, rightGui: 1 << 7,
    numLock: 1 << 8, capsLock: 1 << 9,
  };
  const kSideOf = {
    ShiftLeft: kMod.leftShift, ShiftRight: kMod.rightShift, ControlLeft: kMod.leftCtrl,
    ControlRight: kMod.rightCtrl, AltLeft: kMod.leftAlt, AltRight: kMod.rightAlt,
    MetaLeft: kMod.leftGui, MetaRight: kMod.rightGui, OSLeft: kMod.leftGui,
    OSRight: kMod.rightGui,
  };

  const kKeyDown = 1;
  const kText = 2;
  const kSwipeMinimum = 24;  // CSS pixels a finger moves on the picture to make a swipe
  const kVolume = 0.12;

  let canvas = null;
  let context = null;
  let picture = null;
  const keys = [];            // key events not yet taken by the program
  let wake = null;            // ends the program's sleep, while it sleeps
  let sidesHeld = 0;          // the modifier keys held, by side
  let audio = null;
  let toneEnds = 0;           // when the tone now sounding and the rest after it are over
  let restEnds = 0;
  let playAgain = null;

  function $(id) {
    return document.getElementById(id);
  }

  // --- The picture ---

  // The largest whole number of device pixels for each screen pixel that fits the stage, so
  // the picture stays sharp on any display; smaller than the screen only when even one device
  // pixel a pixel does not fit.
  function fit() {
    const stage = $('stage');
    const ratio = window.devicePixelRatio || 1;
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    const scale = Math.floor(Math.min((width * ratio) / kWidth, (height * ratio) / kHeight));
    let cssWidth;
    if (scale >= 1) {
      cssWidth = (kWidth * scale) / ratio;
    } else {
      cssWidth = Math.min(width, (height * kWidth) / kHeight);
    }
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = (cssWidth * kHeight) / kWidth + 'px';
  }

  function show(rgba) {
    picture.data.set(rgba);
    context.putImageData(picture, 0, 0);
  }

  // --- Keys ---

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
    if (event.shiftKey && !(held & (kMod.leftShift | kMod.rightShift))) held |= kMod.leftShift;
    if (!event.shiftKey) held &= ~(kMod.leftShift | kMod.rightShift);
    if (event.ctrlKey && !(held & (kMod.leftCtrl | kMod.rightCtrl))) held |= kMod.leftCtrl;
    if (!event.ctrlKey) held &= ~(kMod.leftCtrl | kMod.rightCtrl);
    if (event.altKey && !(held & (kMod.leftAlt | kMod.rightAlt))) held |= kMod.leftAlt;
    if (!event.altKey) held &= ~(kMod.leftAlt | kMod.rightAlt);
    if (event.metaKey && !(held & (kMod.leftGui | kMod.rightGui))) held |= kMod.leftGui;
    if (!event.metaKey) held &= ~(kMod.leftGui | kMod.rightGui);
    if (event.getModifierState('NumLock')) held |= kMod.numLock;
    if (event.getModifierState('CapsLock')) held |= kMod.capsLock;
    return held;
  }

  // The keys that the page keeps from the browser: every key the game may read, so arrows do
  // not scroll, Backspace does not go back and "/" starts no search; but not the browser's
  // own shortcuts (Ctrl or Cmd with a key, the function keys), except Ctrl+C and Ctrl+Break,
  // which break the program.
  function pageTakes(event) {
    if (event.ctrlKey || event.metaKey) return event.code === 'KeyC' || event.code === 'Pause';
    return !/^F\d+$/.test(event.code);
  }

  function isFullscreenToggle(usage, modifiers) {
    return typeof Module !== 'undefined' && Module._kiemura_is_fullscreen_toggle &&
        Module._kiemura_is_fullscreen_toggle(usage, modifiers) !== 0;
  }

  function onKeyDown(event) {
    soonStartAudio();
    const usage = kUsages[event.code] || 0;
    if (kSideOf[event.code]) sidesHeld |= kSideOf[event.code];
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
  }

  function onKeyUp(event) {
    if (kSideOf[event.code]) sidesHeld &= ~kSideOf[event.code];
  }

  // Text of an input method, which comes without key-downs of its own.
  function onCompositionEnd(event) {
    if (event.data) queue({kind: kText, usage: 0, layoutKey: 0, modifiers: 0, text: event.data});
  }

  function takeKey() {
    return keys.shift() || null;
  }

  // --- Touch ---

  // The on-screen keys give what their keys give on a US keyboard.
  function pressKey(name) {
    soonStartAudio();
    const code = {
      up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight',
      esc: 'Escape', enter: 'Enter', backspace: 'Backspace', '.': 'Period',
    }[name] || 'Digit' + name;
    const text = /^[0-9.]$/.test(name) ? name : '';
    queue({kind: kKeyDown, usage: kUsages[code], layoutKey: text ? text.codePointAt(0) : 0,
           modifiers: 0, text});
  }

  function showTouchKeys() {
    if (document.body.classList.contains('touch')) return;
    document.body.classList.add('touch');
    fit();
  }

  function setUpTouch() {
    if (window.matchMedia && window.matchMedia('(pointer: coarse)').matches) showTouchKeys();
    for (const button of document.querySelectorAll('#touch-keys button')) {
      button.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        pressKey(button.dataset.key);
      });
    }
    let start = null;
    canvas.addEventListener('touchstart', (event) => {
      showTouchKeys();
      soonStartAudio();
      const touch = event.changedTouches[0];
      start = {x: touch.clientX, y: touch.clientY};
      event.preventDefault();
    }, {passive: false});
    canvas.addEventListener('touchend', (event) => {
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

  // Browsers start sound only after a key or a touch; until then there is none, and that is
  // no error.
  function startAudio() {
    try {
      if (!audio) {
        const AudioContext = window.AudioContext || window.webkitAudioContext;
        if (!AudioContext) return;
        audio = new AudioContext();
      }
      if (audio.state === 'suspended') audio.resume().catch(() => {});
    } catch (error) {
      audio = null;
    }
  }

  // Making an audio context takes tens of milliseconds in some browsers: the key that starts
  // the sound reaches the program first.
  function soonStartAudio() {
    if (audio && audio.state === 'running') return;
    setTimeout(startAudio, 0);
  }

  // A square tone with soft edges. One asked for while another sounds is part of it; one
  // asked for during the rest after a tone sounds when the rest is over.
  function tone(frequency, seconds, fade, rest) {
    if (!audio) return;
    const now = audio.currentTime;
    if (now < toneEnds) return;
    const at = Math.max(now, restEnds);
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
      toneEnds = at + seconds;
      restEnds = toneEnds + rest;
    } catch (error) {
      // A closed or broken audio context plays nothing.
    }
  }

  // --- Clock and sleep ---

  function timeOfDayMs() {
    const now = Date.now();
    const local = now - new Date(now).getTimezoneOffset() * 60000;
    return ((local % 86400000) + 86400000) % 86400000;
  }

  function sleep(ms, wakeUp) {
    let timer = 0;
    const end = () => {
      clearTimeout(timer);
      wake = null;
      wakeUp();
    };
    if (keys.length > 0) {
      Promise.resolve().then(end);
      return;
    }
    wake = end;
    timer = setTimeout(() => {
      if (wake === end) end();
    }, ms);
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

  // --- The end of a run ---

  function end(status, message) {
    const panel = $('ended');
    $('error').textContent = message ? 'Error: ' + message : '';
    if (message) console.error('kiemura: ' + message);
    panel.hidden = false;
    document.body.dataset.state = message ? 'error' : 'ended';
    $('play-again').focus();
  }

  function waitForPlayAgain(wakeUp) {
    playAgain = () => {
      playAgain = null;
      keys.length = 0;
      $('ended').hidden = true;
      document.body.dataset.state = 'running';
      canvas.focus();
      wakeUp();
    };
  }

  function start() {
    canvas = $('screen');
    context = canvas.getContext('2d');
    picture = context.createImageData(kWidth, kHeight);
    canvas.addEventListener('keydown', onKeyDown);
    canvas.addEventListener('keyup', onKeyUp);
    canvas.addEventListener('compositionend', onCompositionEnd);
    canvas.addEventListener('blur', () => {
      sidesHeld = 0;
    });
    canvas.addEventListener('pointerdown', () => canvas.focus());
    $('fullscreen').addEventListener('click', () => {
      toggleFullscreen();
      canvas.focus();
    });
    $('play-again').addEventListener('click', () => {
      if (playAgain) playAgain();
    });
    setUpTouch();
    window.addEventListener('resize', fit);
    document.addEventListener('fullscreenchange', fit);
    fit();
    canvas.focus();
    document.body.dataset.state = 'running';
  }

  return {start, takeKey, show, tone, timeOfDayMs, sleep, end, waitForPlayAgain};
})();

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
};

if ('serviceWorker' in navigator) {
  window.addEventListener('load', () => {
    navigator.serviceWorker.register('sw.js').catch((error) => console.warn(error));
  });
}
