/*
 * Turns recording settings into an open recorder. The path's lower-cased extension picks a row of
 * the format table, and the row's own name check, if it has one, runs before the row is returned.
 * open_recorder() checks the settings first, then looks for ffmpeg if the row needs it, and only
 * then calls the row's open function. One '%' scanner serves both the test for a numbered name and
 * the building of each file name, so the two accept the same patterns.
 */
#include "host/record/recorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <vector>

#include "host/record/video_pipe.h"
#include "pc/machine.h"

namespace sp {
namespace fs = std::filesystem;

namespace {

// The position of the one %d or %0Nd in a name and its length; throws for any other '%'.
struct Directive {
  std::size_t at = std::string::npos;
  std::size_t length = 0;
  int width = 0;
};

Directive find_directive(const std::string& name) {
  Directive found;
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] != '%') continue;
    std::size_t j = i + 1;
    int width = 0;
    if (j < name.size() && name[j] == '0') {
      ++j;
      // The bound on width stops the loop after at most a few significant digits, so a long run of
      // them cannot overflow the int: "%0123d" stops at 123 and is refused below.
      while (j < name.size() && std::isdigit(static_cast<unsigned char>(name[j])) && width < 100) {
        width = width * 10 + (name[j++] - '0');
      }
      // Moving j to the end makes the next test throw, so "%0d" (width 0) and "%012d" (width 12)
      // get the same message as any other bad '%'.
      if (width == 0 || width > 9) j = name.size();  // not a valid width
    }
    if (j >= name.size() || name[j] != 'd') {
      throw RecordUsageError("--record: " + name +
                             ": '%' must begin %d or %0Nd (N from 1 to 9), the frame number");
    }
    if (found.at != std::string::npos) {
      throw RecordUsageError("--record: " + name + ": only one %d may stand in the name");
    }
    // The length runs from '%' through 'd': in "out-%04d.png" i is 4 and j is 7, which gives
    // length 4 and width 4. A plain %d keeps width 0.
    found = {i, j + 1 - i, width};
    i = j;
  }
  return found;
}

std::string lower(std::string text) {
  // std::tolower() is undefined for negative values, which a plain char may hold, hence the cast.
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// ".a, .b or .c": the extensions of `formats`.
std::string listed(const std::vector<std::string_view>& extensions, const char* last_word) {
  std::string text;
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) text += i + 1 == extensions.size() ? std::string(" ") + last_word + " " : ", ";
    text += extensions[i];
  }
  return text;
}

}  // namespace

bool is_sequence_pattern(const std::string& name) {
  return find_directive(name).at != std::string::npos;
}

const RecordFormat& record_format(const fs::path& path) {
  const std::string extension = lower(path.extension().string());
  std::vector<std::string_view> known;
  for (const RecordFormat& format : record_formats()) {
    if (format.extension == extension) {
      if (format.check_name != nullptr) format.check_name(path);
      return format;
    }
    known.push_back(format.extension);
  }
  throw RecordUsageError("--record: " + path.string() + ": unknown format '" + extension +
                         "'; name a " + listed(known, "or") + " file");
}

void check_record_settings(const RecordSettings& settings) {
  if (settings.scale < 1 || settings.scale > kMaxRecordScale) {
    throw RecordUsageError("--record-scale: " + std::to_string(settings.scale) +
                           ": write a number from 1 to " + std::to_string(kMaxRecordScale));
  }
  record_format(settings.path);
}

u32 end_hold_frames(double seconds) {
  // Clamping comes before the conversion, so a negative time gives 0 frames and a huge one cannot
  // overflow. Below the cap, 2 seconds at 70.086 frames a second are 140.17 and round to 140.
  return static_cast<u32>(
      std::lround(std::clamp(seconds, 0.0, kMaxEndHoldSeconds) * machine::kFramesPerSecond));
}

std::string sequence_file_name(const std::string& pattern, u32 frame) {
  const Directive d = find_directive(pattern);
  if (d.at == std::string::npos) return pattern;
  // Sixteen bytes are enough: the width is at most 9 and a u32 has at most 10 digits. The width is
  // a minimum, so frame 12345 under %04d is written in full.
  char number[16];
  std::snprintf(number, sizeof number, "%0*u", d.width, frame);
  return pattern.substr(0, d.at) + number + pattern.substr(d.at + d.length);
}

std::unique_ptr<Recorder> open_recorder(const RecordSettings& settings) {
  check_record_settings(settings);
  const RecordFormat& format = record_format(settings.path);
  if (format.needs_ffmpeg && !find_ffmpeg()) {
    std::vector<std::string_view> without;
    for (const RecordFormat& f : record_formats()) {
      if (!f.needs_ffmpeg) without.push_back(f.extension);
    }
    // Sorted, so the message does not depend on the order of the table.
    std::sort(without.begin(), without.end());
    throw std::runtime_error("cannot record " + settings.path.string() +
                             ": ffmpeg is not installed (on Debian: apt-get install ffmpeg); " +
                             listed(without, "and") + " need no ffmpeg");
  }
  return format.open(settings);
}

}  // namespace sp
