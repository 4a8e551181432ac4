// The picture: the program's 640x480 screen, and the visible canvas that shows it as the
// largest 4:3 rectangle that fits, sharp at any size.
//
// The program's screen lives in a 640x480 canvas of its own (`screen`), which takes only the
// rectangle that changed. The visible canvas fills the stage at its size in device pixels and
// shows the screen as the largest 4:3 rectangle that fits, centred on black, as the window
// does: at a whole number of device pixels a screen pixel, exact blocks; otherwise the screen
// is first scaled by the whole number above (`prescaled`, exact blocks) and smoothed down from
// there, so an edge is at most one device pixel soft and every 1-pixel line keeps its weight.
// Both steps redraw only what changed, at most once a frame.

const kWidth = 640;
const kHeight = 480;

const view = {
  canvas: null,
  context: null,
  screen: null,             // the program's 640x480 screen
  screenContext: null,
  image: null,              // its pixels, as the program last handed them over
  prescaled: null,          // the screen at `prescale` device pixels a pixel
  prescale: 0,              // 0: no prescaled copy, the fit is a whole number
  place: {x: 0, y: 0, width: 0, height: 0},
  shown: false,             // the program has handed over a picture
  changed: null,            // the screen rectangle not yet on the visible canvas
  whole: true,              // the visible canvas needs drawing all over
  frameAsked: false,
};

// The largest 4:3 rectangle in `width` x `height` device pixels, centred.
function placePicture(width, height) {
  let w;
  let h;
  if (width * 3 <= height * 4) {
    w = width;
    h = Math.floor((width * 3) / 4);
  } else {
    h = height;
    w = Math.floor((height * 4) / 3);
  }
  return {x: Math.floor((width - w) / 2), y: Math.floor((height - h) / 2), width: w, height: h};
}

// The whole-number scale to smooth down from, or 0 when the rectangle is itself a whole
// number of device pixels a screen pixel.
function prescaleFor(place) {
  if (place.width % kWidth === 0 && (place.width / kWidth) * kHeight === place.height) return 0;
  return Math.max(1, Math.ceil(place.width / kWidth), Math.ceil(place.height / kHeight));
}

// The visible canvas is `width` x `height` device pixels from now on.
function resize(width, height) {
  if (width < 1 || height < 1) return;
  if (view.canvas.width === width && view.canvas.height === height && view.place.width > 0) return;
  view.canvas.width = width;
  view.canvas.height = height;
  view.place = placePicture(width, height);
  const prescale = prescaleFor(view.place);
  if (prescale !== view.prescale) {
    view.prescale = prescale;
    view.prescaled = null;
    if (prescale > 0) {
      view.prescaled = document.createElement('canvas');
      view.prescaled.width = kWidth * prescale;
      view.prescaled.height = kHeight * prescale;
    }
  }
  view.whole = true;
  if (view.shown) {
    view.changed = {x0: 0, y0: 0, x1: kWidth, y1: kHeight};
    askForFrame();
  }
}

// The stage's size in device pixels: exactly as the browser rounds it where it says so
// (an emulated device pixel ratio it does not always count), else as the ratio gives it.
function watchStage() {
  const canvas = view.canvas;
  const measure = (exact) => {
    const box = canvas.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    let width = Math.round(box.width * ratio);
    let height = Math.round(box.height * ratio);
    if (exact && Math.abs(exact.inlineSize - width) <= 1 && Math.abs(exact.blockSize - height) <= 1) {
      width = exact.inlineSize;
      height = exact.blockSize;
    }
    resize(width, height);
  };
  if (typeof ResizeObserver === 'undefined') {
    window.addEventListener('resize', () => measure(null));
    measure(null);
    return;
  }
  const observer = new ResizeObserver((entries) => {
    const entry = entries[entries.length - 1];
    measure(entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0]);
  });
  try {
    observer.observe(canvas, {box: 'device-pixel-content-box'});
  } catch {
    observer.observe(canvas);
  }
}

function askForFrame() {
  if (view.frameAsked) return;
  view.frameAsked = true;
  requestAnimationFrame(present);
}

// Takes the rows `top` to `bottom` (exclusive) of 640x480 RGBA pixels, of which the columns
// `left` to `right` changed.
export function show(rgba, left, top, right, bottom) {
  const from = top * kWidth * 4;
  const to = bottom * kWidth * 4;
  view.image.data.set(rgba.subarray(from, to), from);
  view.shown = true;
  const c = view.changed;
  view.changed = c ? {x0: Math.min(c.x0, left), y0: Math.min(c.y0, top),
                      x1: Math.max(c.x1, right), y1: Math.max(c.y1, bottom)}
                   : {x0: left, y0: top, x1: right, y1: bottom};
  askForFrame();
}

function present() {
  view.frameAsked = false;
  const c = view.changed;
  if (!c || view.place.width === 0) return;
  view.changed = null;
  const w = c.x1 - c.x0;
  const h = c.y1 - c.y0;
  view.screenContext.putImageData(view.image, 0, 0, c.x0, c.y0, w, h);
  const context = view.context;
  const place = view.place;
  if (view.whole) {
    context.fillStyle = '#000';
    context.fillRect(0, 0, view.canvas.width, view.canvas.height);
    view.whole = false;
  }
  // The device pixels that the changed rectangle reaches, with a pixel more on each side for
  // the smoothing.
  const sx = place.width / kWidth;
  const sy = place.height / kHeight;
  const left = Math.max(place.x, place.x + Math.floor(c.x0 * sx) - 2);
  const top = Math.max(place.y, place.y + Math.floor(c.y0 * sy) - 2);
  const right = Math.min(place.x + place.width, place.x + Math.ceil(c.x1 * sx) + 2);
  const bottom = Math.min(place.y + place.height, place.y + Math.ceil(c.y1 * sy) + 2);
  let source = view.screen;
  if (view.prescaled) {
    const s = view.prescale;
    const scaled = view.prescaled.getContext('2d');
    scaled.imageSmoothingEnabled = false;
    scaled.drawImage(view.screen, c.x0, c.y0, w, h, c.x0 * s, c.y0 * s, w * s, h * s);
    source = view.prescaled;
  }
  // Drawn whole but clipped to what changed: the same pixels as a whole drawing, for the
  // cost of the changed part.
  context.save();
  context.beginPath();
  context.rect(left, top, right - left, bottom - top);
  context.clip();
  context.imageSmoothingEnabled = view.prescaled !== null;
  if (view.prescaled) context.imageSmoothingQuality = 'low';
  context.drawImage(source, place.x, place.y, place.width, place.height);
  context.restore();
}

// The program's screen as it stands, 640x480 (for the tests, and anything that records it).
export function screenCanvas() {
  return view.screen;
}

// The visible canvas, `canvas`, at its size from now on, and the program's screen beside it.
export function setUpPicture(canvas) {
  view.canvas = canvas;
  view.context = view.canvas.getContext('2d', {alpha: false});
  view.screen = document.createElement('canvas');
  view.screen.width = kWidth;
  view.screen.height = kHeight;
  view.screenContext = view.screen.getContext('2d');
  view.image = view.screenContext.createImageData(kWidth, kHeight);
  watchStage();
}
