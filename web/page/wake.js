// The program's sleep, as the page ends it: a key, a chosen recording or the page shown again
// wakes the program before its time.

let wake = null;              // ends the program's sleep, while it sleeps

// Ends the program's sleep, if it sleeps.
export function wakeProgram() {
  if (wake) {
    const end = wake;
    wake = null;
    end();
  }
}

// The program sleeps until `end` is called; wakeProgram() calls it.
export function sleepUntil(end) {
  wake = end;
}

// Whether the sleep that `end` ends is still the one on.
export function sleepsUntil(end) {
  return wake === end;
}

// The sleep is over.
export function awake() {
  wake = null;
}
