/*
 * Turns the tables of show.toml that describe a scroller path, a tile order or palette gradients
 * into the points or bytes they stand for. Each entry point wraps its table in a Settings object,
 * reads the keys that apply, then calls no_other_keys before the generator runs. That order
 * matters: a key counts as known once it has been read, so a check made too early would refuse
 * valid settings. Mistakes found here are thrown as ProjectError, opening with the place in the
 * project file where there is a node to point at.
 */
#include "authoring/generator_settings.h"

#include <algorithm>
#include <cmath>

#include "authoring/tile_orders.h"
#include "show/show_image.h"
#include "util/text.h"

namespace sp::authoring {
namespace {

// Takes line and column from the position that toml++ keeps with each parsed node.
std::string where(const toml::node& n) {
  const auto& r = n.source();
  return std::string(kProjectFile) + ":" + std::to_string(r.begin.line) + ":" +
         std::to_string(r.begin.column) + ": ";
}

// The settings of one generator: each key read once, and any other key refused.
class Settings {
 public:
  Settings(const toml::table& table, std::string what) : table_(table), what_(std::move(what)) {}

  // The typed reads go through here. The key is noted even if the table lacks it, so the list in
  // no_other_keys also names optional keys the user left out.
  const toml::node* get(const char* key) {
    known_.push_back(key);
    return table_.get(key);
  }

  // Accepts a TOML integer as well as a float, so y = 150 and y = 150.0 mean the same. TOML can
  // also write nan and inf; they are refused before the range test, which a NaN would pass because
  // its comparisons are false.
  double number(const char* key, double fallback, double low, double high) {
    const toml::node* n = get(key);
    if (n == nullptr) return fallback;
    const std::optional<double> v = n->is_integer()          ? double(n->as_integer()->get())
                                    : n->is_floating_point() ? n->as_floating_point()->get()
                                                             : std::optional<double>();
    if (!v || !std::isfinite(*v)) throw ProjectError(where(*n) + name(key) + " must be a number");
    if (*v < low || *v > high) {
      throw ProjectError(where(*n) + name(key) + " is " + text_of(*v) + "; it is " + text_of(low) +
                         " to " + text_of(high));
    }
    return *v;
  }

  int whole(const char* key, int fallback, int low, int high) {
    const toml::node* n = get(key);
    if (n == nullptr) return fallback;
    if (!n->is_integer()) throw ProjectError(where(*n) + name(key) + " must be a whole number");
    // Stays in 64 bits until the range test is done, so a huge value cannot wrap into the range by
    // the cast to int.
    const auto v = n->as_integer()->get();
    if (v < low || v > high) {
      throw ProjectError(where(*n) + name(key) + " is " + std::to_string(v) + "; it is " +
                         std::to_string(low) + " to " + with_commas(std::uint64_t(high)));
    }
    return int(v);
  }

  // Passing nullopt as the fallback makes the key required.
  PathPoint point(const char* key, std::optional<PathPoint> fallback) {
    const toml::node* n = get(key);
    if (n == nullptr) {
      if (fallback) return *fallback;
      throw ProjectError(where(table_) + what_ + " needs " + key + " = [x, y]");
    }
    const toml::array* a = n->as_array();
    if (a == nullptr || a->size() != 2 || !(*a)[0].is_integer() || !(*a)[1].is_integer()) {
      throw ProjectError(where(*n) + name(key) + " must be [x, y], two whole numbers");
    }
    // Clamped rather than refused: the limit fits an int, leaves room to subtract two points, and
    // is still far off the screen, so path_setting's own checks catch such a point later.
    // 9000000000 becomes 100000.
    return {int(std::clamp<std::int64_t>((*a)[0].as_integer()->get(), -100000, 100000)),
            int(std::clamp<std::int64_t>((*a)[1].as_integer()->get(), -100000, 100000))};
  }

  std::string string(const char* key) {
    const toml::node* n = get(key);
    if (n == nullptr) throw ProjectError(where(table_) + what_ + " needs " + key + " = \"...\"");
    if (!n->is_string()) throw ProjectError(where(*n) + name(key) + " must be a string");
    return n->as_string()->get();
  }

  std::array<u8, 3> colour(const char* key) {
    const std::string text = string(key);
    const auto rgb = parse_hex_colour(text);
    if (!rgb) {
      // string() has already thrown if the key is missing, so this lookup finds a node. It goes to
      // the table directly because the key is noted by then.
      throw ProjectError(where(*table_.get(key)) + name(key) + " is \"" + text +
                         "\"; a colour is written \"#RRGGBB\" in hexadecimal");
    }
    return *rgb;
  }

