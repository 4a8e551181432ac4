// The best games, kept in the page's own storage (IndexedDB) with their recordings: ranked and
// capped as the desktop program keeps its own, listed beside the picture ("Best games", from
// the end's choices and from the corner), each to watch, to save and to link to.
//
// A game enters only with the result of its headless replay in the program (every check of
// --replay): the page's own run when it ends, or a recording watched to its end and kept with
// "Keep this game". Storage that is refused, full or damaged is said in one line; the game
// plays on without it.
import {$, onButton} from './elements.js';
import {copyLink, linkTo} from './links.js';
import {saveBytes, watchRecording} from './recordings.js';

// As the desktop's table: the 10 best at each speed, the 10 best of all and the last game
// played, within a bound that normal play never meets; beyond it the lowest in the ranking go
// first, never the last game.
const kBestAtEachSpeed = 10;
const kBestOfAll = 10;
const kMostKeptGames = 1000;
const kMostKeptBytes = 64 * 1024 * 1024;

const kDatabase = 'kiemura-best-games';
const kStore = 'games';

const best = {
  games: [],         // the table, best first: {id, score, speed, durationUs, ended, bytes, last}
  note: '',          // the one line about the storage, or ''
  database: null,    // a promise of the database, or of null where the storage is refused
  toKeep: null,      // a recording watched to its end, with its verified game, not yet kept
  opener: null,      // the button that opened the list, which has the keyboard back after it
};

// The ranking: by score; at an equal score the higher speed first, then the shorter game,
// then the earlier one (and the one stored first). A sort's comparison.
export function compareGames(a, b) {
  if (a.score !== b.score) return b.score - a.score;
  if (a.speed !== b.speed) return b.speed - a.speed;
  if (a.durationUs !== b.durationUs) return a.durationUs - b.durationUs;
  if (a.ended !== b.ended) return a.ended - b.ended;
  return (a.id ?? Infinity) - (b.id ?? Infinity);
}

// Which of `games` stay, best first. A speed is the number the game took (a 32-bit float,
// exact as a JavaScript number), so 50 and 50.0 are one speed.
export function chooseKept(games) {
  const sorted = [...games].sort(compareGames);
  const atSpeed = new Map();
  const keep = sorted.map((game, i) => {
    const count = (atSpeed.get(game.speed) || 0) + 1;
    atSpeed.set(game.speed, count);
    return i < kBestOfAll || game.last || count <= kBestAtEachSpeed;
  });
  let count = 0;
  let bytes = 0;
  sorted.forEach((game, i) => {
    if (!keep[i]) return;
    ++count;
    bytes += game.bytes.length;
  });
  for (let i = sorted.length - 1; i >= 0 && (count > kMostKeptGames || bytes > kMostKeptBytes);
    --i) {
    if (!keep[i] || sorted[i].last) continue;
    keep[i] = false;
    --count;
    bytes -= sorted[i].bytes.length;
  }
  return sorted.filter((game, i) => keep[i]);
}

// A stored game as this page writes it; anything else is damaged.
function isGame(record) {
  return record !== null && typeof record === 'object' && Number.isInteger(record.id) &&
      Number.isInteger(record.score) && typeof record.speed === 'number' &&
      Number.isFinite(record.durationUs) && Number.isFinite(record.ended) &&
      record.bytes instanceof Uint8Array && typeof record.last === 'boolean';
}

function sameBytes(a, b) {
  if (a.length !== b.length) return false;
  for (let i = 0; i < a.length; ++i) {
    if (a[i] !== b[i]) return false;
  }
  return true;
}

// The speed as the game took it, as short as it reads back exactly: 60, 50.5.
export function speedText(speed) {
  for (let digits = 1; digits < 10; ++digits) {
    const text = speed.toPrecision(digits);
    if (Math.fround(Number(text)) === speed) return String(Number(text));
  }
  return String(speed);
}

