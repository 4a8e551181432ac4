// The picture: the program's 640x480 screen, and the visible canvas that shows it as the
// largest 4:3 rectangle that fits, sharp at any size.
//
// The visible canvas fills the stage at its size in device pixels and shows the screen as the
// largest 4:3 rectangle that fits, centred on black, as the window does. Each device pixel of
// the picture is the average of the screen pixels it covers, weighed by how much of it each
// covers: at a whole number of device pixels a screen pixel that is exact blocks; otherwise an
// edge is at most one device pixel soft and every 1-pixel line keeps its weight. The weights
// are worked out once for each size, and only the device pixels that the changed rectangle
// reaches are computed and put on the canvas: no canvas is drawn from another, which would
// copy the whole of the source each time.

const kWidth = 640;
const kHeight = 480;
const kOne = 256;           // a weight of 1, in the weights' fixed point

const view = {
  canvas: null,
  context: null,
  image: null,              // the program's screen, as it last handed its pixels over
  screen: null,             // the same as a canvas, made when asked for (screenCanvas)
  place: {x: 0, y: 0, width: 0, height: 0},
  across: null,             // the weights of the picture's columns, then of its rows
  down: null,
  picture: null,            // the picture's device pixels
  shown: false,             // the program has handed over a picture
  changed: null,            // the screen rectangle not yet on the visible canvas
  whole: true,              // the visible canvas needs drawing all over
  frameAsked: false,        // the changes are to be drawn once the program gives the thread back
};

// For each of `size` device pixels over `length` screen pixels: the first screen pixel it
// covers (`first`), how many (`count`) and how much of it each covers (`weights`, `taps` a
// device pixel, summing to kOne). In units of 1/size of a screen pixel, device pixel d covers
// [d * length, (d + 1) * length) and screen pixel j covers [j * size, (j + 1) * size): whole
// numbers, so a whole-number scale gives single weights of kOne, exact blocks.
function weightsFor(size, length) {
  const taps = Math.ceil(length / size) + 1;
  const first = new Int32Array(size);
  const count = new Uint16Array(size);
  const weights = new Uint16Array(size * taps);
  for (let d = 0; d < size; ++d) {
    const from = d * length;
    const to = from + length;
    const j0 = Math.floor(from / size);
    let given = 0;
    let n = 0;
    for (let j = j0; j * size < to && j < length; ++j, ++n) {
      const overlap = Math.min(to, (j + 1) * size) - Math.max(from, j * size);
      const last = (j + 1) * size >= to || j + 1 === length;
      const weight = last ? kOne - given : Math.round((overlap * kOne) / length);
      weights[d * taps + n] = weight;
      given += weight;
    }
    first[d] = j0;
    count[d] = n;
  }
  return {first, count, weights, taps};
}

// For one row of device pixels: the colour of each screen column where all the screen rows
// under it have one colour, else 0 (no colour of the screen, whose alpha is never 0).
const columnColour = new Uint32Array(kWidth);

