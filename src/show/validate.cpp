/*
 * Checks a loaded show image against the limits that the player's arithmetic and tables set, and
 * returns the violations as findings. A show file is first loaded into the memory of a temporary
 * Pc; a ShowImage on that memory is then handed to a Checker, whose checks read the fields and
 * append to one shared list. A finding can carry two wordings, one in terms of the image's fields
 * and one in terms of the project's keys and script commands. The script check has to run before
 * the glyph cell check, because it collects the glyph codes that the latter looks up. Checks that
 * would index past a table stop early when the size they depend on is already out of range.
 */
#include "show/validate.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "pc/machine.h"
#include "show/script_walk.h"
#include "show/show_file.h"
#include "util/text.h"

namespace sp {
namespace {

constexpr int kLastEndOffset = 255 * 3;  // end_colour is a byte
constexpr int kMaxListed = 8;            // problems of one kind listed before they are counted

std::string byte_hex(unsigned value) {
  return "0x" + hex(value, 2);
}

// The sentence stays empty here, which makes text() join the parts and lets add() derive the
// project's words. The separator is ":" where the last part explains what goes wrong and ";" where
// it states a limit.
FindingWords words(std::string field, std::string value, std::string limit, char separator = ';') {
  return {std::move(field), std::move(value), std::move(limit), separator, {}};
}

// The field stays empty, so add() derives no project words from a sentence; a caller that wants
// them passes its own.
FindingWords sentence(std::string text) {
  FindingWords w;
  w.sentence = std::move(text);
  return w;
}

// The script language's name of a control code, for the words of a project.
const char* command_name(const ScriptItem& item) {
  switch (static_cast<ScriptCode>(item.code)) {
    case ScriptCode::SPEED_UP:
      return "{speed+}";
    case ScriptCode::SLOW_DOWN:
      return "{speed-}";
    case ScriptCode::CYCLE_ADD:
      return "{cycle}";
    case ScriptCode::CYCLE_RESTORE:
      return "{restore}";
    case ScriptCode::CYCLE_DROP:
      return "{drop}";
    case ScriptCode::PALETTE_COPY:
      return "{copy}";
    case ScriptCode::RESTART:
      return "{restart}";
  }
  // An empty string and not null, because callers build a std::string from the result.
  return "";
}

// "5 min 25 s", "40 s", "12 frames": a time of the show, at the VGA's frame rate.
std::string show_time(double frames) {
  if (frames < machine::kFramesPerSecond) return with_commas(std::uint64_t(frames)) + " frames";
  // Rounded before the split into minutes, so the seconds part stays within 0 to 59: 325 seconds
  // give "5 min 25 s", and 59.6 seconds give "1 min 0 s".
  const long seconds = std::lround(frames / machine::kFramesPerSecond);
  if (seconds < 60) return std::to_string(seconds) + " s";
  return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
}

// The frames that the first pass of the script takes, from the first frame of the main loop to
// the frame that reads its RESTART, by the rules of glyph_due and glyph_progress; 0 when it
// cannot be told (no RESTART, or a speed that stands still for good).
std::uint64_t frames_of_first_pass(const ShowImage& show) {
  u16 speed = show.scroll_speed();
  // Starting at the full glyph width puts progress at or above the threshold for widths of 1 to
  // 255, so the first frame already takes a glyph.
  u8 progress = static_cast<u8>(show.glyph_width());
  const u8 threshold = static_cast<u8>(static_cast<u8>(show.glyph_width()) - 1);
  int pos = 0;
  std::uint64_t frames = 0;
  for (int guard = 0; guard < 4 * kScriptSize; ++guard) {
    ++frames;
    // With width 8 the threshold is 7. At speed 2 progress runs 2, 4, 6, 8 after the frame that
    // takes a glyph, so the next glyph comes 4 frames later. At speed 0 progress would not move,
    // so a glyph is taken on every frame.
    if (speed == 0 || progress >= threshold) {
      while (true) {  // the codes up to the next glyph code
        if (pos >= kScriptSize) return 0;
        const u8 b = show.script(u16(pos));
        if (b == u8(ScriptCode::RESTART)) return frames;
        // A speed change counts from this same frame, since the addition after the loop uses the
        // new speed.
        if (b == u8(ScriptCode::SPEED_UP)) ++speed;
        if (b == u8(ScriptCode::SLOW_DOWN)) --speed;
        // Parameters are stepped over with their code; otherwise a parameter byte could be read as
        // a RESTART or a speed change.
        pos += 1 + parameter_count(b);
        if (is_glyph_code(b)) break;
      }
      progress = 0;
    }
    // Both the speed's low byte and the sum are cut to 8 bits, so 200 + 100 gives 44. A speed of
    // 256 adds nothing at all.
    progress = static_cast<u8>(progress + static_cast<u8>(speed));
  }
  return 0;
}

// Serves one validation: it keeps a reference to the show, which must outlive it, and run() moves
// the findings out, so it is meant to be run once per object.
class Checker {
 public:
  explicit Checker(const ShowImage& show) : show_(show) {}

