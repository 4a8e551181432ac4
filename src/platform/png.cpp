// Screenshots through libpng.
#include "platform/png.hpp"

#include <png.h>

#include <vector>

#include "platform/palette.hpp"
#include "platform/printable.hpp"
#include "platform/whole_file.hpp"

namespace platform {
namespace {

// libpng's output: into the file, ending the encoding at the first failed write.
void write_bytes(png_structp png, png_bytep bytes, png_size_t size) {
  auto* file = static_cast<OutputFile*>(png_get_io_ptr(png));
  // A short count means the buffer could not be emptied to the file. The text given to png_error
  // is dropped by end_on_error, as the message for the user comes from the OutputFile.
  if (file->sputn(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size)) !=
      static_cast<std::streamsize>(size)) {
    png_error(png, "write failed");
  }
}

// Does nothing, since commit() flushes the buffer. It must still be passed: given a null flush
// function, libpng would use its own, which treats the io pointer as a stdio FILE.
void flush_bytes(png_structp) {}

// Quiet: the file keeps the reason of a failed write, and nothing else can fail here.
void ignore_warning(png_structp, png_const_charp) {}
// libpng requires that an error handler never returns; this one jumps back to the setjmp in
// encode().
[[noreturn]] void end_on_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

bool encode(OutputFile& file, int width, int height,
            const std::function<std::uint8_t(int, int)>& colour_at) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, end_on_error, ignore_warning);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // Built before setjmp, so that a jump back from libpng skips no destructor and the row is freed
  // on both ways out.
  std::vector<png_byte> row(static_cast<std::size_t>(width) * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &file, write_bytes, flush_bytes);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // The mask keeps the index within the 16 colours: 0x1F reads entry 15.
      const Rgb colour = kPalette[colour_at(x, y) & 0x0F];
      row[static_cast<std::size_t>(x) * 3] = colour.r;
      row[static_cast<std::size_t>(x) * 3 + 1] = colour.g;
      row[static_cast<std::size_t>(x) * 3 + 2] = colour.b;
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

std::string write_png(const std::string& path, const Pixels& pixels,
                      const std::vector<InputFile>& inputs, const std::string& shown) {
  return write_png(
      path, kScreenWidth, kScreenHeight,
      [&pixels](int x, int y) {
        // Row by row from the top left: x = 5, y = 2 is element 2 * 640 + 5 = 1285.
        return pixels[static_cast<std::size_t>(y) * kScreenWidth + static_cast<std::size_t>(x)];
      },
      inputs, shown);
}

std::string write_png(const std::string& path, int width, int height,
                      const std::function<std::uint8_t(int x, int y)>& colour_at,
                      const std::vector<InputFile>& inputs, const std::string& shown) {
  OutputFile file;
  if (!shown.empty()) file.show_as(shown);
  if (std::string problem = file.open(path, Targets::any, inputs); !problem.empty()) {
    return problem;
  }
  // A failed write goes on to commit(), which returns the stored reason and removes the temporary
  // file. Only a failure that the file knows nothing of needs its own message here.
  if (!encode(file, width, height, colour_at) && !file.failed()) {
    file.discard();
    return "cannot write " + (shown.empty() ? printable(path) : shown) +
           ": the picture could not be encoded";
  }
  // The last bytes may still be in the buffer, so a write can fail even now, after a complete
  // encoding.
  return file.commit(OnFailure::discard);
}

}  // namespace platform
