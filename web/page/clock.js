// The clock and the program's sleep: the local time of day, and sleeps that a key ends early
// and that last while the game is held: while the page is hidden, and while it does not have
// the keyboard (as the window holds), unless the address asks for `?no-pause`.
import {keyWaiting} from './keys.js';
import {showHeld} from './title.js';
import {checkForUpdate} from './updates.js';
import {awake, sleepsUntil, sleepUntil, wakeProgram} from './wake.js';

const hold = {
  pauses: true,             // without the keyboard the game holds (no ?no-pause)
  blurred: false,           // the page lost the keyboard to the address bar, another window...
  running: true,            // a run goes on: the end of one holds nothing
};

// Whether the game waits now: no sleep ends, whatever the time.
function held() {
  return hold.running && (document.hidden || (hold.blurred && hold.pauses));
}

// The sign of a hold, and the sleep that the hold kept, over once the hold is.
function holdChanged() {
  showHeld(held());
  if (!held() && document.body.dataset.held !== undefined) wakeProgram();
}

export function timeOfDayMs() {
  const now = Date.now();
  const local = now - new Date(now).getTimezoneOffset() * 60000;
  return ((local % 86400000) + 86400000) % 86400000;
}

// The program sleeps until a key arrives or `ms` have passed; while the game is held it stays
// asleep whatever the time, and the game goes on when the hold is over.
export function sleep(ms, wakeUp) {
  let timer = 0;
  const end = () => {
    clearTimeout(timer);
    awake();
    // Touched only when it is there: a change of the body's attributes costs a look at the
    // style of the whole page.
    if (document.body.dataset.held !== undefined) delete document.body.dataset.held;
    wakeUp();
  };
  if (keyWaiting()) {
    Promise.resolve().then(end);
    return;
  }
  sleepUntil(end);
  timer = setTimeout(() => {
    timer = 0;
    if (!sleepsUntil(end)) return;
    if (held()) {
      document.body.dataset.held = '';
    } else {
      end();
    }
  }, ms);
}

// The run is over: the page's end holds nothing, as the window's does not once the game has
// given the display back.
export function runEnded() {
  hold.running = false;
  holdChanged();
}

export function runGoesOn() {
  hold.running = true;
  holdChanged();
}

export function setUpHolds() {
  hold.pauses = !new URLSearchParams(location.search).has('no-pause');
  document.addEventListener('visibilitychange', () => {
    holdChanged();
    if (!document.hidden) checkForUpdate();
  });
  window.addEventListener('blur', () => {
    hold.blurred = true;
    holdChanged();
  });
  window.addEventListener('focus', () => {
    hold.blurred = false;
    holdChanged();
  });
}