  std::vector<Finding> run() {
    check_geometry();
    check_path();
    check_end_screen_and_exit_text();
    check_tiles();
    check_slides();
    check_cycle_table();
    check_script();
    check_glyph_cells();
    return std::move(findings_);
  }

 private:
  // A finding of kind `kind`; a show.toml key, unless `project` says otherwise, gives the same
  // words with the key in place of the field.
  Finding& add(Finding::Kind kind, FindingWords w, std::string key,
               std::optional<FindingWords> project = std::nullopt) {
    Finding f;
    f.kind = kind;
    // Derived words need a field to replace and no ready sentence, because text() would show the
    // sentence and ignore the new field. The copy has to be taken before w is moved from below.
    if (!project && !key.empty() && !w.field.empty() && w.sentence.empty()) {
      project = w;
      project->field = key;
    }
    f.words = std::move(w);
    f.key = std::move(key);
    f.project_words = std::move(project);
    findings_.push_back(std::move(f));
    // The reference is into the vector, so it holds only until the next finding is added. Callers
    // set their extra fields at once.
    return findings_.back();
  }
  Finding& error(FindingWords w, std::string key,
                 std::optional<FindingWords> project = std::nullopt) {
    return add(Finding::Kind::kError, std::move(w), std::move(key), std::move(project));
  }

  // The row step table holds 50 words and the scroller width follows it directly, so code that
  // walks the rows needs this check first: row 50 would read the width as a step.
  bool height_ok() const {
    return show_.glyph_height() >= 1 && show_.glyph_height() <= kMaxGlyphRows;
  }
  // The column offsets start at AB9Eh, and 8,001 words from there end exactly at EA20h, the size
  // of the data area. One more column would read outside it.
  bool width_ok() const {
    return show_.scroller_width() >= 1 && show_.scroller_width() <= kMaxScrollerWidth;
  }
  // Takes the size before any 16-bit cut. A row of 8,200 bytes times 8 rows is 65,600, which in 16
  // bits would be 64 and would seem to fit the buffer.
  long used_size() const { return static_cast<long>(scroll_geometry(show_).true_used_size); }

  // Each limit is tested by itself, so one show can get several findings here. The later checks do
  // not rely on this one having passed; they test the sizes they need again.
  void check_geometry() {
    const u16 h = show_.glyph_height();
    if (h == 0) error(words("glyph_height", "0", "at least 1"), "scroller.glyph_height");
    if (h > kMaxGlyphRows) {
      error(words("glyph_height", with_commas(h), "at most 50 (one row step per glyph row)"),
            "scroller.glyph_height");
    }
    const u16 w = show_.glyph_width();
    if (w == 0) error(words("glyph_width", "0", "at least 1"), "scroller.glyph_width");
    if (w > 255) {
      error(words("glyph_width", with_commas(w), "at most 255 (glyph_progress counts in 8 bits)"),
            "scroller.glyph_width");
    }
    const u16 sw = show_.scroller_width();
    if (sw == 0) {
      // In a project the width is the number of columns in scroller.path, so the project's words
      // speak of the path and not of a width setting.
      error(words("scroller_width", "0", "at least 1"), "scroller.path",
            sentence("scroller.path has no columns; the scroller takes at least 1"));
    }
    if (sw > kMaxScrollerWidth) {
      error(words("scroller_width", with_commas(sw),
                  "at most 8,001 (column_offsets must end inside the data area)"),
            "scroller.path");
    }
    // A size of exactly 32,000 still fits, as with (3,984 + 16) × 8. The staging columns of the
    // incoming glyph count as well as the visible ones.
    if (used_size() > kScrollBufferSize) {
      const std::string sizes = "(" + with_commas(sw) + " + " + with_commas(w) + ") × " +
                                with_commas(h) + " = " + with_commas(used_size());
      error(words("(scroller_width + glyph_width) × glyph_height", sizes,
                  "at most 32,000 (the scroll buffer)"),
            "scroller.path",
            sentence("scroller.path has " + with_commas(sw) + " columns: with glyph cells of " +
                     with_commas(w) + " × " + with_commas(h) + " the scroll buffer takes (" +
                     with_commas(sw) + " + " + with_commas(w) + ") × " + with_commas(h) + " = " +
                     with_commas(used_size()) +
                     " bytes; at most 32,000 (fewer columns, or a smaller cell)"));
    }
  }

