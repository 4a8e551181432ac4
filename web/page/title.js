// The page's title, built in one place from its parts as the window builds its title bar's:
// what the program says (the recording it plays), then " (paused)" while the game is held.
import {$} from './elements.js';

const parts = {
  text: '',                 // what the program says, shown beside the picture too
  held: false,              // the game waits for the page to have the keyboard, or be shown
};

function update() {
  const base = parts.text || 'Kiemura';
  const title = parts.held ? base + ' (paused)' : base;
  document.title = title;
  $('title').textContent = parts.text ? title : '';
  $('title').hidden = parts.text === '';
}

// What the program says about the recording it plays: beside the picture and as the page's
// title.
export function showTitle(text) {
  parts.text = text;
  update();
}

export function showHeld(held) {
  if (held === parts.held) return;
  parts.held = held;
  update();
}
