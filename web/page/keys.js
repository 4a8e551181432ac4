// The keyboard: key events of the physical keys and typed text, queued for the program as the
// window hands them over, and the on-screen keys' presses as the keys of a US keyboard.
import {toggleFullscreen} from './fullscreen.js';
import {startAudio} from './sound.js';
import {wakeProgram} from './wake.js';

const kKeyDown = 1;
const kText = 2;

// KeyboardEvent.code names of the physical keys, with their USB HID usages, and the
// platform::mod bits: the program hands both over when it starts (see library.js).
const usages = {};
const kMod = {};
let sideOf = {};

const keys = [];            // key events not yet taken by the program
let sidesHeld = 0;          // the modifier keys held, by side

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
  const program = window.Module;
  return program !== undefined && program._kiemura_is_fullscreen_toggle &&
      program._kiemura_is_fullscreen_toggle(usage, modifiers) !== 0;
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

// The oldest key event not yet taken, or null.
export function takeKey() {
  return keys.shift() || null;
}

// Whether a key event waits for the program.
export function keyWaiting() {
  return keys.length > 0;
}

// Forgets the keys not yet taken (a run is over).
export function dropKeys() {
  keys.length = 0;
}

// The on-screen keys give what their keys give on a US keyboard.
export function pressKey(name) {
  const code = {
    up: 'ArrowUp', down: 'ArrowDown', left: 'ArrowLeft', right: 'ArrowRight',
    esc: 'Escape', enter: 'Enter', backspace: 'Backspace', '.': 'Period', space: 'Space',
  }[name] || 'Digit' + name;
  const text = /^[0-9.]$/.test(name) ? name : name === 'space' ? ' ' : '';
  queue({kind: kKeyDown, usage: usages[code], layoutKey: text ? text.codePointAt(0) : 0,
         modifiers: 0, text});
}

// `keyTable`: "Code=usage" and "mod.name=bit" entries, comma-separated, from the program.
export function takeKeyTable(keyTable) {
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
}

// The keyboard belongs to the game wherever the page has it: the document listens, so a
// click anywhere on the page loses no key.
export function setUpKeys() {
  document.addEventListener('keydown', onKeyDown);
  document.addEventListener('keyup', onKeyUp);
  document.addEventListener('compositionend', onCompositionEnd);
  window.addEventListener('blur', () => {
    sidesHeld = 0;
  });
}
