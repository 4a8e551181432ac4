// The browser build's JavaScript library: the functions that src/platform/web/page.hpp
// declares, over the page's own script (page.js, the global KiemuraPage).
mergeInto(LibraryManager.library, {
  kiemura_page_start: function (keyTable) {
    KiemuraPage.start(UTF8ToString(keyTable));
  },

  // The layout of platform::web::PageKey: four 32-bit numbers, then 32 bytes of UTF-8 text.
  kiemura_page_take_key: function (out) {
    var key = KiemuraPage.takeKey();
    if (!key) return 0;
    HEAP32[out >> 2] = key.kind;
    HEAP32[(out + 4) >> 2] = key.usage;
    HEAP32[(out + 8) >> 2] = key.layoutKey;
    HEAP32[(out + 12) >> 2] = key.modifiers;
    stringToUTF8(key.text, out + 16, 32);
    return 1;
  },

  kiemura_page_show: function (rgba, left, top, right, bottom) {
    KiemuraPage.show(HEAPU8.subarray(rgba, rgba + 640 * 480 * 4), left, top, right, bottom);
  },

  kiemura_page_tone: function (frequency, seconds, fade, rest) {
    KiemuraPage.tone(frequency, seconds, fade, rest);
  },

  kiemura_page_time_of_day_ms: function () {
    return KiemuraPage.timeOfDayMs();
  },

  kiemura_page_sleep: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      KiemuraPage.sleep(ms, wakeUp);
    });
  },

  kiemura_page_end: function (status, message) {
    KiemuraPage.end(status, UTF8ToString(message));
  },

  kiemura_page_recording: function (text, length) {
    KiemuraPage.keepRecording(HEAPU8.slice(text, text + length));
  },

  kiemura_page_chosen_length: function () {
    return KiemuraPage.chosenLength();
  },

  kiemura_page_take_chosen: function (out, name, nameSize) {
    var chosen = KiemuraPage.takeChosen();
    if (out) HEAPU8.set(chosen.bytes, out);
    stringToUTF8(chosen.name, name, nameSize);
  },

  kiemura_page_stop_requested: function () {
    return KiemuraPage.stopRequested() ? 1 : 0;
  },

  kiemura_page_title: function (title) {
    KiemuraPage.title(UTF8ToString(title));
  },

  kiemura_page_watching: function (watching) {
    KiemuraPage.watching(watching !== 0);
  },

  kiemura_page_verified_game: function (watched, played, score, speed, durationUs) {
    KiemuraPage.verifiedGame({watched: watched !== 0, played: played !== 0, score: score,
                              speed: speed, durationUs: durationUs});
  },

  kiemura_page_wait_for_play_again: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      KiemuraPage.waitForPlayAgain(wakeUp);
    });
  },
});
