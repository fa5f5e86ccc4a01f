// Writes a small show that the build plays before the built-in show exists: a colour-band
// picture with a cycling rainbow, and a blocky font scrolling along the lower part of the screen.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "show/builder.h"

using namespace sp;

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_sample_show OUT.EXE\n");
    return 2;
  }
  ShowBuilder show;

  // Palette: 0 black, 1-63 a blue gradient, 64-127 a rainbow that cycles, 200 white.
  std::vector<u8> palette(768, 0);
  for (int i = 1; i < 64; ++i) palette[i * 3 + 2] = static_cast<u8>(i);
  for (int i = 0; i < 64; ++i) {
    const int h = i * 6;  // six segments of the hue circle
    const int seg = h / 64;
    const int f = h % 64;
    int r = 0, g = 0, b = 0;
    switch (seg) {
      case 0:
        r = 63;
        g = f;
        break;
      case 1:
        r = 63 - f;
        g = 63;
        break;
      case 2:
        g = 63;
        b = f;
        break;
      case 3:
        g = 63 - f;
        b = 63;
        break;
      case 4:
        r = f;
        b = 63;
        break;
      default:
        r = 63;
        b = 63 - f;
        break;
    }
    palette[(64 + i) * 3] = static_cast<u8>(r);
    palette[(64 + i) * 3 + 1] = static_cast<u8>(g);
    palette[(64 + i) * 3 + 2] = static_cast<u8>(b);
  }
  palette[200 * 3] = palette[200 * 3 + 1] = palette[200 * 3 + 2] = 63;
  show.picture_palette(palette);

  std::vector<u8> picture(64000, 0);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      u8 colour = static_cast<u8>(1 + y * 62 / 199);
      if (y >= 90 && y < 110) colour = static_cast<u8>(64 + (x / 5) % 64);
      picture[y * 320 + x] = colour;
    }
  }
  show.picture(picture);

  // Font: 16 × 16 cells; each letter a pattern of its bits in white, on the sheet's top rows.
  const std::string text = "SHOWPLAYER SAMPLE SHOW   ";
  show.glyph_size(16, 16);
  for (int i = 0; i < 26; ++i) {
    const int cell_x = (i % 20) * 16;
    const int cell_y = (i / 20) * 16;
    for (int y = 2; y < 14; ++y) {
      for (int x = 2; x < 14; ++x) {
        const bool on = ((x / 3 + y / 3 + i) % 3) != 0 && ((i * 7 + x * y) % 5) != 0;
        show.font_pixel(cell_x + x, cell_y + y, on ? 200 : 0);
      }
    }
    show.glyph_offset(static_cast<u8>('A' + i), static_cast<u16>(cell_y * 320 + cell_x));
  }
  show.glyph_offset(' ', 26 / 20 * 16 * 320 + 26 % 20 * 16);

  std::vector<u16> columns;
  for (u16 x = 0; x < 320; ++x) columns.push_back(static_cast<u16>(150 * 320 + x));
  show.path(columns);

  std::vector<u8> script(text.begin(), text.end());
  script.insert(script.begin(), {0xFA, 64, 128, 0});  // CYCLE_ADD 64..127, every frame
  script.push_back(0xFB);                             // CYCLE_RESTORE
  script.push_back(0xE7);                             // RESTART
  show.script(script);

  std::vector<u8> end_screen;
  const std::string line = "Thank you for watching the showplayer sample show.";
  for (char c : line) {
    end_screen.push_back(static_cast<u8>(c));
    end_screen.push_back(0x1E);
  }
  show.end_screen(end_screen, static_cast<u16>(end_screen.size()));
  show.exit_text("\n\r\n\r$");

  const auto bytes = show.executable();
  std::ofstream out(argv[1], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
