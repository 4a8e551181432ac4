// The page around the game: wires the picture, the keys, touch, the sound, the clock,
// fullscreen, new versions, the end of a run, the recordings and the best games (the modules in page/) into
// the KiemuraPage that the program calls through library.js, and loads the program. It knows
// nothing of the game.
import {gameVerified, setUpBestGames} from './page/best.js';
import {setUpHolds, sleep, timeOfDayMs} from './page/clock.js';
import {$} from './page/elements.js';
import {end, setUpEnding, waitForPlayAgain} from './page/ending.js';
import {setUpFullscreen} from './page/fullscreen.js';
import {setUpKeys, takeKey, takeKeyTable} from './page/keys.js';
import {screenCanvas, setUpPicture, show} from './page/picture.js';
import {loadProgram, reportFailures} from './page/program.js';
import {chosenLength, gameLink, keepRecording, lastRecording, setUpRecordings, stopRequested, takeChosen,
  watching} from './page/recordings.js';
import {setUpSound, tone} from './page/sound.js';
import {showTitle} from './page/title.js';
import {setUpTouch} from './page/touch.js';
import {setUpUpdates} from './page/updates.js';

// What the page does before the program is there: the canvas at its size, the buttons, the
// keyboard, the worker that keeps the page for offline visits.
function prepare() {
  setUpPicture($('screen'));
  setUpKeys();
  setUpTouch($('screen'));
  setUpSound();
  setUpHolds();
  setUpFullscreen();
  setUpUpdates();
  setUpRecordings();
  setUpBestGames();
}

// The program starts: `keyTable` names its keys (see keys.js).
function start(keyTable) {
  takeKeyTable(keyTable);
  setUpEnding();
  document.body.dataset.state = 'running';
}

window.KiemuraPage = {start, takeKey, show, screenCanvas, tone, timeOfDayMs, sleep, end,
                      waitForPlayAgain, keepRecording, chosenLength, takeChosen, stopRequested,
                      title: showTitle, watching, gameLink,
                      verifiedGame: (game) => gameVerified(game, lastRecording())};

reportFailures();
prepare();
loadProgram();
