// Finding the game's picture on a screenshot of the page, for the tests and the budget: where
// the title screen's box lies, at what scale, and how each of its 1-pixel lines came out.

const kWidth = 640;
const kHeight = 480;

// The title screen's box: its 1-pixel lines, in screen pixels.
const kBox = {left: 7, right: 300, top: 15, bottom: 457};

// Red along one row (or column) of a screenshot, as shares of the box's red: 1 is a pixel
// fully covered by the line.
function redProfile(png, fixed, from, to, along) {
  const out = [];
  for (let i = from; i < to; ++i) {
    const x = along === 'x' ? i : fixed;
    const y = along === 'x' ? fixed : i;
    const p = (y * png.width + x) * 3;
    // The box is 0xaa0000 on black; the smoothing mixes the two.
    out.push(png.rgb[p + 1] === 0 && png.rgb[p + 2] === 0 ? png.rgb[p] / 0xaa : 0);
  }
  return out;
}

// Where a line crosses the profile (its weighted middle) and how much of it there is.
function lineIn(profile, offset) {
  let total = 0;
  let moment = 0;
  let wide = 0;
  profile.forEach((value, i) => {
    total += value;
    moment += value * (i + offset);
    if (value > 0.05) ++wide;
  });
  return {middle: total > 0 ? moment / total : NaN, total, wide};
}

// The title screen's picture on a screenshot of the page (device pixels, `ratio` a CSS pixel),
// found from the box's lines near where the canvas's box (`canvasBox`, CSS pixels) would
// centre it: its rectangle and scale, and each line's middle, weight (`total`, in device
// pixels' worth) and width (`wide`, the device pixels it touches).
export function pictureOf(png, ratio, canvasBox) {
  // A first guess at the scale from the canvas's own box, then the lines where they are.
  const guess = Math.min(canvasBox.width * ratio / kWidth, canvasBox.height * ratio / kHeight);
  const x0 = canvasBox.x * ratio + (canvasBox.width * ratio - kWidth * guess) / 2;
  const y0 = canvasBox.y * ratio + (canvasBox.height * ratio - kHeight * guess) / 2;
  const findLine = (along, fixed, near) => {
    const from = Math.max(0, Math.floor(near - 3 * guess));
    const to = Math.min(along === 'x' ? png.width : png.height, Math.ceil(near + 3 * guess));
    return lineIn(redProfile(png, fixed, from, to, along), from);
  };
  const midRow = Math.round(y0 + 240 * guess);
  const midCol = Math.round(x0 + 150 * guess);
  const lines = {
    left: findLine('x', midRow, x0 + (kBox.left + 0.5) * guess),
    right: findLine('x', midRow, x0 + (kBox.right + 0.5) * guess),
    top: findLine('y', midCol, y0 + (kBox.top + 0.5) * guess),
    bottom: findLine('y', midCol, y0 + (kBox.bottom + 0.5) * guess),
  };
  const sx = (lines.right.middle - lines.left.middle) / (kBox.right - kBox.left);
  const sy = (lines.bottom.middle - lines.top.middle) / (kBox.bottom - kBox.top);
  return {
    x: lines.left.middle - (kBox.left + 0.5) * sx,
    y: lines.top.middle - (kBox.top + 0.5) * sy,
    width: kWidth * sx,
    height: kHeight * sy,
    scale: sx,
    lines,
  };
}