  // Whether every glyph row of a column whose top pixel is at `offset` lands in the FrameBuffer;
  // else the first row that does not, and where it lands.
  struct RowOutside {
    // A row of -1 means that every row stays inside; lands has a meaning only when row is 0 or
    // more.
    int row = -1;
    u16 lands = 0;
  };
  // Each row's step is added before the test, so the column's own offset is not tested, only where
  // its rows land. Steps wrap in 16 bits, which is how a column goes up: 65,216 acts as -320.
  // Going above the top edge from offset 0 gives 65,216 and is caught by the same comparison. The
  // caller must have checked the glyph height.
  RowOutside row_outside(u16 top) const {
    u16 offset = top;
    for (int r = 0; r < show_.glyph_height(); ++r) {
      offset = static_cast<u16>(offset + show_.row_step(r));
      if (offset >= Pc::kFrameBufferSize) return {r, offset};
    }
    return {};
  }

  // The project's words for a column that leaves the screen: the lowest y that keeps every row
  // of the column on the screen at its x, in the author's terms.
  FindingWords path_words(int c, u16 top, const RowOutside& out) const {
    const int x = top % machine::kScreenWidth;
    int lowest = -1;
    for (int y = 0; y < 205 && y * machine::kScreenWidth + x <= 0xFFFF; ++y) {
      if (row_outside(static_cast<u16>(y * machine::kScreenWidth + x)).row < 0) lowest = y;
    }
    // The rows' steps so far, as a signed sum: a column that goes down leaves at the bottom.
    u16 steps = 0;
    // The sum includes the step of the row that left. From offset 63,680 with steps 0 and 320, row
    // 1 lands at 64,000 and the sum is 320, hence below; a sum of 65,216 reads as -320, hence
    // above.
    for (int r = 0; r <= out.row; ++r) steps = static_cast<u16>(steps + show_.row_step(r));
    std::string limit = "glyph row " + std::to_string(out.row) + " of that column lands " +
                        (static_cast<s16>(steps) >= 0 ? "below the screen" : "above the screen");
    const std::string cell = "glyph_height " + std::to_string(show_.glyph_height());
    limit += lowest >= 0 ? "; y at most " + std::to_string(lowest) + " with " + cell
                         : "; no y keeps the " + cell + " rows of that column on the screen";
    return words("scroller.path[" + std::to_string(c) + "]", xy_text(top), limit, ':');
  }

  void check_path() {
    // With a height or width out of range the loops would take other fields for steps or offsets,
    // so the path is left unchecked; the geometry check has already reported the cause.
    if (!height_ok() || !width_ok()) return;
    int listed = 0;
    int more = 0;
    for (int c = 0; c < show_.scroller_width(); ++c) {
      const u16 top = show_.column_offset(c);
      const RowOutside out = row_outside(top);
      if (out.row < 0) continue;
      // After eight detailed findings the loop only counts, so a path that is wrong throughout
      // ends in a single summary line.
      if (listed++ >= kMaxListed) {
        ++more;
        continue;
      }
      error(words("column_offsets[" + std::to_string(c) + "]", with_commas(top),
                  "glyph row " + std::to_string(out.row) + " of that column lands at offset " +
                      with_commas(out.lands) + "; below 64,000 (the FrameBuffer)",
                  ':'),
            "scroller.path[" + std::to_string(c) + "]", path_words(c, top, out));
    }
    if (more > 0) {
      error(
          sentence("and " + with_commas(more) + " more columns that leave the FrameBuffer"),
          "scroller.path",
          sentence("and " + with_commas(more) + " more columns of scroller.path leave the screen"));
    }
  }

