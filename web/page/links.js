// A link to a game: the page's address with a recording in its fragment, compressed
// (deflate-raw) and in base64url, and the recording that such a link holds.
//
// "Copy link" is offered when the link stays under kLongestLink characters (a game of about a
// minute). The fragment never goes to the server.

const kLongestLink = 16 * 1024;
const kLinkPrefix = '#rec=';
const kLinkName = 'kiemura-link.rec';

// `bytes` through a compression `stream`: {size, bytes}, the bytes empty where the size
// passes `limit`.
async function squeeze(bytes, stream, limit) {
  const chunks = [];
  let size = 0;
  const reader = new Blob([bytes]).stream().pipeThrough(stream).getReader();
  for (;;) {
    const {done, value} = await reader.read();
    if (done) break;
    size += value.length;
    if (size > limit) {
      reader.cancel();
      return {size, bytes: new Uint8Array(0)};
    }
    chunks.push(value);
  }
  const out = new Uint8Array(size);
  let at = 0;
  for (const chunk of chunks) {
    out.set(chunk, at);
    at += chunk.length;
  }
  return {size, bytes: out};
}

function base64url(bytes) {
  let text = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    text += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(text).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The bytes of base64url `text` (its padding may be left out); throws where it is not
// base64url.
function fromBase64url(text) {
  if (!/^[A-Za-z0-9_-]*={0,2}$/.test(text)) throw new Error('not base64url');
  const plain = atob(text.replace(/-/g, '+').replace(/_/g, '/'));
  return Uint8Array.from(plain, (c) => c.charCodeAt(0));
}

// The link to the recording `bytes`, or null where it would be too long or the browser cannot
// compress.
export async function linkTo(bytes) {
  if (typeof CompressionStream === 'undefined') return null;
  try {
    const packed = await squeeze(bytes, new CompressionStream('deflate-raw'), kLongestLink);
    if (packed.size > kLongestLink) return null;
    const link = location.origin + location.pathname + kLinkPrefix + base64url(packed.bytes);
    return link.length < kLongestLink ? link : null;
  } catch {
    // No link: the recording can still be saved.
    return null;
  }
}

// The recording that the page's address links to, as a file to watch ({name, bytes, size}),
// unpacked to at most `limit` bytes; null where the address holds no link or the browser
// cannot unpack one. A fragment that is not base64url, or not deflate, makes a recording with
// `refusal` set: the link is damaged (cut short, or changed on its way), which is to be said
// as such, not as a file that is no recording. The link leaves the address bar.
export async function linkedRecording(limit) {
  if (!location.hash.startsWith(kLinkPrefix) || typeof DecompressionStream === 'undefined') {
    return null;
  }
  let recording;
  try {
    // What a link unpacks to is outside input: no more than a recording can be.
    const unpacked = await squeeze(fromBase64url(location.hash.slice(kLinkPrefix.length)),
                                   new DecompressionStream('deflate-raw'), limit);
    recording = {name: kLinkName, bytes: unpacked.bytes, size: unpacked.size};
  } catch {
    recording = {name: kLinkName, bytes: new Uint8Array(0), size: 0,
                 refusal: kLinkName + ': the link is damaged'};
  }
  history.replaceState(null, '', location.pathname + location.search);
  return recording;
}

// Puts `link` on the clipboard, then calls `copied`; where the browser will not, shows it to
// be copied by hand.
export function copyLink(link, copied) {
  if (navigator.clipboard && navigator.clipboard.writeText) {
    navigator.clipboard.writeText(link).then(
        copied, () => window.prompt('The link to this game:', link));
  } else {
    window.prompt('The link to this game:', link);
  }
}
