// The window's picture: the renderer and its textures, the screen copied into them, drawn sharp
// at its fit in the output and presented no more often than the display refreshes; and the
// picture saved as a screenshot.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>

#include "platform/palette.hpp"
#include "platform/printable.hpp"
#include "platform/sdl/screenshot_file.hpp"
#include "platform/sdl/window.hpp"

namespace platform::sdl {
namespace {

constexpr std::array<Uint32, 16> argb_palette() {
  std::array<Uint32, 16> colours{};
  for (std::size_t i = 0; i < colours.size(); ++i) {
    colours[i] = 0xFF000000u | Uint32{kPalette[i].r} << 16 | Uint32{kPalette[i].g} << 8 |
                 Uint32{kPalette[i].b};
  }
  return colours;
}
constexpr std::array<Uint32, 16> kArgbPalette = argb_palette();

// The whole-number scale that the picture at `place` is first drawn at, within what the
// renderer's textures can hold; 0: none, the picture is drawn straight from the screen.
int prescale_within(const Placement& place, Scaling scaling, const SDL_RendererInfo& info) {
  int prescale = prescale_for(place);
  if (scaling == Scaling::integer) prescale = 0;
  if (prescale > 1 && info.max_texture_width > 0) {
    prescale = std::max(1, std::min({prescale, info.max_texture_width / kScreenWidth,
                                     info.max_texture_height / kScreenHeight}));
  }
  return prescale;
}

}  // namespace

bool Window::create_renderer(std::string& problem) {
  // Presenting in step with the display's refresh is what keeps the picture from tearing.
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr || !create_texture()) {
    problem = SDL_GetError();
    return false;
  }
  SDL_RendererInfo renderer_info{};
  software_renderer_ = SDL_GetRendererInfo(renderer_, &renderer_info) == 0 &&
                       (renderer_info.flags & SDL_RENDERER_SOFTWARE) != 0;
  return true;
}

void Window::set_present_interval(int display) {
  SDL_DisplayMode mode{};
  const int refresh_hz =
      SDL_GetCurrentDisplayMode(std::max(display, 0), &mode) == 0 && mode.refresh_rate > 0
          ? mode.refresh_rate
          : 60;
  // A little under one refresh: with vsync the present waits for the display anyway, and
  // without it the window still shows no more pictures than the display can.
  min_present_interval_ = std::chrono::microseconds(800'000 / refresh_hz);
}

bool Window::create_texture() {
  if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
  prescaled_ = nullptr;
  prescale_ = 0;
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  // The same words either way; in the window's own format (as X's 24-bit visual has it) the
  // software renderer copies the picture without converting each pixel.
  const Uint32 format = SDL_GetWindowPixelFormat(window_) == SDL_PIXELFORMAT_RGB888
                            ? SDL_PIXELFORMAT_RGB888
                            : SDL_PIXELFORMAT_ARGB8888;
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING, scaler_.width(),
                               scaler_.height());
  if (texture_ == nullptr) return false;
  texture_is_new_ = true;
  whole_picture_ = true;
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  // The picture is opaque: blending it (the default for a texture with alpha) only costs time,
  // most of all in the software renderer.
  SDL_SetTextureBlendMode(texture_, SDL_BLENDMODE_NONE);
  // The texture holds the last copied frame again only after the next upload.
  seen_generation_ = ~std::uint64_t{0};
  maybe_changed_ = true;
  return true;
}

void Window::take_screenshot() {
  take_frame();
  const SavedScreenshot saved = save_screenshot(frame_, pictures_directory(), std::time(nullptr));
  // Said on standard error, and for a few seconds in the title bar, where a player who started
  // the game from the desktop's menu sees it.
  if (saved.path.empty()) {
    note("kiemura: no screenshot: " + saved.problem);
    show_title_message("no screenshot: " + printable(saved.problem));
    return;
  }
  note("kiemura: screenshot saved as " + printable(saved.path));
  const std::size_t slash = saved.path.rfind('/');
  show_title_message("saved " + saved.path.substr(slash + 1));
}

void Window::show_if_changed() {
  take_frame();
  if (!redraw_) return;
  redraw_ = false;
  const auto start = std::chrono::steady_clock::now();
  draw();
  SDL_RenderPresent(renderer_);
  ++presents_;
  next_present_ = start + min_present_interval_;
}

void Window::take_frame() {
  if (maybe_changed_) {
    maybe_changed_ = false;
    if (machine_.copy_screen(frame_, seen_generation_)) {
      upload_frame();
      shown_generation_ = seen_generation_;
      prescaled_stale_ = true;
      redraw_ = true;
    }
  }
}

void Window::upload_frame() {
  void* texels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_, nullptr, &texels, &pitch) != 0) return;
  // A frame of play changes a few rows; the others are in the texture already. Each run of
  // changed screen rows is scaled into the output rows that show it.
  for (int y = 0;;) {
    const RowBand rows = scaler_.output_rows(take_changed_rows(y));
    if (y >= kScreenHeight && rows.empty()) break;
    if (rows.empty()) continue;
    scaler_.scale_rows(
        frame_, kArgbPalette, rows,
        static_cast<Uint8*>(texels) + static_cast<std::ptrdiff_t>(rows.first) * pitch, pitch);
    scaled_rows_ += static_cast<std::uint64_t>(rows.last - rows.first + 1);
    if (changed_rows_.empty()) changed_rows_.first = rows.first;
    changed_rows_.last = rows.last;
  }
  texture_is_new_ = false;
  SDL_UnlockTexture(texture_);
}