  void check_end_screen_and_exit_text() {
    // The end screen's 4,000 bytes are followed directly by the row steps, so a greater length
    // would take in bytes that belong to them. A length of 0 passes.
    if (show_.end_screen_length() > kEndScreenSize) {
      error(words("end_screen_length", with_commas(show_.end_screen_length()),
                  "at most 4,000 (the end screen)"),
            "show.end_screen_length");
    }
    bool dollar = false;
    // The tile order table begins right after these 50 bytes, so a text without "$" would be
    // printed on into it. One "$" anywhere is enough, and as the first byte it makes the text
    // empty.
    for (int i = 0; i < kExitTextSize && !dollar; ++i) {
      dollar = show_.data8(u16(field::kExitText + i)) == '$';
    }
    if (!dollar) {
      FindingWords w =
          sentence("exit_text has no \"$\" within its 50 bytes; DOS prints up to the first \"$\"");
      // The field only labels the finding here: text() returns the sentence whenever there is one.
      w.field = "exit_text";
      error(w, "show.exit_text",
            sentence("show.exit_text has no \"$\" within its 50 bytes; DOS prints up to the "
                     "first \"$\""));
    }
  }

  void check_tiles() {
    for (auto [name, base] : {std::pair{"tile_order_in", field::kTileOrderIn},
                              std::pair{"tile_order_out", field::kTileOrderOut}}) {
      for (int i = 0; i < kTileOrderSize; ++i) {
        const u8 b = show_.data8(u16(base + i));
        // The high four bits are the tile row, so A0h is the first byte that means row 10. The low
        // four bits may have any value: 9Fh passes, A0h does not.
        if (b < 0xA0) continue;
        const std::string entry = std::string(name) + "[" + std::to_string(i) + "]";
        error(words(entry, byte_hex(b),
                    "tile row " + std::to_string(b >> 4) + "; tile rows are 0 to 9", ':'),
              "effects." + entry);
      }
    }
  }

  void check_slides() {
    const u16 up = show_.opening_slide_step();
    // The test for 0 comes first because it guards the division. A step of 16 reaches 400 after 25
    // steps, while 7 goes from 399 to 406 and misses it.
    if (up == 0 || 400 % up != 0) {
      error(words("opening_slide_step", with_commas(up),
                  "at least 1 and a divisor of 400 (the slide must meet split line 0)"),
            "effects.opening_slide_step");
    }
    const u16 down = show_.closing_slide_step();
    // The closing step needs no divisor of 400; its upper limit is the largest positive value of a
    // signed 16-bit word.
    if (down == 0 || down > 32767) {
      error(words("closing_slide_step", with_commas(down), "from 1 to 32,767"),
            "effects.closing_slide_step");
    }
  }

  // The active entries a show stores must be ones CYCLE_ADD could have written: the player
  // rotates and uploads them as they stand from the first frame on.
  void check_cycle_table() {
    const s16 last = show_.last_cycle();
    // -1 stands for no active cycle, and the loop below then does nothing. Beyond 19 the index
    // would run out of one 20-word array into the next, so the check ends here.
    if (last < -1 || last >= kMaxCycles) {
      error(words("last_cycle", std::to_string(last), "from -1 to 19 (at most 20 cycles)"),
            "working_storage.last_cycle");
      return;
    }
    for (int i = 0; i <= last; ++i) {
      // "cycle entry I (of last_cycle L): FIELD is VALUE; LIMIT", at working_storage.FIELD[I].
      const auto entry = [&](const char* name, u16 value, const std::string& limit) {
        const std::string field = std::string(name) + "[" + std::to_string(i) + "]";
        FindingWords w = words(field, with_commas(value), limit);
        w.sentence = "cycle entry " + std::to_string(i) + " (of last_cycle " +
                     std::to_string(last) + "): " + name + " is " + w.value + "; " + limit;
        FindingWords project = w;
        project.sentence = "working_storage." + field + " is " + w.value + "; " + limit +
                           " (the cycle table holds " + std::to_string(last + 1) +
                           " active entries)";
        error(w, "working_storage." + field, project);
      };
      const u16 first = show_.cycle_word(field::kFirstColour, i);
      const u16 start = show_.cycle_word(field::kStartOffset, i);
      const u16 end = show_.cycle_word(field::kEndOffset, i);
      const u16 length = show_.cycle_word(field::kByteLength, i);
      // The start offset is compared only with a usable first colour, so one bad colour does not
      // also give a finding about its offset. For colour 16 the offset must be 48.
      if (first > 254) {
        entry("first_colour", first, "at most 254 (a range ends before colour 256)");
      } else if (start != first * 3) {
        entry("start_offset", start, "first_colour × 3 is " + with_commas(first * 3));
      }
      if (end % 3 != 0 || end > kLastEndOffset) {
        entry("end_offset", end,
              "a multiple of 3 up to 765 (end colour × 3, end colour at most 255)");
      } else if (end <= start) {
        entry("end_offset", end,
              "above start_offset " + with_commas(start) + " (a range holds at least one colour)");
      }
      // The length is compared only when the range is in order; otherwise the end offset has been
      // reported and the difference would mean nothing. Colours 16 to 32 give offsets 48 and 96
      // and a length of 48. The test for 0 below is thus reached only for a range out of order.
      if (end > start && length != end - start) {
        entry("byte_length", length, "end_offset − start_offset is " + with_commas(end - start));
      } else if (length == 0) {
        entry("byte_length", 0, "at least 3 (one colour)");
      }
    }
  }

