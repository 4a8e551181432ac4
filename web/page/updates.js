// A new version of the page: the service worker tells each page which version it keeps when it
// takes over; a page of another version offers to reload, and its next "Play again" reloads.
import {$, onButton} from './elements.js';

// The version that the build stamped on the page: its files are asked for by it.
export function pageVersion() {
  const meta = document.querySelector('meta[name="kiemura-version"]');
  return meta ? meta.content : '';
}

const ownVersion = pageVersion();
let newVersion = false;

function onWorkerMessage(event) {
  const data = event.data || {};
  if (data.kiemuraVersion && data.kiemuraVersion !== ownVersion && !newVersion) {
    newVersion = true;
    $('update').hidden = false;
  }
}

// Whether a new version is ready: "Play again" then reloads.
export function newVersionReady() {
  return newVersion;
}

export function checkForUpdate() {
  if (!('serviceWorker' in navigator)) return;
  navigator.serviceWorker.getRegistration().then((registration) => {
    if (registration) return registration.update();
    return undefined;
  }).catch(() => {});
}

export function setUpUpdates() {
  onButton($('reload'), () => location.reload());
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.addEventListener('message', onWorkerMessage);
  }
}