RowBand Window::take_changed_rows(int& y) {
  const auto changed = [this](int row) {
    const auto offset = static_cast<std::ptrdiff_t>(row) * kScreenWidth;
    return texture_is_new_ ||
           std::memcmp(frame_.data() + offset, uploaded_.data() + offset, kScreenWidth) != 0;
  };
  while (y < kScreenHeight && !changed(y)) ++y;
  RowBand rows;
  rows.first = y;
  while (y < kScreenHeight && changed(y)) ++y;
  rows.last = y - 1;
  const auto offset = static_cast<std::ptrdiff_t>(rows.first) * kScreenWidth;
  if (!rows.empty()) {
    std::memcpy(uploaded_.data() + offset, frame_.data() + offset,
                static_cast<std::size_t>(rows.last - rows.first + 1) * kScreenWidth);
  }
  return rows;
}

void Window::draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = place_picture(width, height, scaling_);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  fit_texture_to(place);
  const bool texture_fits = scaler_.width() == place.width && scaler_.height() == place.height;
  SDL_Texture* source =
      texture_fits ? texture_ : picture_source(prescale_within(place, scaling_, info));
  const bool same_place =
      place == last_place_ && width == last_output_width_ && height == last_output_height_;
  if (software_renderer_ && !whole_picture_ && same_place && texture_fits) {
    copy_changed_rows(place);
  } else {
    copy_whole_picture(source, place, width, height);
  }
  changed_rows_ = RowBand{};
}

void Window::fit_texture_to(const Placement& place) {
  // The software renderer scales a copy pixel by pixel, and would do so for every picture: its
  // texture holds the picture at its size in the output instead, scaled on the CPU only where
  // the screen changed, and the copy to the output is a plain one of the changed rows. (A GPU
  // scales for nothing; there the texture stays 640x480.)
  if (!software_renderer_ || place.width <= 0 || place.height <= 0) return;
  const int prescale = scaling_ == Scaling::integer ? 0 : prescale_for(place);
  if (place.width == scaler_.width() && place.height == scaler_.height() &&
      prescale == scaler_prescale_) {
    return;
  }
  scaler_ = PictureScaler(place.width, place.height, prescale);
  scaler_prescale_ = prescale;
  if (!create_texture()) {
    // Too large for a texture: the screen as it is, scaled by the renderer.
    scaler_ = PictureScaler();
    scaler_prescale_ = 0;
    create_texture();
  }
  upload_frame();
}

SDL_Texture* Window::picture_source(int prescale) {
  if (prescale > 0 && prescale != prescale_) {
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                   kScreenWidth * prescale, kScreenHeight * prescale);
    prescale_ = prescaled_ != nullptr ? prescale : 0;
    if (prescaled_ != nullptr) {
      SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
      // Opaque like the picture itself: blending would only cost time.
      SDL_SetTextureBlendMode(prescaled_, SDL_BLENDMODE_NONE);
    }
    prescaled_stale_ = true;
  }
  if (prescale <= 0 || prescaled_ == nullptr) return texture_;
  // Sharp pixels at the whole-number scale above the picture's, then linear filtering down to
  // the picture's size.
  if (prescaled_stale_ && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    prescaled_stale_ = false;
  }
  return prescaled_stale_ ? texture_ : prescaled_;
}

void Window::copy_changed_rows(const Placement& place) {
  // Only the changed rows, one to one: copying the whole picture again is most of what a frame
  // of play costs the software renderer.
  if (changed_rows_.empty()) return;
  const int rows = changed_rows_.last - changed_rows_.first + 1;
  const SDL_Rect from{0, changed_rows_.first, place.width, rows};
  const SDL_Rect to{place.x, place.y + changed_rows_.first, place.width, rows};
  SDL_RenderCopy(renderer_, texture_, &from, &to);
}

void Window::copy_whole_picture(SDL_Texture* source, const Placement& place, int width,
                                int height) {
  const SDL_Rect target{place.x, place.y, place.width, place.height};
  // Black around the picture; a picture that fills the output covers all there is to clear.
  if (target.x > 0 || target.y > 0 || target.w < width || target.h < height) {
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
  }
  SDL_RenderCopy(renderer_, source, nullptr, &target);
  whole_picture_ = false;
  last_place_ = place;
  last_output_width_ = width;
  last_output_height_ = height;
}

std::vector<std::uint32_t> Window::read_back(int& width, int& height) {
  show_if_changed();
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
  draw();
  if (SDL_RenderReadPixels(renderer_, nullptr, SDL_PIXELFORMAT_ARGB8888, pixels.data(),
                           width * 4) != 0) {
    pixels.clear();
  }
  SDL_RenderPresent(renderer_);
  for (auto& pixel : pixels) pixel &= 0xFFFFFF;
  return pixels;
}

}  // namespace platform::sdl