  // The first pass of the script so far: the speed and the number of active cycles.
  struct ScriptPass {
    u16 speed = 0;
    int cycles = 0;
    int fewest = 0, most = 0;  // the fewest and the most cycles active so far
    bool glyph_seen = false;
    bool speed_changed = false;          // a SPEED_UP or SLOW_DOWN came before
    std::optional<int> last_speed_code;  // its byte
    // Used as a stack, since a removal takes the newest cycle. What is left at the end of the pass
    // are the additions that no removal undid.
    std::vector<int> added;              // the bytes of the CYCLE_ADDs this pass still has
    std::optional<int> first_unadded;    // a removal of a cycle that the pass did not add
    std::set<std::string> reported;      // one line per kind of problem
  };

  // A finding about a script byte, once per kind of problem.
  void once(ScriptPass& pass, const std::string& kind, FindingWords w, const ScriptItem& item,
            std::optional<FindingWords> project) {
    // The insertion fails for a kind seen before, so a mistake repeated all through the script is
    // reported at its first place only.
    if (!pass.reported.insert(kind).second) return;
    error(std::move(w), "", std::move(project)).script_byte = item.pos;
  }

  void check_glyph(ScriptPass& pass, const ScriptItem& item) {
    pass.glyph_seen = true;
    glyphs_used_.insert(item.code);
    const u16 speed = pass.speed;
    const u16 width = show_.glyph_width();
    // Progress is below width - 1 on a frame that takes no glyph, so at most width - 2, and adding
    // the speed must not pass 255; that gives width + speed at most 257. With width 16 it is 14 +
    // 241 = 255. The test of the reported kinds must stay here: without it the code below could
    // alter an unrelated last finding.
    if (speed >= 0x8000 || width + speed <= 257 || pass.reported.count("257")) return;
    const std::string most = std::to_string(std::max(0, 257 - int(width)));
    const std::string limit = "at most " + most + " with glyph_width " + std::to_string(width) +
                              " (glyph_width + scroll_speed at most 257: glyph_progress counts "
                              "in 8 bits)";
    once(pass, "257",
         words("glyph_width + scroll_speed", with_commas(width) + " + " + with_commas(speed),
               "at most 257 (glyph_progress counts in 8 bits)"),
         item,
         pass.speed_changed
             ? sentence("the speed is " + with_commas(speed) + " here, after the {speed+} and " +
                        "{speed-} before it; " + limit)
             : words("scroller.scroll_speed", with_commas(speed), limit));
    // With no speed code before this glyph, the stored speed is the cause, so the finding points
    // to that setting and not to the script byte.
    if (!pass.speed_changed) {
      Finding& f = findings_.back();
      f.key = "scroller.scroll_speed";
      f.at_script_byte = false;
    }
  }

  // The speed keeps to its range at every code, not only where a glyph is taken: after each
  // SPEED_UP and SLOW_DOWN (and as stored, see check_script).
  void check_speed(ScriptPass& pass, const ScriptItem& item, const char* what) {
    const u16 speed = pass.speed;
    const std::string command = command_name(item);
    // The speed is an unsigned word, so one step below 0 gives 65,535; values from 8000h up are
    // taken as negative and shown as such, here -1.
    if (speed >= 0x8000) {
      const std::string to = std::to_string(static_cast<s16>(speed));
      once(pass, "below",
           sentence(std::string(what) + " takes scroll_speed to " + to + "; never below 0"), item,
           sentence(command + " takes the speed to " + to + "; never below 0 (one {speed-} " +
                    "too many)"));
    } else if (height_ok() && speed > used_size()) {
      const std::string limit =
          "at most the used size " + with_commas(used_size()) + " of the scroll buffer";
      once(pass, "above",
           sentence(std::string(what) + " takes scroll_speed to " + with_commas(speed) + "; " +
                    limit),
           item, sentence(command + " takes the speed to " + with_commas(speed) + "; " + limit));
    }
  }

