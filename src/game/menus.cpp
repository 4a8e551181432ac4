// The title screen, the help screen and their three-key menu loops.
#include <array>
#include <string_view>

#include "console/display.hpp"
#include "console/input.hpp"
#include "game/game.hpp"

namespace game {
namespace {

using console::Box;
using console::EndOfLine;

struct HelpLine {
  std::int16_t row;
  std::string_view text;
};

// Code page 437: \x84 is a-umlaut, \x94 o-umlaut, \x8E A-umlaut.
constexpr std::array<HelpLine, 24> kHelpLines{{
    {12, "Peli on tehty Kolon pelisivujen"},
    {13, "pelinteko kilpailua varten.01.03.03"},
    {14, "Peliss\x84 voi olla jotain bugeja mutta"},
    {15, "100% freeware."},
    {16, "Peli on Tuohitekin tuotantoa."},
    {18, "Liikkuminen k\x84y nuolin\x84pp\x84imill\x84."},
    {19, "Peli loppuu jos t\x94rm\x84\x84t sein\x84\x84n tai"},
    {20, "osut itseesi."},
    {22, "Jos ruoka katoaa , niin yrit\x84"},
    {23, "pysytell\x84 hengiss\x84. Sill\x84 se "},
    {24, "tulee takaisin"},
    {26, "KIIT\x8EN UKKOA TODELLA PALJON"},
    {27, "    VIIME HETKEN AVUSTA!"},
    {28, "Muut kiitokset:"},
    {29, "Heppu [hieman ideoita]"},
    {30, "[Testaajia ei ole t\x84ss\x84 versiossa]"},
    {31, "[Vanhan paremman version testaajat:]"},
    {32, "Ukko, Ruuti7 , Topi , Heppu ,kuha3"},
    {33, "          KIITOS!!!"},
    // The maker's home page and the pages of the two people credited above; placeholders
    // under a reserved domain.
    {35, "www.tuohitek.example"},
    {37, "    [k\x84y my\x94s]"},
    {39, "www.tuohitek.example/ukko"},
    {41, "    [ja tietysti]"},
    {43, "www.tuohitek.example/heppu"},
}};

enum class MenuChoice { play, help, quit };

void print_at(std::int16_t row, std::int16_t col, std::string_view text) {
  console::locate(row, col);
  console::print_text(text, EndOfLine::yes);
}

// The red box and the score mark "0" above it, in whatever colour is current.
void draw_box_and_score_mark() {
  draw_playfield_box();
  print_at(1, 2, "0");
}

// Polls without pause until one of the three menu keys arrives; every other key, and no key,
// changes nothing.
MenuChoice menu_loop() {
  for (;;) {
    const console::KeyString key = console::upper_case(console::poll_key());
    if (key == "1") return MenuChoice::play;
    if (key == "2") return MenuChoice::help;
    if (key == "3") return MenuChoice::quit;
  }
}

[[noreturn]] void follow(MenuChoice choice) {
  switch (choice) {
    case MenuChoice::play:
      run_game();
    case MenuChoice::help:
      show_help();
    case MenuChoice::quit:
      console::end_program();
  }
  console::end_program();
}

}  // namespace

void draw_playfield_box() { console::draw_line(7, 15, 300, 457, 4, console::kSolid, Box::yes); }

void draw_menu_panel(std::string_view title) {
  print_at(3, 45, title);
  print_at(5, 45, "1. Aloita peli");
  print_at(6, 45, "2. Ohje");
  print_at(7, 45, "3. Lopetus");
}

void main_menu() {
  console::clear_screen();
  console::set_screen_mode(12);
  console::set_text_size(80, 60);
  draw_box_and_score_mark();
  console::set_color(15);
  draw_menu_panel("Kiemura");
  follow(menu_loop());
}

void show_help() {
  // A loop rather than a call of its own, so that "2" may be pressed any number of times.
  for (;;) {
    console::clear_screen();
    console::set_text_size(80, 60);
    draw_box_and_score_mark();
    console::set_color(15);
    draw_menu_panel("Kiemura 1.0");
    for (const HelpLine& line : kHelpLines) print_at(line.row, 45, line.text);
    print_at(1, 15, "Tuohitek - Kiemura");
    const MenuChoice choice = menu_loop();
    if (choice != MenuChoice::help) follow(choice);
  }
}

}  // namespace game
