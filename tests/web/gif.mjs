// Reads the program's animated GIFs (kiemura --replay FILE --gif OUT): a global palette,
// frames of a rectangle each with a transparent index, drawn one over the other, not
// interlaced. Gives the last picture, as a viewer shows it once the animation has run.

// The LZW data of one frame: the palette indices of its width x height pixels.
function decodeLzw(data, minimumCodeSize, pixelCount) {
  const clear = 1 << minimumCodeSize;
  const endCode = clear + 1;
  const out = new Uint8Array(pixelCount);
  let written = 0;
  let size = minimumCodeSize + 1;
  let table = [];
  const reset = () => {
    table = [];
    for (let i = 0; i < clear; ++i) table.push([i]);
    table.push(null, null);
    size = minimumCodeSize + 1;
  };
  reset();
  let previous = null;
  let bits = 0;
  let value = 0;
  for (let i = 0; i < data.length && written < pixelCount; ++i) {
    value |= data[i] << bits;
    bits += 8;
    while (bits >= size) {
      const code = value & ((1 << size) - 1);
      value >>>= size;
      bits -= size;
      if (code === clear) {
        reset();
        previous = null;
        continue;
      }
      if (code === endCode) return out;
      let entry;
      if (code < table.length && table[code]) {
        entry = table[code];
        if (previous) table.push([...previous, entry[0]]);
      } else {
        entry = [...previous, previous[0]];
        table.push(entry);
      }
      for (const index of entry) if (written < pixelCount) out[written++] = index;
      previous = entry;
      if (table.length === 1 << size && size < 12) ++size;
    }
  }
  return out;
}

// {width, height, frames, last}: `last` holds the palette index of each pixel of the screen
// after the last frame, `palette` the colours as 0xRRGGBB.
export function readGif(bytes) {
  if (bytes.toString('latin1', 0, 6) !== 'GIF89a') throw new Error('not a GIF89a file');
  const width = bytes.readUInt16LE(6);
  const height = bytes.readUInt16LE(8);
  const flags = bytes[10];
  if (!(flags & 0x80)) throw new Error('no global palette');
  const paletteSize = 2 << (flags & 7);
  const palette = [];
  let at = 13;
  for (let i = 0; i < paletteSize; ++i, at += 3) {
    palette.push((bytes[at] << 16) | (bytes[at + 1] << 8) | bytes[at + 2]);
  }
  const screen = new Uint8Array(width * height);
  let transparent = -1;
  let frames = 0;
  const subBlocks = () => {
    const parts = [];
    while (bytes[at] !== 0) {
      parts.push(bytes.subarray(at + 1, at + 1 + bytes[at]));
      at += 1 + bytes[at];
    }
    ++at;
    return Buffer.concat(parts);
  };
  for (;;) {
    const block = bytes[at++];
    if (block === 0x3b) break;
    if (block === 0x21) {
      const label = bytes[at++];
      const body = subBlocks();
      if (label === 0xf9) transparent = body[0] & 1 ? body[3] : -1;
    } else if (block === 0x2c) {
      const left = bytes.readUInt16LE(at);
      const top = bytes.readUInt16LE(at + 2);
      const w = bytes.readUInt16LE(at + 4);
      const h = bytes.readUInt16LE(at + 6);
      if (bytes[at + 8] & 0xc0) throw new Error('a local palette or interlacing');
      at += 9;
      const minimumCodeSize = bytes[at++];
      const indices = decodeLzw(subBlocks(), minimumCodeSize, w * h);
      for (let y = 0; y < h; ++y) {
        for (let x = 0; x < w; ++x) {
          const index = indices[y * w + x];
          if (index !== transparent) screen[(top + y) * width + left + x] = index;
        }
      }
      ++frames;
    } else {
      throw new Error(`an unknown block ${block} at ${at - 1}`);
    }
  }
  return {width, height, frames, palette, last: screen};
}