  void check_cycle_add(ScriptPass& pass, const ScriptItem& item) {
    const u8 first = item.parameters[0];
    const u8 end = item.parameters[1];
    // The end colour is not part of the range, so equal values mean an empty one. The cycle is
    // still counted below, since the player's number of active cycles goes up all the same.
    if (first >= end) {
      const std::string range = std::to_string(first) + " to " + std::to_string(end);
      once(pass, "add-range",
           sentence("CYCLE_ADD from colour " + range + "; first_colour must be below end_colour"),
           item,
           sentence("{cycle " + std::to_string(first) + " " + std::to_string(end) +
                    " ...} turns no colour: FIRST must be below END (END is not turned)"));
    }
    pass.added.push_back(item.pos);
    if (++pass.cycles > kMaxCycles) {
      once(pass, "21st",
           sentence("CYCLE_ADD makes a 21st active cycle; at most 20 are active at once"), item,
           sentence("this {cycle} makes a 21st active cycle; at most 20 are active at once (a "
                    "{drop} or {restore} removes the newest)"));
      // The count is held at 20, so that the codes after this one are judged from a full table and
      // not from an impossible number.
      pass.cycles = kMaxCycles;
    }
    pass.most = std::max(pass.most, pass.cycles);
  }

  void check_cycle_removal(ScriptPass& pass, const ScriptItem& item) {
    // With nothing left of this pass's own additions, the removal takes a cycle that was active
    // before the pass. The first such byte is kept for the balance finding.
    if (pass.added.empty() && !pass.first_unadded) pass.first_unadded = item.pos;
    if (!pass.added.empty()) pass.added.pop_back();
    // The count stays at 0 when there is nothing to remove, so it does not go negative and later
    // additions are counted from 0.
    if (pass.cycles == 0) {
      const char* name = item.is(ScriptCode::CYCLE_DROP) ? "CYCLE_DROP" : "CYCLE_RESTORE";
      once(pass, "none",
           sentence(std::string(name) +
                    " with no active cycle; a cycle must be active to be removed"),
           item,
           sentence(std::string(command_name(item)) +
                    " with no active cycle; a cycle must be active to be removed (a {cycle} "
                    "before it adds one)"));
    } else {
      --pass.cycles;
    }
    pass.fewest = std::min(pass.fewest, pass.cycles);
  }

  void check_palette_copy(ScriptPass& pass, const ScriptItem& item) {
    const int first = item.parameters[0];
    const int end = item.parameters[1];
    const int dest = item.parameters[2];
    const std::string copy = "{copy " + std::to_string(first) + " " + std::to_string(end) + " " +
                             std::to_string(dest) + "}";
    if (first >= end) {
      once(pass, "copy-range",
           sentence("PALETTE_COPY from colour " + std::to_string(first) + " to " +
                    std::to_string(end) + "; source_first must be below source_end"),
           item, sentence(copy + " copies no colour: FIRST must be below END (END is not copied)"));
    } else if (dest + (end - first) > 256) {
      once(pass, "copy-dest",
           sentence("PALETTE_COPY of " + std::to_string(end - first) + " colours to colour " +
                    std::to_string(dest) + " runs past colour 255"),
           item,
           sentence(copy + " copies " + std::to_string(end - first) + " colours to colour " +
                    std::to_string(dest) + " and on, past colour 255; DEST at most " +
                    std::to_string(256 - (end - first))));
    }
  }

  void check_item(ScriptPass& pass, const ScriptItem& item) {
    if (item.glyph) return check_glyph(pass, item);
    // The speed is changed before check_speed is called, because that judges the speed the code
    // leads to. RESTART needs nothing here; the walk ends there and check_script deals with it.
    switch (static_cast<ScriptCode>(item.code)) {
      case ScriptCode::RESTART:
        break;
      case ScriptCode::SPEED_UP:
        ++pass.speed;
        pass.speed_changed = true;
        pass.last_speed_code = item.pos;
        check_speed(pass, item, "SPEED_UP");
        break;
      case ScriptCode::SLOW_DOWN:
        --pass.speed;
        pass.speed_changed = true;
        pass.last_speed_code = item.pos;
        check_speed(pass, item, "SLOW_DOWN");
        break;
      case ScriptCode::CYCLE_ADD:
        check_cycle_add(pass, item);
        break;
      case ScriptCode::CYCLE_RESTORE:
      case ScriptCode::CYCLE_DROP:
        check_cycle_removal(pass, item);
        break;
      case ScriptCode::PALETTE_COPY:
        check_palette_copy(pass, item);
        break;
    }
  }

