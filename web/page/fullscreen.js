// Fullscreen: the page's whole document, switched by the button in the corner and by the keys
// that switch it in the window (F11, Alt+Enter).
import {$, onButton} from './elements.js';

export function toggleFullscreen() {
  const element = document.documentElement;
  if (document.fullscreenElement) {
    document.exitFullscreen().catch(() => {});
  } else if (element.requestFullscreen) {
    element.requestFullscreen().catch(() => {});
  }
}

export function setUpFullscreen() {
  onButton($('fullscreen'), toggleFullscreen);
}
