// The terminal host: key decoding, the cell picture, the end screen as text, and whole runs of
// the program in a terminal (tmux, started by the tests).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host/terminal/cell_picture.h"
#include "host/terminal/key_decoder.h"
#include "pc/default_palettes.h"
#include "screen/compose.h"
#include "show/builder.h"
#include "support/fixtures.h"
#include "support/scratch_dir.h"

namespace sp {
namespace {

namespace fs = std::filesystem;

// --- keys

struct DecoderCase {
  // Printed when the case fails.
  const char* what;
  std::string bytes;
  bool time_out;  // no byte follows in time
  // The keys expected, in order; empty when the bytes must yield none.
  std::vector<TerminalKey> keys;
};

// The three flags after the name are shift, Ctrl and Alt, in that order, as this helper and the
// next two show.
TerminalKey shifted(const char* name) {
  return {name, true, false, false};
}
TerminalKey ctrl(const char* name) {
  return {name, false, true, false};
}
TerminalKey alt(const char* name) {
  return {name, false, false, true};
}

TEST(KeyDecoder, TurnsTerminalBytesIntoKeys) {
  // Esc is both a key and the first byte of every sequence, so a lone one yields a key only after
  // the time-out. In "\x1b[1;5C" the 5 is 1 plus 4 for Ctrl, and C is the right cursor key. An
  // unknown sequence is swallowed up to its final byte: of "\x1b[99~q" only the q is left.
  const std::vector<DecoderCase> cases = {
      {"letter", "a", false, {{"a"}}},
      {"capital", "A", false, {shifted("a")}},
      {"shifted symbol", "+", false, {shifted("equals")}},
      {"minus of the main keys", "-", false, {{"minus"}}},
      {"enter, tab, backspace", "\r\t\x7f", false, {{"enter"}, {"tab"}, {"backspace"}}},
      {"Ctrl+C", "\x03", false, {ctrl("c")}},
      {"lone Esc waits for the time-out", "\x1b", false, {}},
      {"lone Esc", "\x1b", true, {{"esc"}}},
      {"two Esc presses", "\x1b\x1b", true, {{"esc"}, {"esc"}}},
      {"Alt+x", "\x1bx", false, {alt("x")}},
      {"cursor key", "\x1b[A", false, {{"up"}}},
      {"cursor key, application mode", "\x1bOD", false, {{"left"}}},
      {"Ctrl+Right", "\x1b[1;5C", false, {ctrl("right")}},
      {"page up", "\x1b[5~", false, {{"pgup"}}},
      {"F12", "\x1b[24~", false, {{"f12"}}},
      {"F1 of a Linux console", "\x1b[[A", false, {{"f1"}}},
      {"keypad minus, application keypad", "\x1bOm", false, {{"kp-minus"}}},
      {"keypad plus, application keypad", "\x1bOk", false, {{"kp-plus"}}},
      {"keypad 7 and enter", "\x1bOw\x1bOM", false, {{"kp7"}, {"kp-enter"}}},
      {"unknown sequence", "\x1b[99~q", false, {{"q"}}},
      {"unfinished sequence dropped", "\x1b[1;", true, {}},
      {"character beyond ASCII skipped", "\xc3\xa9z", false, {{"z"}}},
  };
  for (const auto& c : cases) {
    // A fresh decoder for each case, so that no half-read sequence leaks into the next one.
    KeyDecoder decoder;
    std::vector<TerminalKey> keys;
    for (char b : c.bytes) decoder.feed(static_cast<u8>(b), keys);
    if (c.time_out) decoder.time_out(keys);
    EXPECT_EQ(keys, c.keys) << c.what;
    // After a time-out nothing may be left waiting, whether the bytes became a key or were
    // dropped.
    EXPECT_FALSE(c.time_out && decoder.pending()) << c.what;
  }
}

TEST(KeyDecoder, StrokesAreSetOneBytesWithTheirModifiers) {
  // In set one a release is the press code with bit 7 set: 0x01 becomes 0x81. The extended cursor
  // key carries the 0xE0 prefix on both its press and its release.
  EXPECT_EQ(key_stroke_bytes({"esc"}), (std::vector<u8>{0x01, 0x81}));
  EXPECT_EQ(key_stroke_bytes({"kp-minus"}), (std::vector<u8>{0x4A, 0xCA}));
  EXPECT_EQ(key_stroke_bytes({"up"}), (std::vector<u8>{0xE0, 0x48, 0xE0, 0xC8}));
  // The modifier encloses the key: shift down (0x2A), key down, key up, shift up (0xAA). Ctrl does
  // the same with 0x1D and 0x9D.
  EXPECT_EQ(key_stroke_bytes(shifted("a")), (std::vector<u8>{0x2A, 0x1E, 0x9E, 0xAA}));
  EXPECT_EQ(key_stroke_bytes(ctrl("c")), (std::vector<u8>{0x1D, 0x2E, 0xAE, 0x9D}));
  // An unknown name yields no bytes at all.
  EXPECT_TRUE(key_stroke_bytes({"no-such-key"}).empty());
}

// --- the picture

TEST(CellPicture, FitsFourToThreeCentred) {
  struct Case {
    int columns, rows;
    // Left, top, columns, rows, in cells.
    CellPlacement expected;
  };
  // The numbers follow from a cell twice as tall as it is wide, so that a 4:3 picture has 8
  // columns for 3 rows. In 80 × 24 that gives 24 × 8 / 3 = 64 columns, with (80 - 64) / 2 = 8 left
  // over on each side. In 40 × 50 the width is the limit: 40 × 3 / 8 = 15 rows, and the top margin
  // of 17.5 is rounded down to 17. In 1 × 1 the row count would round to nothing, but is held at
  // one.
  const std::vector<Case> cases = {
      {80, 24, {8, 0, 64, 24}},    // wide: full height
      {100, 30, {10, 0, 80, 30}},  // wide
      {40, 50, {0, 17, 40, 15}},   // tall: full width
      {64, 24, {0, 0, 64, 24}},    // exact
      {1, 1, {0, 0, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto p = fit_picture(c.columns, c.rows);
    // Compared as vectors, so that a failure prints all four numbers of both sides.
    EXPECT_EQ(
        (std::vector<int>{p.left, p.top, p.columns, p.rows}),
        (std::vector<int>{c.expected.left, c.expected.top, c.expected.columns, c.expected.rows}))
        << c.columns << " x " << c.rows;
  }
}

// A mode 13h frame of four quadrants, each in one DAC colour (6-bit red, green, blue).
struct Quadrants {
  using Colour = std::array<u8, 3>;
  Quadrants(Colour top_left, Colour top_right, Colour bottom_left, Colour bottom_right) {
    const Colour colours[] = {top_left, top_right, bottom_left, bottom_right};
    // The colours go to DAC entries 1 to 4; entry 0 stays black.
    for (int i = 0; i < 4; ++i) std::copy(colours[i].begin(), colours[i].end(), &dac[i * 3 + 3]);
    for (int y = 0; y < 200; ++y) {
      // The right half adds 1 and the lower half 2 to the first entry: x = 200, y = 150 gives 1 +
      // 1 + 2 = 4, the bottom right colour.
      for (int x = 0; x < 320; ++x)
        vram[y * 320 + x] = static_cast<u8>(1 + (x >= 160) + 2 * (y >= 100));
    }
  }
  // Scans the present vram and dac on each call, so a test can change them between two draws. The
  // reference is to the one member, which the next call overwrites.
  const ScanOut& scan_out() {
    scanned.take(VideoState{0x13, vram, dac, 0, 0x3FF});
    return scanned;
  }
  std::vector<u8> vram = std::vector<u8>(64000);
  std::array<u8, 768> dac{};
  ScanOut scanned;
};

int count_of(const std::string& text, const std::string& what) {
  int n = 0;
  // The search goes on one byte after each match, so overlapping matches count too.
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(CellPicture, AveragesHalfCellsAndRedrawsOnlyWhatChanged) {
  CellPicture picture;
  picture.resize(8, 3);  // the picture: 8 × 3 cells, 8 × 6 half cells
  std::string out;
  Quadrants screen({63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63});
  picture.draw(screen.scan_out(), out);
  // Cells are stored row by row: 7 ends the first row, 8 starts the second and 23 is the last.
  // Each holds its upper half's colour, then its lower half's.
  const auto& cells = picture.cells();
  ASSERT_EQ(cells.size(), 24u);
  // The DAC's 6-bit maximum of 63 becomes 0xFF.
  EXPECT_EQ(cells[0], (CellColours{0xFF0000, 0xFF0000}));
  EXPECT_EQ(cells[7], (CellColours{0x00FF00, 0x00FF00}));
  // The middle row straddles the split: red above, blue below, in one half block.
  EXPECT_EQ(cells[8], (CellColours{0xFF0000, 0x0000FF}));
  EXPECT_EQ(cells[23], (CellColours{0xFFFFFF, 0xFFFFFF}));
  EXPECT_EQ(count_of(out, "\x1b[1;1H"), 1);
  // Cursor positions count from 1, so this is cell 8. U+2580 paints the upper half in the
  // foreground colour, red, and leaves the lower half to the background, blue.
  EXPECT_NE(out.find("\x1b[2;1H\x1b[48;2;0;0;255m\x1b[38;2;255;0;0m\u2580"), std::string::npos)
      << out;
}

TEST(CellPicture, SendsNothingForAnUnchangedFrameAndOneCellForOneChange) {
  CellPicture picture;
  picture.resize(8, 3);
  std::string out;
  Quadrants screen({4, 8, 12}, {4, 8, 12}, {4, 8, 12}, {4, 8, 12});
  picture.draw(screen.scan_out(), out);
  // draw appends to the string, so it is emptied before each count.
  out.clear();
  picture.draw(screen.scan_out(), out);
  EXPECT_EQ(out, "");
  // A half cell covers 40 pixels by about 33 lines, so this 10 × 5 patch lies wholly in the upper
  // half of the first cell.
  for (int y = 0; y < 5; ++y) {  // scan lines 0-9: cell (0, 0) only
    for (int x = 0; x < 10; ++x) screen.vram[y * 320 + x] = 255;
  }
  // No other pixel uses entry 255, so recolouring it leaves the rest of the picture as it was.
  screen.dac[255 * 3] = 63;
  picture.draw(screen.scan_out(), out);
  // H ends a cursor move, and colour sequences end in m, so one H means that a single place was
  // redrawn.
  EXPECT_EQ(count_of(out, "H"), 1) << out;
  EXPECT_NE(out.find("\x1b[1;1H"), std::string::npos) << out;
  picture.resize(8, 3);  // after a resize every cell is sent again
  out.clear();
  picture.draw(screen.scan_out(), out);
  // A cell goes out as a space when its halves agree and as a half block when they differ:
  // together 8 × 3 = 24. The size has not changed, so it is the call to resize itself that forces
  // the redraw.
  EXPECT_EQ(count_of(out, " ") + count_of(out, "\u2580"), 24);
}

// --- whole runs in a terminal: the program in a tmux pane

struct Shell {
  // The exit status; -1 when the command could not be started or was ended by a signal.
  int status = -1;
  std::string output;
};

// Runs a command through sh and collects its standard output; standard error is included only if
// the command redirects it, as those built by tmux() do.
Shell shell(const std::string& command) {
  Shell result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  // Reads until the end of the output before pclose, which waits for the command; closing early
  // could break a command that is still writing.
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
    result.output.append(buffer, n);
  }
  const int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

std::string read_text(const fs::path& path) {
  // A file that cannot be opened reads as an empty string.
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One cell of the pane as capture-pane shows it; -1: the terminal's default colour.
struct PaneCell {
  // The defaults describe a blank cell in the terminal's own colours, so PaneCell{} is what a test
  // expects where nothing was drawn. Other colours are 0xRRGGBB.
  char32_t character = U' ';
  long fg = -1;
  long bg = -1;
  bool operator==(const PaneCell&) const = default;
};

std::ostream& operator<<(std::ostream& out, const PaneCell& c) {
  // The base is set back to decimal at the end because std::hex stays in force on the stream.
  return out << "{U+" << std::hex << static_cast<u32>(c.character) << " fg " << c.fg << " bg "
             << c.bg << std::dec << "}";
}

// Parses `capture-pane -p -e`: text with SGR sequences, one line per row.
std::vector<std::vector<PaneCell>> parse_pane(const std::string& text) {
  // There is at least one row, and a newline opens the next, so text that ends in a newline gives
  // an empty row at the end.
  std::vector<std::vector<PaneCell>> rows(1);
  // The colours in force carry over from cell to cell and across line ends until a sequence
  // changes them.
  long fg = -1, bg = -1;
  for (std::size_t i = 0; i < text.size();) {
    const u8 c = static_cast<u8>(text[i]);
    if (c == '\n') {
      rows.emplace_back();
      ++i;
    } else if (c == 0x1B && i + 1 < text.size() && text[i + 1] == '[') {
      // A letter ends a sequence. Those that do not end in m are skipped, and one that is cut off
      // ends the parse.
      const auto end =
          text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", i + 2);
      if (end == std::string::npos) break;
      if (text[end] == 'm') {
        std::vector<long> p;
        std::istringstream in(text.substr(i + 2, end - i - 2));
        for (std::string field; std::getline(in, field, ';');) {
          // An empty parameter counts as 0.
          p.push_back(field.empty() ? 0 : std::stol(field));
        }
        // A bare ESC [ m has no parameters and means a reset, the same as 0.
        if (p.empty()) p.push_back(0);
        for (std::size_t k = 0; k < p.size(); ++k) {
          if (p[k] == 0) fg = bg = -1;
          if (p[k] == 39) fg = -1;
          if (p[k] == 49) bg = -1;
          // 38;2;r;g;b sets the foreground and 48;2;r;g;b the background: 38;2;255;0;0 gives
          // 0xFF0000.
          if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
            (p[k] == 38 ? fg : bg) = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
            // Steps over the colour's own numbers; otherwise the zeros in 38;2;255;0;0 would be
            // taken for resets.
            k += 4;
          }
        }
      }
      i = end + 1;
    } else {
      // The first byte of a UTF-8 character tells its length, and the mask below keeps that byte's
      // payload bits. For U+2580, bytes E2 96 80, the length is 3: E2 & 0F = 2, then 2 << 6 | 16 =
      // 96, then 96 << 6 | 00 = 2580 (all in hex but the shifts).
      int length = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t code = length == 1 ? c : c & (0x7F >> length);
      for (int k = 1; k < length && i + k < text.size(); ++k) {
        code = code << 6 | (static_cast<u8>(text[i + k]) & 0x3F);
      }
      rows.back().push_back({code, fg, bg});
      i += static_cast<std::size_t>(length);
    }
  }
  return rows;
}

// A show whose picture has four quadrants: the upper left one in bands of 4 pixel rows, red
// and blue, so that in a pane of 25 rows each of its cells is a half block, red over blue.
std::vector<u8> quadrant_show() {
  ShowBuilder show;
  std::vector<u8> palette(768, 0);
  // Entries 0 to 4: black, red, green, blue, white, in the DAC's 6-bit steps.
  const u8 colours[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 63}};
  for (int i = 0; i < 5; ++i) {
    for (int k = 0; k < 3; ++k) palette[i * 3 + k] = colours[i][k];
  }
  show.picture_palette(palette);
  std::vector<u8> picture(64000);
  for (int y = 0; y < 200; ++y) {
    for (int x = 0; x < 320; ++x) {
      u8 c = y < 100 ? (x < 160 ? ((y / 4) % 2 == 0 ? 1 : 3) : 2) : (x < 160 ? 3 : 4);
      picture[y * 320 + x] = c;
    }
  }
  show.picture(picture);
  std::vector<u8> end_screen;
  // Text screen memory pairs each character with an attribute: 0x1E is yellow on blue. The byte
  // 0xDB is the full block of code page 437, which the terminal must show as its Unicode
  // counterpart.
  for (char c : std::string("GOODBYE\xDB")) {
    end_screen.push_back(static_cast<u8>(c));
    end_screen.push_back(0x1E);
  }
  show.end_screen(end_screen, static_cast<u16>(end_screen.size()));
  return show.executable();
}

// 0xRRGGBB as parse_pane builds it, for the colours of quadrant_show.
constexpr long kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Runs the real program in a tmux pane and looks at it from outside. SetUp makes a folder with the
// show; start() launches a script there, which leaves its findings as files (before, after, pid,
// status); cell() and modes() ask tmux what the pane shows, and send() types into it. A test
// usually waits for the picture, sends a key or signal, waits for the status and then checks the
// terminal. TearDown stops the tmux server and removes the folder.
class TerminalRun : public testing::Test {
 protected:
  void SetUp() override {
    if (shell("command -v tmux >/dev/null 2>&1").status != 0) {
      // This returns from SetUp while dir_ is still empty, which is how TearDown knows that there
      // is no folder to remove.
      GTEST_SKIP() << "tmux is not installed (Debian package tmux): the runs of the terminal "
                      "host in a terminal are not tested";
    }
    // The process id separates test processes running at once, and the counter separates the
    // set-ups within one.
    static int counter = 0;
    const std::string name =
        "showplayer-terminal-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    dir_ = fs::temp_directory_path() / name;
    fs::create_directories(dir_);
    const auto bytes = quadrant_show();
    std::ofstream(dir_ / "show.exe", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }

  void TearDown() override {
    // The server goes first, since its socket and the files of the running script are in the
    // folder removed next.
    if (started_) shell(tmux("kill-server"));
    started_ = false;
    if (!dir_.empty()) fs::remove_all(dir_);
  }

  std::string tmux(const std::string& arguments) const {
    // A socket of the test's own and an empty configuration keep these runs apart from the user's
    // tmux sessions and settings. -u makes tmux use UTF-8.
    return "tmux -u -S '" + (dir_ / "tmux.socket").string() + "' -f /dev/null " + arguments +
           " 2>&1";
  }
  fs::path file(const std::string& name) const { return dir_ / name; }

  // Starts `showplayer ARGUMENTS show.exe` in a pane of its own; the terminal's modes are
  // saved before and after it, its exit status kept, and the pane stays open after it.
  // `show`: how the show is given (default: its path).
  void start(const std::string& arguments, int columns = 100, int rows = 25,
             const std::string& show = "") {
    const std::string d = dir_.string();
    // The inner sh writes its process id and then becomes the program through exec, so `pid` names
    // the program itself and signals reach it directly. The status is written under another name
    // and renamed last: once `status` exists it is complete, and `after` has been written too. The
    // final sleep keeps the pane open for inspection.
    std::ofstream script(file("run.sh"));
    // A UTF-8 terminal of 24-bit colour, in which the pane's cells give the characters and
    // colours exactly.
    script << "export COLORTERM=truecolor LC_ALL=C.UTF-8\n"
           << "stty -g > '" << d << "/before'\n"
           << "sh -c 'echo $$ > \"" << d << "/pid\"; exec \"$0\" \"$@\"' '" << SHOWPLAYER_BINARY
           << "' " << arguments << " " << (show.empty() ? "'" + d + "/show.exe'" : show) << "\n"
           << "echo $? > '" << d << "/status.new'\n"
           << "stty -g > '" << d << "/after'\n"
           << "mv '" << d << "/status.new' '" << d << "/status'\n"
           << "exec sleep 600\n";
    // Closed here so that the whole script is on disk before tmux runs it.
    script.close();
    const auto r = shell(tmux("new-session -d -x " + std::to_string(columns) + " -y " +
                              std::to_string(rows) + " \"sh '" + d + "/run.sh'\""));
    // A failed assertion leaves only this function, not the test that called it.
    ASSERT_EQ(r.status, 0) << r.output;
    started_ = true;
  }

  static bool wait_until(const std::function<bool()>& done, double seconds = 15) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // One more look after the deadline, for a condition that came true during the last sleep.
    return done();
  }

  std::optional<int> wait_status() {
    // No status in time gives nullopt, which equals no number, so the caller's comparison fails
    // instead of waiting for ever.
    if (!wait_until([&] { return fs::exists(file("status")); })) return std::nullopt;
    return std::stoi(read_text(file("status")));
  }

  std::vector<std::vector<PaneCell>> capture() const {
    // -e keeps the colour sequences and -N the trailing spaces, without which coloured blanks at a
    // row's end would be lost.
    return parse_pane(shell(tmux("capture-pane -p -e -N")).output);
  }
  // Row and column count from 0. A place outside the captured text reads as a default blank. Each
  // call captures the pane anew.
  PaneCell cell(int row, int column) const {
    const auto rows = capture();
    if (row >= static_cast<int>(rows.size()) || column >= static_cast<int>(rows[row].size())) {
      return {};
    }
    PaneCell c = rows[row][column];
    if (c.character == U' ') c.fg = -1;  // a blank shows no foreground
    return c;
  }
  // Whether the pane shows the alternate screen, the cursor, and the application keypad.
  std::string modes() const {
    // "1 0 1" while the show plays, "0 1 0" once the terminal is given back.
    auto out =
        shell(tmux("display-message -p '#{alternate_on} #{cursor_flag} #{keypad_flag}'")).output;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
  // tmux takes words separated by spaces as separate keys, and knows names such as Escape, C-c and
  // KP-.
  void send(const std::string& keys) const { shell(tmux("send-keys " + keys)); }

  // The picture in a 100 × 25 pane: 67 × 25 cells from column 16.
  bool shows_the_picture() const {
    // The width is 25 × 8 / 3, rounded to 67, and the left margin (100 - 67) / 2 = 16. One cell is
    // probed in each quadrant, away from the middle at column 49 and row 12. In the plain
    // quadrants both halves agree, so the cell is a space with a background colour.
    return cell(5, 32) == PaneCell{U'\u2580', kRed, kBlue} &&
           cell(5, 66) == PaneCell{U' ', -1, kGreen} && cell(18, 32) == PaneCell{U' ', -1, kBlue} &&
           cell(18, 66) == PaneCell{U' ', -1, kWhite};
  }

  // Call it after wait_status(): the script has by then saved the modes a second time.
  void expect_terminal_given_back() const {
    EXPECT_EQ(modes(), "0 1 0") << "alternate screen, cursor shown, application keypad";
    EXPECT_EQ(read_text(file("before")), read_text(file("after"))) << "the terminal's modes";
  }

  fs::path dir_;
  // Whether a tmux server is running that TearDown has to stop.
  bool started_ = false;
};

TEST_F(TerminalRun, PlaysThePictureAndEscLeavesTheEndScreenOnAGivenBackTerminal) {
  start("--terminal");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }))
      << "cells " << cell(5, 32) << " " << cell(5, 66) << " " << cell(18, 32) << " "
      << cell(18, 66);
  // The picture starts at column 16, so column 10 must be untouched.
  EXPECT_EQ(cell(5, 10), PaneCell{}) << "beside the picture";
  EXPECT_EQ(modes(), "1 0 1");
  send("Escape");
  ASSERT_EQ(wait_status(), 0);
  expect_terminal_given_back();
  const auto rows = capture();
  ASSERT_GE(rows.size(), 1u);
  std::u32string first;
  // Eight cells: the seven letters of GOODBYE and the block. Attribute 0x1E comes out as the VGA's
  // yellow, FFFF55, on its blue, 0000AA.
  for (std::size_t i = 0; i < 8 && i < rows[0].size(); ++i) {
    first += rows[0][i].character;
    EXPECT_EQ(rows[0][i].fg, 0xFFFF55) << i;
    EXPECT_EQ(rows[0][i].bg, 0x0000AA) << i;
  }
  EXPECT_TRUE(first == U"GOODBYE█");
}

TEST_F(TerminalRun, KeypadMinusEndsTheShowWhereTheMainMinusDoesNot) {
  start("--terminal --trace '" + file("trace").string() + "'");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
  send("- a +");
  // That nothing happens cannot be polled for, so the test allows half a second for a wrong exit
  // to show.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(file("status"))) << "ended by a key that is not keypad minus";
  send("KP-");
  ASSERT_EQ(wait_status(), 0);
  EXPECT_NE(read_text(file("trace")).find("\nend text="), std::string::npos);
  expect_terminal_given_back();
}

// With the show on standard input, the keys still come from the terminal.
TEST_F(TerminalRun, AShowFromStandardInputTakesItsKeysFromTheTerminal) {
  start("--terminal", 100, 25, "- < '" + file("show.exe").string() + "'");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
  send("Escape");
  ASSERT_EQ(wait_status(), 0);
  expect_terminal_given_back();
}

TEST_F(TerminalRun, KeypadPlusEndsTheShow) {
  start("--terminal");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
  send("KP+");
  ASSERT_EQ(wait_status(), 0);
  expect_terminal_given_back();
}

// Ctrl+C typed into the show is an interrupt, as in a shell: the program ends by SIGINT.
TEST_F(TerminalRun, CtrlCIsAnInterrupt) {
  start("--terminal --trace '" + file("trace").string() + "'");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
  send("C-c");
  // The shell reports a program ended by a signal as 128 plus its number; SIGINT is 2.
  ASSERT_EQ(wait_status(), 128 + 2);
  expect_terminal_given_back();
  EXPECT_FALSE(fs::exists(file("trace"))) << "the trace of an interrupted run is not kept";
  EXPECT_EQ(cell(0, 0).character, U' ') << "no end screen after Ctrl+C";
}

TEST_F(TerminalRun, SignalsEndTheProgramAndGiveTheTerminalBack) {
  for (const auto& [name, number] : std::vector<std::pair<std::string, int>>{
           {"TERM", 15}, {"HUP", 1}, {"INT", 2}, {"QUIT", 3}, {"PIPE", 13}}) {
    SCOPED_TRACE(name);
    // Each signal gets a new folder and server; a `status` left from the round before would
    // otherwise satisfy wait_status at once. The first round replaces what googletest set up.
    TearDown();
    SetUp();
    start("--terminal --trace '" + file("trace").string() + "'");
    ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
    // The text ends in the newline that echo wrote, which does no harm at the end of the kill
    // command.
    const std::string pid = read_text(file("pid"));
    ASSERT_EQ(shell("kill -s " + name + " " + pid).status, 0);
    ASSERT_EQ(wait_status(), 128 + number);
    expect_terminal_given_back();
    EXPECT_FALSE(fs::exists(file("trace"))) << "the trace of a killed run is not written";
  }
}

TEST_F(TerminalRun, TraceEqualsTheHeadlessTraceForTheSameKeys) {
  // Keys are tied to frame numbers, not to time, so both runs get them at the same points and the
  // traces can be compared byte for byte. The keypad minus at frame 90 ends the show without any
  // typing.
  const std::string keys = "--keys 20:b,40:+lshift,41:-lshift,90:kp-minus";
  start("--terminal " + keys + " --trace '" + file("terminal.trace").string() + "'");
  ASSERT_EQ(wait_status(), 0);
  const auto headless =
      shell(std::string("'") + SHOWPLAYER_BINARY + "' --headless " + keys + " --trace '" +
            file("headless.trace").string() + "' '" + file("show.exe").string() + "' >/dev/null");
  ASSERT_EQ(headless.status, 0);
  const std::string expected = read_text(file("headless.trace"));
  // Keeps two empty or cut-off traces from passing as equal.
  EXPECT_GT(expected.size(), 1000u);
  EXPECT_EQ(read_text(file("terminal.trace")), expected);
}

TEST_F(TerminalRun, TheShowsOwnCodeOnThe8086CoreGivesTheHeadlessTrace) {
  // Replaces the show that SetUp wrote, so it has to come before start().
  test::write_bytes(file("show.exe"), test::show_with_program(test::cpu8086_program("keys")));
  const std::string keys = "--cpu 8086 --keys 20:a,30:esc,50:b";
  start("--terminal " + keys + " --trace '" + file("terminal.trace").string() + "'");
  ASSERT_EQ(wait_status(), 0);
  const auto headless =
      shell(std::string("'") + SHOWPLAYER_BINARY + "' --headless " + keys + " --trace '" +
            file("headless.trace").string() + "' '" + file("show.exe").string() + "' >/dev/null");
  ASSERT_EQ(headless.status, 0);
  const std::string expected = read_text(file("headless.trace"));
  // Shows that the run got as far as the last key's frame; the space after 50 keeps frame 500 from
  // matching.
  EXPECT_NE(expected.find("frame 50 "), std::string::npos);
  EXPECT_EQ(read_text(file("terminal.trace")), expected);
}

TEST_F(TerminalRun, FollowsAResize) {
  start("--terminal");
  ASSERT_TRUE(wait_until([&] { return shows_the_picture(); }));
  shell(tmux("resize-window -x 60 -y 20"));
  // 60 × 20: the picture is 53 × 20 cells from column 3.
  EXPECT_TRUE(wait_until([&] {
    // The width is 20 × 8 / 3, rounded to 53, and the margin (60 - 53) / 2 = 3. The upper left
    // quadrant is left out: half a cell is now 200 / 40 = 5 lines, so its 4-line bands no longer
    // match the halves and the colours mix.
    return cell(5, 43) == PaneCell{U' ', -1, kGreen} &&
           cell(15, 43) == PaneCell{U' ', -1, kWhite} &&
           cell(15, 16) == PaneCell{U' ', -1, kBlue} && cell(5, 1) == PaneCell{};
  })) << cell(5, 43)
      << " " << cell(15, 43) << " " << cell(15, 16) << " " << cell(5, 1);
  send("Escape");
  ASSERT_EQ(wait_status(), 0);
  expect_terminal_given_back();
}

}  // namespace
}  // namespace sp
