// Touch: the on-screen keys, shown once a finger touches the page, and swipes on the picture
// as arrows.
import {pressKey} from './keys.js';
import {startAudio} from './sound.js';

const kSwipeMinimum = 24;  // CSS pixels a finger moves on the picture to make a swipe

function showTouchKeys() {
  document.documentElement.classList.add('touch');
}

// The on-screen keys, and swipes on `canvas`, the picture.
export function setUpTouch(canvas) {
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
