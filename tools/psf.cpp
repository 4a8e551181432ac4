// PSF1/PSF2 decoding with gzip support through zlib.
#include "tools/psf.hpp"

#include <zlib.h>

#include <fstream>
#include <iterator>

namespace psf {
namespace {

// 16 MiB, or 16,777,216 bytes. The check runs after a chunk is appended, so the output can pass
// this by up to one chunk before decoding stops.
constexpr std::size_t kMaxInflated = 16u << 20;  // no console font comes near this

// The message must not be empty: ReadResult::ok() tells failure from success only by whether
// `error` has text.
ReadResult failure(std::string message) {
  ReadResult result;
  result.error = std::move(message);
  return result;
}

// Appends the decoded data to `out` one chunk at a time. On failure `out` may already hold a
// partial result, so the caller must not use it.
bool inflate_gzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out,
                  std::string& error) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib expect a gzip header and trailer instead of its own
  // wrapper.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot start gzip decoding";
    return false;
  }
  stream.next_in = const_cast<Bytef*>(in.data());
  stream.avail_in = static_cast<uInt>(in.size());
  std::uint8_t chunk[16384];
  int status = Z_OK;
  while (status == Z_OK) {
    stream.next_out = chunk;
    stream.avail_out = sizeof chunk;
    status = inflate(&stream, Z_NO_FLUSH);
    // Leaves with the failing status still set, so the check after the loop reports it once
    // inflateEnd has freed the stream.
    if (status != Z_OK && status != Z_STREAM_END) break;
    // avail_out is the room left over: with 12288 left of 16384, the call produced 4096 bytes.
    out.insert(out.end(), chunk, chunk + (sizeof chunk - stream.avail_out));
    if (out.size() > kMaxInflated) {
      inflateEnd(&stream);
      error = "gzip data inflates to more than a font can hold";
      return false;
    }
    // Spare room in the chunk means zlib has nothing more to give from the input it had. A full
    // chunk may hide pending output, so that case goes round again.
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
      status = Z_BUF_ERROR;  // input ended before the stream did
      break;
    }
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    error = "truncated or corrupt gzip data";
    return false;
  }
  return true;
}

// Needs at + 3 to be inside `bytes`. Each byte is widened before shifting, since a top byte of
// 0x80 or more shifted by 24 would not fit a signed int.
std::uint32_t le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

// Expects the sizes in `font` to be filled in already, and copies the glyph data that begins at
// `start`. For 256 glyphs of 16 one-byte rows that is 4096 bytes; whatever follows them is
// ignored.
ReadResult take_glyphs(std::span<const std::uint8_t> bytes, std::size_t start, PsfFont font) {
  const std::size_t size =
      static_cast<std::size_t>(font.glyph_count) * font.height * font.row_bytes;
  // The first test keeps the unsigned subtraction in the second from wrapping when `start`, which
  // PSF2 takes from the file, lies past the end.
  if (bytes.size() < start || bytes.size() - start < size) {
    return failure("truncated font: " + std::to_string(font.glyph_count) + " glyphs need " +
                   std::to_string(size) + " bytes, " +
                   std::to_string(bytes.size() > start ? bytes.size() - start : 0) + " present");
  }
  font.glyphs.assign(bytes.begin() + static_cast<std::ptrdiff_t>(start),
                     bytes.begin() + static_cast<std::ptrdiff_t>(start + size));
  ReadResult result;
  result.font = std::move(font);
  return result;
}

ReadResult read_psf1(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return failure("short PSF1 header");
  PsfFont font;
  // The lowest mode bit selects 512 glyphs instead of 256.
  font.glyph_count = (bytes[2] & 0x01) ? 512 : 256;
  font.width = 8;
  font.height = bytes[3];
  font.row_bytes = 1;
  if (font.height == 0) return failure("PSF1 font with glyphs of 0 rows");
  return take_glyphs(bytes, 4, std::move(font));
}

ReadResult read_psf2(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 32) return failure("short PSF2 header");
  const std::uint32_t header_size = le32(bytes, 8);
  const std::uint32_t count = le32(bytes, 16);
  const std::uint32_t glyph_bytes = le32(bytes, 20);
  const std::uint32_t height = le32(bytes, 24);
  const std::uint32_t width = le32(bytes, 28);
  if (header_size < 32) return failure("PSF2 header size below 32");
  if (count == 0 || count > 65536) return failure("PSF2 glyph count out of range");
  // With these limits the glyph data is at most 65536 * 64 * 8 bytes, 32 MiB, so the conversions
  // to int below keep their values.
  if (width == 0 || width > 64 || height == 0 || height > 64) {
    return failure("PSF2 glyph size out of range");
  }
  // Rows are padded to whole bytes: 8 pixels take 1 byte, 9 take 2.
  const std::uint32_t row_bytes = (width + 7) / 8;
  if (glyph_bytes != row_bytes * height) {
    return failure("PSF2 bytes per glyph do not match its width and height");
  }
  PsfFont font;
  font.glyph_count = static_cast<int>(count);
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.row_bytes = static_cast<int>(row_bytes);
  // Glyphs start at the header's stated size, which may be more than the 32 bytes read here.
  return take_glyphs(bytes, header_size, std::move(font));
}

}  // namespace

ReadResult read(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint8_t> inflated;
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    std::string error;
    if (!inflate_gzip(bytes, inflated, error)) return failure(error);
    // From here `bytes` views `inflated`, which is declared outside this block so that it lives
    // until the decoder has copied the glyphs out.
    bytes = inflated;
  }
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return read_psf1(bytes);
  if (bytes.size() >= 4 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
      bytes[3] == 0x86) {
    return read_psf2(bytes);
  }
  if (bytes.size() < 4) return failure("short file: not a PSF font");
  return failure("not a PSF font (wrong magic bytes)");
}

ReadResult read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return failure("cannot open " + path);
  // The extra parentheses keep this from being parsed as a function declaration.
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                        std::istreambuf_iterator<char>());
  if (in.bad()) return failure("cannot read " + path);
  return read(bytes);
}

ScreenFontResult to_screen_font(const PsfFont& font) {
  ScreenFontResult result;
  if (font.width != 8) {
    result.error = "font is " + std::to_string(font.width) + " pixels wide, not 8";
  } else if (font.glyph_count < 256) {
    result.error = "font has " + std::to_string(font.glyph_count) + " glyphs, not 256";
  } else if (font.height < 8) {
    result.error = "font glyphs have " + std::to_string(font.height) + " rows, fewer than 8";
  }
  // Past this point all 256 glyphs and 8 rows exist, so the loops stay inside the glyph data.
  if (!result.ok()) return result;
  for (int index = 0; index < 256; ++index) {
    for (int row = 0; row < 8; ++row) {
      // A font 8 pixels wide has one byte per row, so the byte row_of points to is the whole row.
      result.font[static_cast<std::size_t>(index)][static_cast<std::size_t>(row)] =
          *font.row_of(index, row);
    }
  }
  return result;
}

}  // namespace psf