function two(n) {
  return String(n).padStart(2, '0');
}

function dateText(ms) {
  const date = new Date(ms);
  return date.getFullYear() + '-' + two(date.getMonth() + 1) + '-' + two(date.getDate()) + ' ' +
      two(date.getHours()) + ':' + two(date.getMinutes());
}

function lengthText(us) {
  const seconds = Math.round(us / 1e6);
  return Math.floor(seconds / 60) + ':' + two(seconds % 60);
}

// The name a saved recording gets: the local time its game ended.
function fileName(game) {
  const date = new Date(game.ended);
  return 'kiemura-' + date.getFullYear() + two(date.getMonth() + 1) + two(date.getDate()) + '-' +
      two(date.getHours()) + two(date.getMinutes()) + two(date.getSeconds()) + '.rec';
}

function showNote(text) {
  best.note = text;
  for (const id of ['best-note', 'best-end-note']) {
    $(id).textContent = text;
    $(id).hidden = text === '';
  }
}

function reason(error) {
  if (error && error.name === 'QuotaExceededError') return 'the page\'s storage is full';
  return 'the browser refuses the page\'s storage' + (error && error.message ? ' (' +
      error.message + ')' : '');
}

function openDatabase() {
  return new Promise((resolve) => {
    const refused = (error) => {
      showNote('The best games are not kept: ' + reason(error) + '.');
      resolve(null);
    };
    let request;
    try {
      request = indexedDB.open(kDatabase, 1);
    } catch (error) {
      refused(error);
      return;
    }
    request.onupgradeneeded = () => {
      request.result.createObjectStore(kStore, {keyPath: 'id', autoIncrement: true});
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => refused(request.error);
  });
}

// The stored games, and how many of the records are damaged.
function readAll(store, done) {
  const request = store.getAll();
  request.onsuccess = () => {
    const games = request.result.filter(isGame);
    done(games, request.result.length - games.length);
  };
}

function sayDamaged(damaged) {
  if (damaged > 0) {
    showNote(`The list of best games is damaged: ${damaged} of its games ` +
             (damaged === 1 ? 'is' : 'are') + ' left out.');
  }
}

async function load() {
  const database = await best.database;
  if (!database) return;
  let transaction;
  try {
    transaction = database.transaction(kStore, 'readonly');
  } catch (error) {
    showNote('The best games cannot be read: ' + reason(error) + '.');
    return;
  }
  readAll(transaction.objectStore(kStore), (games, damaged) => {
    sayDamaged(damaged);
    best.games = games.sort(compareGames);
    render();
  });
}

// Adds `game` (a verified game with its recording's bytes) to the table, in one transaction
// with the reading of the table as it stands, so that two pages ending at once both land. A
// recording already in the table is not added twice. Resolves to whether the table has it.
async function add(game) {
  const database = await best.database;
  if (!database) return false;
  const result = await new Promise((resolve) => {
    let kept = false;
    let transaction;
    try {
      transaction = database.transaction(kStore, 'readwrite');
    } catch (error) {
      resolve({error});
      return;
    }
    const store = transaction.objectStore(kStore);
    readAll(store, (games, damaged) => {
      sayDamaged(damaged);
      if (games.some((stored) => sameBytes(stored.bytes, game.bytes))) {
        kept = true;
        return;
      }
      const others = games.map((stored) => ({...stored, last: game.last ? false : stored.last}));
      const chosen = chooseKept([...others, game]);
      kept = chosen.includes(game);
      const stays = new Set(chosen);
      for (const stored of others) {
        if (!stays.has(stored)) {
          store.delete(stored.id);
        } else if (stored.last !== games.find((g) => g.id === stored.id).last) {
          store.put(stored);
        }
      }
      if (kept) {
        const {id, ...fresh} = game;
        store.add(fresh);
      }
    });
    transaction.oncomplete = () => resolve({kept});
    transaction.onabort = () => resolve({error: transaction.error});
  });
  if (result.error) {
    showNote('This game is not kept and the best games stay as they were: ' +
             reason(result.error) + '.');
    return false;
  }
  if (navigator.storage && navigator.storage.persist) navigator.storage.persist().catch(() => {});
  await load();
  return result.kept;
}

function listItem(game, rank) {
  const item = document.createElement('li');
  const text = document.createElement('span');
  text.className = 'best-game';
  text.textContent = `${rank}. ${game.score} ${game.score === 1 ? 'point' : 'points'}, ` +
      `speed ${speedText(game.speed)}, ${dateText(game.ended)}, ${lengthText(game.durationUs)}` +
      (game.last ? ' (last game)' : '');
  item.append(text);
  const button = (label, action) => {
    const element = document.createElement('button');
    element.type = 'button';
    element.textContent = label;
    onButton(element, () => action(element));
    item.append(element);
  };
  button('Watch', () => {
    closeList();
    watchRecording({name: fileName(game), bytes: game.bytes, size: game.bytes.length});
  });
  button('Save recording', () => saveBytes(fileName(game), game.bytes));
  button('Copy link', async (element) => {
    const link = await linkTo(game.bytes);
    if (link === null) {
      element.textContent = 'Too long for a link';
      return;
    }
    copyLink(link, () => {
      element.textContent = 'Link copied';
    });
  });
  return item;
}

function render() {
  const list = $('best-list');
  list.replaceChildren(...best.games.map((game, i) => listItem(game, i + 1)));
  $('best-empty').hidden = best.games.length > 0;
}

function openList(opener) {
  best.opener = opener;
  $('best-games').hidden = false;
  // The page's layout gives the list its room (on a touch screen in landscape, below the
  // picture in the picture's own column).
  document.documentElement.classList.add('best-open');
  $('best-close').focus({focusVisible: false});
}

function closeList() {
  $('best-games').hidden = true;
  document.documentElement.classList.remove('best-open');
  const opener = best.opener;
  best.opener = null;
  if (opener && !opener.closest('[hidden]')) opener.focus({focusVisible: false});
}

function toggleList(opener) {
  if ($('best-games').hidden) {
    openList(opener);
  } else {
    closeList();
  }
}

// The program's verified game of the recording last given to the page (`recording`, {name,
// bytes}): the page's own run is kept at once; a recording watched to its end may be kept.
export function gameVerified(game, recording) {
  best.toKeep = null;
  if (!game.played || !recording) return;
  const entry = {score: game.score, speed: game.speed, durationUs: game.durationUs,
                 ended: Date.now(), bytes: recording.bytes, last: !game.watched};
  if (game.watched) {
    if (!best.games.some((stored) => sameBytes(stored.bytes, entry.bytes))) best.toKeep = entry;
  } else {
    add(entry);
  }
}

// The end's "Keep this game", while a recording watched to its end is not in the table yet.
export function offerKeeping() {
  $('keep-game').hidden = best.toKeep === null;
  $('keep-game').textContent = 'Keep this game';
}

export function setUpBestGames() {
  best.database = typeof indexedDB === 'undefined' ?
    Promise.resolve(null).then(() => {
      showNote('The best games are not kept: this browser has no storage for them.');
      return null;
    }) : openDatabase();
  load();
  for (const id of ['best-games-button', 'best-games-touch', 'end-best-games']) {
    onButton($(id), () => toggleList($(id)));
  }
  onButton($('best-close'), closeList);
  $('best-games').addEventListener('keydown', (event) => {
    if (event.code === 'Escape' && event.target instanceof HTMLButtonElement) {
      event.stopPropagation();
      closeList();
    }
  });
  onButton($('keep-game'), async () => {
    const game = best.toKeep;
    if (!game) return;
    best.toKeep = null;
    const kept = await add(game);
    $('keep-game').textContent = kept ? 'Kept' : 'Not kept';
  });
}