  // A pass that leaves more or fewer cycles active than it found: the player plays it, and on a
  // later pass the cycle table overruns into the scroller's settings (or a removal finds none).
  // It is a warning for a stored show and an error for a project, said at the command that the
  // pass does not balance, with when the show would break.
  void check_cycle_balance(const ScriptPass& pass, int start_cycles) {
    const int change = pass.cycles - start_cycles;
    // The return also protects the divisions below, which divide by the change.
    if (change == 0) return;
    Finding& f = add(Finding::Kind::kWarning,
                     sentence("one pass of the script changes the number of active cycles by " +
                              std::to_string(change) +
                              "; after enough passes it breaks the "
                              "cycle limits"),
                     "files.script");
    f.project_kind = Finding::Kind::kError;
    // The pass on which the count first leaves 0 to 20, and about when.
    const int broken_pass =
        change > 0 ? (kMaxCycles - pass.most) / change + 2 : pass.fewest / -change + 2;
    const std::uint64_t pass_frames = frames_of_first_pass(show_);
    const std::string when =
        "on pass " + std::to_string(broken_pass) +
        (pass_frames > 0 ? " (after about " + show_time(double(pass_frames) * (broken_pass - 1)) +
                               " of the show)"
                         : "");
    if (change > 0) {
      // The list cannot be empty here: every addition is pushed, and a removal that pops one also
      // lowers the count unless that is 0. Its front is the oldest addition still in place.
      f.project_script_byte = pass.added.front();
      f.project_words = sentence(
          "this {cycle} is not removed before {restart}, so every pass of the script adds " +
          std::string(change == 1 ? "a cycle" : std::to_string(change) + " cycles") + ": " + when +
          " a 21st overruns the cycle table and the show breaks; put {drop} (or " +
          "{restore}) before {restart}");
    } else {
      f.project_script_byte = pass.first_unadded;
      f.project_words = sentence(
          "this removes a cycle that the pass did not add, so every pass of the script leaves " +
          std::string(change == -1 ? "one cycle" : std::to_string(-change) + " cycles") +
          " fewer: " + when + " it removes one with none active and the show breaks; add the " +
          "cycle with {cycle} before it in the same pass, or take it out");
    }
  }

  // Walks the script from byte 0 to its first RESTART as the player reads it, tracking the
  // speed and the number of active cycles.
  void check_script() {
    // last_cycle may be out of range and already reported; clamping gives the walk a start from 0
    // to 20 in any case.
    const int start_cycles = std::clamp<int>(show_.last_cycle() + 1, 0, kMaxCycles);
    const u16 start_speed = show_.scroll_speed();
    ScriptPass pass;
    pass.speed = start_speed;
    pass.cycles = pass.fewest = pass.most = start_cycles;
    if (height_ok() && start_speed > used_size()) {
      // Marking the kind as reported keeps check_speed from repeating, at each later speed code,
      // what the stored speed already causes.
      pass.reported.insert("above");
      error(words("scroll_speed", with_commas(start_speed),
                  "at most the used size " + with_commas(used_size()) + " of the scroll buffer"),
            "scroller.scroll_speed");
    }
    const ScriptWalkEnd end =
        walk_script(show_, [&](const ScriptItem& item) { check_item(pass, item); });

    if (!end.restart_found) {
      error(sentence("script has no RESTART within its 4,000 bytes (read from byte 0, "
                     "parameters belonging to their codes)"),
            "script.end",
            sentence("the script has no {restart} within its 4,000 bytes; put {restart} at its "
                     "end, where the text starts again"));
      // Without a RESTART there is no complete pass, so the comparisons of speed and cycles below
      // would have no meaning.
      return;
    }
    if (!pass.glyph_seen) {
      error(sentence("script has no glyph code before its first RESTART at byte " +
                     with_commas(end.pos) + "; the player would read it without end"),
            "",
            sentence("no text before this {restart}: the player would read the script "
                     "without end; write text before it"))
          .project_script_byte = end.pos;
      return;
    }
    if (pass.speed != start_speed) {
      // The difference is taken in 16 bits and read as signed: from 2 down to 1 gives 65,535,
      // shown as -1.
      const std::string by = std::to_string(static_cast<s16>(u16(pass.speed - start_speed)));
      Finding& f = add(Finding::Kind::kWarning,
                       sentence("one pass of the script changes scroll_speed by " + by +
                                "; after enough passes it breaks the speed limits"),
                       "files.script",
                       sentence("the {speed+} and {speed-} of one pass of the script change the "
                                "speed by " +
                                by +
                                ": after enough passes it breaks the speed "
                                "limits; give each {speed+} a {speed-} before {restart}"));
      // This is set whenever the speeds differ, because only the two speed codes change the speed
      // and both record their byte.
      f.project_script_byte = pass.last_speed_code;
    }
    check_cycle_balance(pass, start_cycles);
  }

