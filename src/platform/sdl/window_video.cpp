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

// The scale the screen's texture holds the screen at for a picture at `place`.
int texture_scale_for(const Placement& place, bool software_renderer,
                      const SDL_RendererInfo& info) {
  // The software renderer scales a copy pixel by pixel, and does so for every picture: at a
  // whole-number fit the texture holds the screen at that scale already, and the copy to the
  // output is a plain one. (A GPU scales for nothing; there the texture stays 640x480.)
  int texture_scale = 1;
  if (software_renderer && place.width % kScreenWidth == 0 &&
      place.width / kScreenWidth * kScreenHeight == place.height) {
    texture_scale = std::max(1, place.width / kScreenWidth);
    if (info.max_texture_width > 0) {
      texture_scale = std::min({texture_scale, info.max_texture_width / kScreenWidth,
                                info.max_texture_height / kScreenHeight});
    }
  }
  return texture_scale;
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
  texture_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_STREAMING,
                               kScreenWidth * texture_scale_, kScreenHeight * texture_scale_);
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
  const int scale = texture_scale_;
  const auto row_bytes = static_cast<std::size_t>(kScreenWidth) * scale * sizeof(Uint32);
  for (int y = 0; y < kScreenHeight; ++y) {
    // A frame of play changes a few rows; the others are in the texture already.
    const auto offset = static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    if (!texture_is_new_ &&
        std::memcmp(frame_.data() + offset, uploaded_.data() + offset, kScreenWidth) == 0) {
      continue;
    }
    std::memcpy(uploaded_.data() + offset, frame_.data() + offset, kScreenWidth);
    if (changed_last_row_ < changed_first_row_) changed_first_row_ = y;
    changed_last_row_ = y;
    auto* first = static_cast<Uint8*>(texels) + static_cast<std::ptrdiff_t>(y) * scale * pitch;
    auto* row = reinterpret_cast<Uint32*>(first);
    const std::uint8_t* colours = frame_.data() + static_cast<std::ptrdiff_t>(y) * kScreenWidth;
    for (int x = 0; x < kScreenWidth; ++x) {
      const Uint32 colour = kArgbPalette[colours[x] & 0x0F];
      for (int i = 0; i < scale; ++i) row[static_cast<std::ptrdiff_t>(x) * scale + i] = colour;
    }
    for (int copy = 1; copy < scale; ++copy) {
      std::memcpy(first + static_cast<std::ptrdiff_t>(copy) * pitch, first, row_bytes);
    }
  }
  texture_is_new_ = false;
  SDL_UnlockTexture(texture_);
}

void Window::draw() {
  int width = 0, height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = place_picture(width, height, scaling_);
  SDL_RendererInfo info{};
  SDL_GetRendererInfo(renderer_, &info);
  const int prescale = prescale_within(place, scaling_, info);
  use_texture_scale(texture_scale_for(place, software_renderer_, info));
  SDL_Texture* source = picture_source(prescale);
  const bool same_place =
      place == last_place_ && width == last_output_width_ && height == last_output_height_;
  if (software_renderer_ && !whole_picture_ && same_place && source == texture_ &&
      place.height % kScreenHeight == 0) {
    copy_changed_rows(source, place);
  } else {
    copy_whole_picture(source, place, width, height);
  }
  changed_first_row_ = 0;
  changed_last_row_ = -1;
}

void Window::use_texture_scale(int texture_scale) {
  if (texture_scale == texture_scale_) return;
  texture_scale_ = texture_scale;
  if (!create_texture()) {
    texture_scale_ = 1;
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

void Window::copy_changed_rows(SDL_Texture* source, const Placement& place) {
  // Only the changed rows: copying the whole picture again is most of what a frame of play
  // costs the software renderer.
  if (changed_last_row_ < changed_first_row_) return;
  const int rows = changed_last_row_ - changed_first_row_ + 1;
  const int out_scale = place.height / kScreenHeight;
  const SDL_Rect from{0, changed_first_row_ * texture_scale_, kScreenWidth * texture_scale_,
                      rows * texture_scale_};
  const SDL_Rect to{place.x, place.y + changed_first_row_ * out_scale, place.width,
                    rows * out_scale};
  SDL_RenderCopy(renderer_, source, &from, &to);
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