// The device pixels `x0` to `x1` and `y0` to `y1` (exclusive) of the picture, from the screen.
// A device pixel whose screen pixels all have one colour (most of any screen) takes it as it
// is, a whole pixel at a time; only those on an edge are weighed.
function scale(x0, y0, x1, y1) {
  const source = view.image.data;
  const sourcePixels = new Uint32Array(source.buffer);
  const out = view.picture.data;
  const outPixels = new Uint32Array(out.buffer);
  const across = view.across;
  const down = view.down;
  const width = view.place.width;
  const columnsFrom = across.first[x0];
  const columnsTo = across.first[x1 - 1] + across.count[x1 - 1];
  for (let y = y0; y < y1; ++y) {
    const rowFirst = down.first[y];
    const rows = down.count[y];
    const rowWeights = y * down.taps;
    for (let j = columnsFrom; j < columnsTo; ++j) {
      let colour = sourcePixels[rowFirst * kWidth + j];
      for (let i = 1; i < rows; ++i) {
        if (sourcePixels[(rowFirst + i) * kWidth + j] !== colour) {
          colour = 0;
          break;
        }
      }
      columnColour[j] = colour;
    }
    let o = (y * width + x0) * 4;
    for (let x = x0; x < x1; ++x, o += 4) {
      const columnFirst = across.first[x];
      const columns = across.count[x];
      const colour = columnColour[columnFirst];
      let one = colour !== 0;
      for (let k = 1; k < columns && one; ++k) one = columnColour[columnFirst + k] === colour;
      if (one) {
        outPixels[o >> 2] = colour;
        continue;
      }
      const columnWeights = x * across.taps;
      let r = 0;
      let g = 0;
      let b = 0;
      for (let i = 0; i < rows; ++i) {
        const wy = down.weights[rowWeights + i];
        let p = ((rowFirst + i) * kWidth + columnFirst) * 4;
        for (let k = 0; k < columns; ++k, p += 4) {
          const w = wy * across.weights[columnWeights + k];
          r += source[p] * w;
          g += source[p + 1] * w;
          b += source[p + 2] * w;
        }
      }
      out[o] = (r + 32768) >> 16;
      out[o + 1] = (g + 32768) >> 16;
      out[o + 2] = (b + 32768) >> 16;
      out[o + 3] = 255;
    }
  }
}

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

// The visible canvas is `width` x `height` device pixels from now on.
function resize(width, height) {
  if (width < 1 || height < 1) return;
  if (view.canvas.width === width && view.canvas.height === height && view.place.width > 0) return;
  view.canvas.width = width;
  view.canvas.height = height;
  const place = placePicture(width, height);
  if (place.width < 1 || place.height < 1) {
    // Too small for a picture (a canvas a pixel high while the page changes its size): nothing
    // is drawn until it has room again.
    view.place = {x: 0, y: 0, width: 0, height: 0};
    return;
  }
  if (place.width !== view.place.width || place.height !== view.place.height) {
    view.across = weightsFor(place.width, kWidth);
    view.down = weightsFor(place.height, kHeight);
    view.picture = view.context.createImageData(place.width, place.height);
  }
  view.place = place;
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

// The changes go on the canvas once the program gives the thread back (it sleeps, or waits
// for a key): one drawing for all it handed over meanwhile, with no animation frame of its own
// to ask for, which costs a frame's work each time.
function askForFrame() {
  if (view.frameAsked) return;
  view.frameAsked = true;
  queueMicrotask(present);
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
  const place = view.place;
  if (!c || place.width === 0) return;
  view.changed = null;
  if (view.whole) {
    view.context.fillStyle = '#000';
    view.context.fillRect(0, 0, view.canvas.width, view.canvas.height);
    view.whole = false;
  }
  // The device pixels that cover any of the changed screen pixels.
  const x0 = Math.floor((c.x0 * place.width) / kWidth);
  const x1 = Math.ceil((c.x1 * place.width) / kWidth);
  const y0 = Math.floor((c.y0 * place.height) / kHeight);
  const y1 = Math.ceil((c.y1 * place.height) / kHeight);
  scale(x0, y0, x1, y1);
  view.context.putImageData(view.picture, place.x, place.y, x0, y0, x1 - x0, y1 - y0);
}

// The program's screen as it stands, 640x480 (for the tests, and anything that records it).
export function screenCanvas() {
  if (!view.screen) {
    view.screen = document.createElement('canvas');
    view.screen.width = kWidth;
    view.screen.height = kHeight;
  }
  view.screen.getContext('2d').putImageData(view.image, 0, 0);
  return view.screen;
}

// The visible canvas, `canvas`, at its size from now on.
export function setUpPicture(canvas) {
  view.canvas = canvas;
  // Desynchronised: the browser shows the canvas as it is drawn instead of copying all of it
  // into a new frame each time a few cells change, which without a GPU cost the renderer more
  // than the rest of the page together. Browsers that lack it ignore it.
  view.context = view.canvas.getContext('2d', {alpha: false, desynchronized: true});
  view.image = new ImageData(kWidth, kHeight);
  watchStage();
}