  void check_glyph_cells() {
    // Only codes that the script uses before its RESTART are checked; the offsets of other codes
    // may hold anything.
    if (glyphs_used_.empty()) return;
    const long h = show_.glyph_height();
    const long w = show_.glyph_width();
    int listed = 0;
    int more = 0;
    for (u8 code : glyphs_used_) {
      const long offset = show_.glyph_offset(code);
      // The offset just past the cell's last pixel, in long so that nothing wraps at 65,536. A 16
      // × 16 cell at 58,880 ends at 63,696 and fits; one line lower, at 59,200, it ends at 64,016.
      const long end = offset + (h - 1) * 320 + w;
      if (h < 1 || end <= kFontSheetSize) continue;
      if (listed++ >= kMaxListed) {
        ++more;
        continue;
      }
      const std::string cell = std::to_string(w) + " × " + std::to_string(h) + " cell";
      // The lowest line for the cell at the same x. For the 16 × 16 cell at x 0 it is 63,984 / 320
      // = 199, less 15 rows, so 184. A negative result means no line fits, and the advice is left
      // out.
      const long lowest = (kFontSheetSize - w - offset % 320) / 320 - (h - 1);
      error(words("glyph_offsets[" + byte_hex(code) + "]", with_commas(offset),
                  "the " + cell + " ends at " + with_commas(end) +
                      "; at most 64,000 (the font sheet)",
                  ':'),
            "glyphs." + byte_hex(code),
            words("glyphs." + byte_hex(code), xy_text(static_cast<u16>(offset)),
                  "the " + cell + " runs past the font sheet's end" +
                      (lowest >= 0 ? "; y at most " + std::to_string(lowest) +
                                         " with glyph_height " + std::to_string(h)
                                   : ""),
                  ':'));
    }
    if (more > 0) {
      error(sentence("and " + with_commas(more) + " more glyph cells outside the font sheet"),
            "glyphs",
            sentence("and " + with_commas(more) +
                     " more glyph cells run past the font "
                     "sheet's end"));
    }
  }

  const ShowImage& show_;
  std::vector<Finding> findings_;
  // A set, so a code is checked once however often the script uses it, and the findings come in
  // ascending order of code.
  std::set<u8> glyphs_used_;
};

}  // namespace

std::string FindingWords::text() const {
  if (!sentence.empty()) return sentence;
  // Gives, for example, "glyph_height is 0; at least 1".
  return field + " is " + value + separator + " " + limit;
}

std::vector<Finding> validate_show(const ShowImage& show) {
  return Checker(show).run();
}

// Looks at the kind for a stored show and not at project_kind, so a script whose cycles do not
// balance does not count as an error here.
bool has_errors(const std::vector<Finding>& findings) {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.kind == Finding::Kind::kError; });
}

std::vector<Finding> validate_show_file(const ShowFile& file) {
  Pc pc;
  load_show(pc, file);
  // The ShowImage only points into the memory of pc, so the check has to finish before pc goes out
  // of scope; the findings are returned by value.
  return validate_show(ShowImage(pc.memory()));
}

std::string finding_text(const Finding& f) {
  // Tests whether a byte is set and not its value, so a finding at script byte 0 still gets its
  // prefix.
  if (!f.script_byte) return f.text();
  return "script byte " + with_commas(*f.script_byte) + ": " + f.text();
}

std::string finding_line(const Finding& f) {
  // Errors carry no prefix; only warnings are marked.
  return (f.kind == Finding::Kind::kWarning ? "warning: " : "") + finding_text(f);
}

std::string finding_line(const std::string& label, const Finding& f) {
  return label + ": " + finding_line(f);
}

// Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about the same text built with
// operator+ when it is inlined.
std::string xy_text(u16 offset) {
  std::string text = "[";
  // The offset is split by the 320 pixels of a line: 6,410 becomes "[10, 20]".
  text += std::to_string(offset % 320);
  text += ", ";
  text += std::to_string(offset / 320);
  text += "]";
  return text;
}

}  // namespace sp