  // Refuses a key that no read asked for.
  void no_other_keys() const {
    // Call it after the last read. It stops at the first unknown key and lists the known ones in
    // the order they were read.
    for (const auto& [k, v] : table_) {
      if (std::find(known_.begin(), known_.end(), k.str()) != known_.end()) continue;
      std::string list;
      for (const auto& s : known_) list += (list.empty() ? "" : ", ") + std::string(s);
      throw ProjectError(where(v) + "unknown key '" + std::string(k.str()) + "' in " + what_ +
                         "; its keys are " + list);
    }
  }

  std::string name(const char* key) const { return what_ + "." + key; }

 private:
  // Writes limits and values as a user would: 204.0 becomes "204", and 0.5, which to_string gives
  // as "0.500000", becomes "0.5".
  static std::string text_of(double v) {
    if (v == std::floor(v) && std::abs(v) < 1e9) return std::to_string(std::int64_t(v));
    std::string s = std::to_string(v);
    while (s.back() == '0') s.pop_back();
    return s;
  }

  // A reference, so the parsed table has to outlive this object.
  const toml::table& table_;
  std::string what_;
  // Views of the key names passed in, not copies; the callers here pass string literals, which
  // last.
  std::vector<std::string_view> known_;
};

constexpr const char* kShapes = "wave, circle, line or drawn";

}  // namespace

std::vector<PathPoint> path_setting(const toml::table& spec, int glyph_height,
                                    const ProjectReader& read, const PngCodec& png,
                                    std::string& file_read) {
  Settings s(spec, "scroller.path");
  // Read through `s`, so that "shape" itself counts as a known key in no_other_keys.
  const toml::node* shape_node = s.get("shape");
  if (shape_node == nullptr || !shape_node->is_string()) {
    throw ProjectError(where(shape_node != nullptr ? *shape_node : spec) +
                       "scroller.path as a table needs shape = \"wave\", \"circle\", \"line\" or "
                       "\"drawn\" (or write the path as a list of [x, y])");
  }
  const std::string shape = shape_node->as_string()->get();
  std::vector<PathPoint> path;
  try {
    if (shape == "wave") {
      WavePath w;
      w.centre = s.number("y", 100, 0, 204);
      w.amplitude = s.number("amplitude", 0, -204, 204);
      w.wavelength = s.number("wavelength", 320, 1, 100000);
      w.phase = s.number("phase", 0, -36000, 36000);
      w.left = s.whole("left", 0, 0, 319);
      w.right = s.whole("right", 319, 0, 319);
      // Each shape reads only its own keys before this check, so a radius given for a wave is
      // refused instead of ignored.
      s.no_other_keys();
      path = wave_path(w);
    } else if (shape == "circle") {
      CirclePath c;
      const PathPoint centre = s.point("centre", PathPoint{160, 100});
      c.centre_x = centre.x;
      c.centre_y = centre.y;
      c.radius = s.number("radius", 50, 1, 1273);
      c.start = s.number("start", 180, -36000, 36000);
      c.columns = s.whole("columns", 0, 0, kMaxScrollerWidth);
      s.no_other_keys();
      path = circle_path(c);
    } else if (shape == "line") {
      const PathPoint from = s.point("from", std::nullopt);
      const PathPoint to = s.point("to", std::nullopt);
      s.no_other_keys();
      // Tested on the end points, so an overlong line is refused before line_path builds it.
      if (std::max(std::abs(to.x - from.x), std::abs(to.y - from.y)) >= kMaxScrollerWidth) {
        throw ProjectError(where(spec) + "scroller.path: the line is longer than the scroller's " +
                           "8,001 columns");
      }
      path = line_path(from, to);
    } else if (shape == "drawn") {
      const std::string name = s.string("file");
      s.no_other_keys();
      const auto bytes = read(name, kMaxPngFileSize, "a PNG");
      // Set only for a drawn path, once the read has returned; the other shapes leave the caller's
      // string alone.
      file_read = name;
      PngPicture picture;
      try {
        picture = png.read(bytes, name);
      } catch (const PngError& e) {
        throw ProjectError(e.what());
      }
      path = drawn_path(picture, glyph_height, name);
      // Thrown as GeneratorError on purpose of the handler below, which puts the table's place in
      // front of the message.
      if (path.empty()) throw GeneratorError(name + ": no column of the picture holds the line");
    } else {
      throw ProjectError(where(*shape_node) + "scroller.path.shape is \"" + shape + "\"; it is " +
                         kShapes);
    }
  } catch (const GeneratorError& e) {
    throw ProjectError(where(spec) + "scroller.path: " + e.what());
  }
  // One check for all shapes, since a wave or circle with valid settings can still leave the
  // screen. The last condition keeps y * 320 + x within 16 bits: in row 204, x = 255 gives 65535
  // and passes, while x = 256 is refused.
  for (std::size_t c = 0; c < path.size(); ++c) {
    const PathPoint p = path[c];
    if (p.x < 0 || p.x > 319 || p.y < 0 || p.y > 204 || p.y * 320 + p.x > 0xFFFF) {
      throw ProjectError(where(spec) + "scroller.path: the " + shape + "'s column " +
                         std::to_string(c) + " is at [" + std::to_string(p.x) + ", " +
                         std::to_string(p.y) + "], off the screen (x 0 to 319, y 0 to 204)");
    }
  }
  return path;
}

std::optional<std::vector<u8>> tile_order_setting(const toml::node& setting,
                                                  const std::string& what) {
  if (const toml::value<std::string>* name = setting.as_string()) {
    if (name->get() == "random") {
      throw ProjectError(where(setting) + what +
                         " = \"random\" needs a seed: write { order = \"random\", seed = 1 }");
    }
    // An unknown name gives nothing here instead of an error, because a plain string may also name
    // a file.
    return named_tile_order(name->get());
  }
  const toml::table* table = setting.as_table();
  if (table == nullptr) return std::nullopt;
  Settings s(*table, what);
  const toml::node* order = s.get("order");
  if (order == nullptr || !order->is_string()) {
    throw ProjectError(where(order != nullptr ? *order : setting) + what +
                       " as a table needs order = \"" + kTileOrderNames + "\"");
  }
  // The upper limit is the largest int, so the seed is never negative and converts to u32
  // unchanged.
  const int seed = s.whole("seed", 1, 0, 0x7FFFFFFF);
  s.no_other_keys();
  auto bytes = named_tile_order(order->as_string()->get(), u32(seed));
  // Inside a table the order cannot be a file's name, so here an unknown name is an error.
  if (!bytes) {
    throw ProjectError(where(*order) + what + ".order is \"" + order->as_string()->get() +
                       "\"; it is " + kTileOrderNames);
  }
  return bytes;
}

void apply_palette_settings(const toml::table& palette, std::span<u8> palette_values) {
  const toml::node* gradients = palette.get("gradients");
  if (gradients == nullptr) return;
  const toml::array* list = gradients->as_array();
  if (list == nullptr) {
    throw ProjectError(where(*gradients) +
                       "palette.gradients must be a list of { first = N, last = N, from = "
                       "\"#RRGGBB\", to = \"#RRGGBB\" }");
  }
  // Applied in the order of the list: where two gradients overlap, the later one overwrites the
  // earlier.
  for (std::size_t i = 0; i < list->size(); ++i) {
    const std::string what = "palette.gradients[" + std::to_string(i) + "]";
    const toml::table* g = (*list)[i].as_table();
    if (g == nullptr) {
      throw ProjectError(where((*list)[i]) + what +
                         " must be { first = N, last = N, from = \"#RRGGBB\", to = \"#RRGGBB\" }");
    }
    Settings s(*g, what);
    // Looked up directly because whole() would take its fallback for a missing key, and a gradient
    // without `first` would quietly start at entry 0.
    if (g->get("first") == nullptr || g->get("last") == nullptr) {
      throw ProjectError(where(*g) + what +
                         " needs first and last, the palette entries it runs "
                         "between");
    }
    const int first = s.whole("first", 0, 0, 255);
    const int last = s.whole("last", 0, 0, 255);
    const auto from = s.colour("from");
    const auto to = s.colour("to");
    s.no_other_keys();
    const auto values = palette_gradient(first, last, from, to);
    // An entry takes three values, and the copy starts at the lower of the two ends, as `first`
    // may be above `last`: both 80 to 95 and 95 to 80 start at value 240.
    std::copy(values.begin(), values.end(),
              palette_values.begin() + std::ptrdiff_t(3 * std::min(first, last)));
  }
}

}  // namespace sp::authoring
