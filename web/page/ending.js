// The end of a run: the last picture stays, dimmed, under the choices of what next ("Play
// again", "Save recording" and "Copy link" of the game that ended, "Keep this game" of a recording watched to its end,
// "Best games", "Watch a recording"), and
// the program waits for one of them.
import {offerKeeping} from './best.js';
import {$, onButton} from './elements.js';
import {dropKeys} from './keys.js';
import {runEnded, runGoesOn} from './clock.js';
import {forgetChosen, hasChosen, offerRecording, refuseChosen, whileEnded} from './recordings.js';
import {showTitle} from './title.js';
import {newVersionReady} from './updates.js';

let playAgain = null;       // starts the next run, while a run has ended

export function end(status, message) {
  $('error').textContent = message ? 'Error: ' + message : '';
  // Status 2: a recording refused or gone differently, the player's file and no fault here.
  if (message && status !== 2) console.error('kiemura: ' + message);
  offerRecording();
  offerKeeping();
  runEnded();
  $('ended').hidden = false;
  document.body.dataset.state = message ? 'error' : 'ended';
  $('play-again').focus({focusVisible: false});
}

export function waitForPlayAgain(wakeUp) {
  const next = () => {
    playAgain = null;
    whileEnded(null);
    dropKeys();
    $('ended').hidden = true;
    // A hidden button keeps no keys from the game or the watcher.
    if ($('ended').contains(document.activeElement)) document.activeElement.blur();
    runGoesOn();
    wakeUp();
  };
  playAgain = () => {
    if (newVersionReady()) {
      location.reload();
      return;
    }
    forgetChosen();
    showTitle('');
    document.body.dataset.state = 'running';
    next();
  };
  const watchChosen = () => {
    // Refused here: the end shows why and goes on waiting.
    const refusal = refuseChosen();
    if (refusal) {
      end(2, refusal);
      return;
    }
    document.body.dataset.state = 'watching';
    next();
  };
  whileEnded(watchChosen);
  // A recording dropped on the page during the run is watched now.
  if (hasChosen()) watchChosen();
}

export function setUpEnding() {
  onButton($('play-again'), () => {
    if (playAgain) playAgain();
  });
}
