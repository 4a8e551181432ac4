// Recordings: every run's, kept for "Save recording" and "Copy link", and the one chosen to
// watch ("Watch a recording", a file dropped on the page, a link to a game), which the program
// takes, checks and plays at its pace.
//
// Every run is recorded by the program, in memory; "Save recording" downloads the last one as
// kiemura-YYYYMMDD-HHMMSS.rec (the local time its run ended), or the one last watched.
import {$, onButton} from './elements.js';
import {pressKey} from './keys.js';
import {copyLink, linkedRecording, linkTo} from './links.js';
import {wakeProgram} from './wake.js';

const kMaxRecordingBytes = 256 * 1024 * 1024;
const recordings = {
  last: null,               // {name, bytes, link} of the run that ended
  chosen: null,             // {name, bytes, size, refusal} to watch next
  taken: null,              // the one the program took, until it is watched or refused
};

// Watches the chosen recording at once, while a run has ended and the end waits.
let watchAtOnce = null;

export function keepRecording(bytes) {
  const now = new Date();
  const two = (n) => String(n).padStart(2, '0');
  const name = 'kiemura-' + now.getFullYear() + two(now.getMonth() + 1) + two(now.getDate()) +
      '-' + two(now.getHours()) + two(now.getMinutes()) + two(now.getSeconds()) + '.rec';
  recordings.last = {name, bytes, link: null};
  makeLink(recordings.last);
}

// "Copy link" is there while the last recording has a link.
function showCopyLink() {
  $('copy-link').hidden = recordings.last === null || recordings.last.link === null;
}

async function makeLink(recording) {
  const link = await linkTo(recording.bytes);
  if (link === null) return;
  recording.link = link;
  showCopyLink();
}

// The end's offers of the last recording: "Save recording", and "Copy link" where it has one.
export function offerRecording() {
  $('save-recording').hidden = recordings.last === null;
  showCopyLink();
  $('copy-link').textContent = 'Copy link';
}

// The link to the last recording, or null.
export function gameLink() {
  return recordings.last ? recordings.last.link : null;
}

// Downloads `bytes` as the file `name`.
export function saveBytes(name, bytes) {
  const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(url), 60000);
}

function saveRecording() {
  if (recordings.last) saveBytes(recordings.last.name, recordings.last.bytes);
}

// The recording of the run that ended, or of the one last watched: {name, bytes, link}.
export function lastRecording() {
  return recordings.last;
}

// A recording to watch: at once while a run has ended; else a game or another recording is
// on, which ends at its next read, and this one follows. `recording`: {name, bytes, size}.
export function watchRecording(recording) {
  recordings.chosen = recording;
  if (watchAtOnce) {
    watchAtOnce();
  } else {
    wakeProgram();
  }
}

// A file to watch: read whole, unless it is larger than any recording (the program then
// refuses it by its size, as the native program does).
async function chooseRecording(file) {
  const bytes = file.size > kMaxRecordingBytes ? new Uint8Array(0)
                                               : new Uint8Array(await file.arrayBuffer());
  watchRecording({name: file.name, bytes, size: file.size});
}

// A link to a game opened: the game is watched as soon as the program is there.
async function watchLinkedGame() {
  const recording = await linkedRecording(kMaxRecordingBytes);
  if (recording) watchRecording(recording);
}

// While a run has ended, `watch` watches a recording chosen meanwhile; null once the end is over.
export function whileEnded(watch) {
  watchAtOnce = watch;
}

export function hasChosen() {
  return recordings.chosen !== null;
}

// Why the page itself refuses the chosen recording (a damaged link), which it then forgets; or
// '' for one the program is to take and check.
export function refuseChosen() {
  const refusal = recordings.chosen && recordings.chosen.refusal;
  if (!refusal) return '';
  recordings.chosen = null;
  return refusal;
}

export function forgetChosen() {
  recordings.chosen = null;
}

// The program ends the run that is on when a recording is chosen.
export function stopRequested() {
  return recordings.chosen !== null;
}

export function chosenLength() {
  return recordings.chosen ? recordings.chosen.size : -1;
}

// The program takes the chosen recording, checks it and watches it; after it, "Save
// recording" and "Copy link" are of that one.
export function takeChosen() {
  const chosen = recordings.chosen;
  recordings.chosen = null;
  recordings.taken = chosen;
  return chosen;
}

export function watching(on) {
  $('watch-controls').hidden = !on;
  const taken = recordings.taken;
  if (on && taken) {
    recordings.last = {name: taken.name, bytes: taken.bytes, link: null};
    makeLink(recordings.last);
  }
  recordings.taken = null;
}

export function setUpRecordings() {
  onButton($('save-recording'), saveRecording);
  onButton($('copy-link'), () => {
    const link = gameLink();
    if (!link) return;
    copyLink(link, () => {
      $('copy-link').textContent = 'Link copied';
    });
  });
  watchLinkedGame();
  onButton($('watch-recording'), () => $('recording-file').click());
  $('recording-file').addEventListener('change', () => {
    const file = $('recording-file').files[0];
    $('recording-file').value = '';
    if (file) chooseRecording(file);
  });
  // The watcher's keys, as buttons: Space, the right arrow and Esc.
  for (const button of document.querySelectorAll('#watch-controls button')) {
    onButton(button, () => pressKey(button.dataset.key));
  }
  document.addEventListener('dragover', (event) => {
    if (event.dataTransfer && [...event.dataTransfer.types].includes('Files')) {
      event.preventDefault();
    }
  });
  document.addEventListener('drop', (event) => {
    const file = event.dataTransfer && event.dataTransfer.files[0];
    if (!file) return;
    event.preventDefault();
    chooseRecording(file);
  });
}
