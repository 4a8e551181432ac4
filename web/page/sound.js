// The speaker: the program's square tones through Web Audio, started inside the player's first
// key, click or lifted finger, and the mute button, whose choice the page remembers. Between
// tones the audio context is stopped: a running one costs the processor even in silence.
import {$, onButton} from './elements.js';

const kVolume = 0.12;
const kMutedSetting = 'kiemura.muted';
const kQuietMarginMs = 100;   // how long past the last tone and its rest the context stops

const sound = {
  audio: null,
  muted: false,
  toneEnds: 0,              // when the tone now sounding and the rest after it are over
  restEnds: 0,
  quietTimer: 0,            // stops the context once the last tone and its rest are over
};

// Stops the running context once the last tone and its rest are over (its clock stands while
// it is stopped); it starts again for the next tone.
function quietAfterTones() {
  clearTimeout(sound.quietTimer);
  const audio = sound.audio;
  if (audio.state !== 'running') return;
  const left = sound.restEnds - audio.currentTime;
  if (left > 0) {
    sound.quietTimer = setTimeout(quietAfterTones, left * 1000 + kQuietMarginMs);
  } else {
    audio.suspend().catch(() => {});
  }
}

// Browsers start sound only inside the handler of a key, a click or a lifted finger; until
// then there is none, and that is no error.
export function startAudio() {
  try {
    if (!sound.audio) {
      const AudioContext = window.AudioContext || window.webkitAudioContext;
      if (!AudioContext) return;
      // Made inside the player's event, which lets it sound from now on; it waits stopped
      // until the first tone.
      sound.audio = new AudioContext();
      sound.audio.suspend().catch(() => {});
    }
  } catch {
    sound.audio = null;
  }
}

// A square tone with soft edges. One asked for while another sounds is part of it; one
// asked for during the rest after a tone sounds when the rest is over.
export function tone(frequency, seconds, fade, rest) {
  const audio = sound.audio;
  if (!audio || sound.muted) return;
  const now = audio.currentTime;
  if (now < sound.toneEnds) return;
  const at = Math.max(now, sound.restEnds);
  try {
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    gain.gain.setValueAtTime(0, at);
    gain.gain.linearRampToValueAtTime(kVolume, at + fade);
    gain.gain.setValueAtTime(kVolume, at + seconds - fade);
    gain.gain.linearRampToValueAtTime(0, at + seconds);
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(at);
    oscillator.stop(at + seconds);
    sound.toneEnds = at + seconds;
    sound.restEnds = sound.toneEnds + rest;
    if (audio.state === 'suspended') {
      audio.resume().then(quietAfterTones, () => {});
    } else {
      quietAfterTones();
    }
  } catch {
    // A closed or broken audio context plays nothing.
  }
}

function setMuted(muted) {
  sound.muted = muted;
  const button = $('mute');
  button.setAttribute('aria-pressed', muted ? 'false' : 'true');
  button.title = muted ? 'Sound on' : 'Sound off';
  document.body.classList.toggle('muted', muted);
  try {
    if (muted) {
      localStorage.setItem(kMutedSetting, '1');
    } else {
      localStorage.removeItem(kMutedSetting);
    }
  } catch {
    // Storage refused (a private window, a full disk): the setting lasts for this visit.
  }
}

export function setUpSound() {
  let muted = false;
  try {
    muted = localStorage.getItem(kMutedSetting) === '1';
  } catch {
    // No storage: sound on.
  }
  setMuted(muted);
  onButton($('mute'), () => {
    setMuted(!sound.muted);
    startAudio();
  });
}
