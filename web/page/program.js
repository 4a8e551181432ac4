// The program itself (kiemura.js and its WebAssembly): loaded once the service worker has the
// page, and its failures, like the page's own, shown on the page, never a silent stop.
import {pageVersion} from './updates.js';

// Errors of the page itself, and of the program's runtime, are shown, never a silent stop.
function showFailure(message) {
  const error = document.getElementById('error');
  if (error) error.textContent = 'Error: ' + message;
  const panel = document.getElementById('ended');
  if (panel) panel.hidden = false;
  document.body.dataset.state = 'error';
}

// The page's errors shown from now on, and the settings that Emscripten's runtime reads from
// the global Module when it starts.
export function reportFailures() {
  window.addEventListener('error', (event) => showFailure(event.message));
  window.addEventListener('unhandledrejection', (event) => showFailure(String(event.reason)));
  window.Module = {
    onAbort: (what) => showFailure(String(what)),
    printErr: (text) => console.warn(text),
    locateFile: (file) => file + '?v=' + pageVersion(),
  };
}

// On the first visit the program waits until the service worker has installed and taken the
// page, so that its files come through the worker's cache and are downloaded once.
export function loadProgram() {
  let loaded = false;
  const load = () => {
    if (loaded) return;
    loaded = true;
    const script = document.createElement('script');
    script.src = 'kiemura.js?v=' + pageVersion();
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
