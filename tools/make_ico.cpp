// Build tool: puts PNG pictures of an icon into one Windows .ico file, each picture as it is
// (Windows reads PNG entries in an .ico since Vista).
// usage: make_ico OUT.ico SIZE:PICTURE.png...
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

namespace {

void put_u16(std::string& out, unsigned value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>((value >> 8) & 0xFF);
}

void put_u32(std::string& out, std::uint32_t value) {
  put_u16(out, value & 0xFFFF);
  put_u16(out, value >> 16);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: make_ico OUT.ico SIZE:PICTURE.png...\n";
    return 2;
  }
  struct Picture {
    unsigned size;
    std::string png;
  };
  std::vector<Picture> pictures;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    const auto colon = argument.find(':');
    const unsigned size = colon == std::string::npos ? 0 : std::stoul(argument.substr(0, colon));
    if (size < 1 || size > 256) {
      std::cerr << "make_ico: want SIZE:PICTURE.png with a size from 1 to 256, not " << argument
                << "\n";
      return 2;
    }
    std::ifstream in(argument.substr(colon + 1), std::ios::binary);
    std::string png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in || png.size() < 8 || png.compare(1, 3, "PNG") != 0) {
      std::cerr << "make_ico: cannot read the PNG picture " << argument.substr(colon + 1) << "\n";
      return 1;
    }
    pictures.push_back({size, std::move(png)});
  }
  // The directory: reserved 0, type 1 (icon), the count; then one 16-byte entry a picture.
  std::string ico;
  put_u16(ico, 0);
  put_u16(ico, 1);
  put_u16(ico, static_cast<unsigned>(pictures.size()));
  std::uint32_t offset = 6 + 16 * static_cast<std::uint32_t>(pictures.size());
  for (const Picture& picture : pictures) {
    ico += static_cast<char>(picture.size == 256 ? 0 : picture.size);  // 0 means 256
    ico += static_cast<char>(picture.size == 256 ? 0 : picture.size);
    ico += '\0';  // no palette
    ico += '\0';
    put_u16(ico, 1);   // colour planes
    put_u16(ico, 32);  // bits a pixel
    put_u32(ico, static_cast<std::uint32_t>(picture.png.size()));
    put_u32(ico, offset);
    offset += static_cast<std::uint32_t>(picture.png.size());
  }
  for (const Picture& picture : pictures) ico += picture.png;
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out << ico;
  out.close();
  if (!out) {
    std::cerr << "make_ico: cannot write " << argv[1] << "\n";
    return 1;
  }
  return 0;
}
