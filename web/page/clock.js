// The clock and the program's sleep: the local time of day, and sleeps that a key ends early
// and that last while the page is hidden, so a page in the background holds the game.
import {keyWaiting} from './keys.js';
import {checkForUpdate} from './updates.js';
import {awake, sleepsUntil, sleepUntil, wakeProgram} from './wake.js';

export function timeOfDayMs() {
  const now = Date.now();
  const local = now - new Date(now).getTimezoneOffset() * 60000;
  return ((local % 86400000) + 86400000) % 86400000;
}

// The program sleeps until a key arrives or `ms` have passed; while the page is hidden it
// stays asleep whatever the time, and the game goes on when the page is shown again.
export function sleep(ms, wakeUp) {
  let timer = 0;
  const end = () => {
    clearTimeout(timer);
    awake();
    delete document.body.dataset.held;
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
    if (document.hidden) {
      document.body.dataset.held = '';
    } else {
      end();
    }
  }, ms);
}

export function setUpVisibility() {
  document.addEventListener('visibilitychange', () => {
    if (document.hidden) return;
    if (document.body.dataset.held !== undefined) wakeProgram();
    checkForUpdate();
  });
}
