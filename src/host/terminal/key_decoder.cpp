/*
 * Decodes the bytes a terminal sends into named keys with modifiers, and turns such a key into the
 * bytes of a keyboard stroke. feed() takes one byte at a time through a state machine that keeps
 * state_, parameters_ and utf8_left_ between calls, and appends to keys what a byte completes. Esc
 * alone looks like the start of a sequence, so it is held back until another byte comes or the
 * caller, after a pause, calls time_out(). key_stroke_bytes() works on a finished key and uses
 * none of that state.
 */
#include "host/terminal/key_decoder.h"

#include <array>
#include <cstdlib>
#include <string_view>

#include "run/key_list.h"

namespace sp {
namespace {

constexpr u8 kEsc = 0x1B;
// The limit keeps parameters_ from growing without end when no final byte comes.
constexpr std::size_t kMaxParameters = 16;  // longer sequences are no key's and are dropped

// The key and shift that type a printable ASCII character on a US layout.
struct Typed {
  const char* name = nullptr;
  bool shift = false;
};

// The name is that of the unshifted key, so '!' gives "1" with shift. The table is built on the
// first call; control codes, 7Fh and bytes from 128 up give a null name.
Typed typed(u8 c) {
  static const std::array<Typed, 128> table = [] {
    std::array<Typed, 128> t{};
    static const char* const kLetters[26] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                             "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                             "s", "t", "u", "v", "w", "x", "y", "z"};
    static const char* const kDigits[10] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    for (int i = 0; i < 26; ++i) {
      t['a' + i] = {kLetters[i], false};
      t['A' + i] = {kLetters[i], true};
    }
    for (int i = 0; i < 10; ++i) t['0' + i] = {kDigits[i], false};
    // The position in the string is the digit: ')' at 0 is Shift+0 and '!' at 1 is Shift+1.
    const std::string_view shifted_digits = ")!@#$%^&*(";
    for (int i = 0; i < 10; ++i) t[static_cast<u8>(shifted_digits[i])] = {kDigits[i], true};
    struct Pair {
      char plain;
      char shifted;
      const char* name;
    };
    static const Pair kPairs[] = {
        {'-', '_', "minus"},     {'=', '+', "equals"},     {'[', '{', "lbracket"},
        {']', '}', "rbracket"},  {';', ':', "semicolon"},  {'\'', '"', "quote"},
        {'`', '~', "backquote"}, {'\\', '|', "backslash"}, {',', '<', "comma"},
        {'.', '>', "period"},    {'/', '?', "slash"},
    };
    for (const auto& p : kPairs) {
      t[static_cast<u8>(p.plain)] = {p.name, false};
      t[static_cast<u8>(p.shifted)] = {p.name, true};
    }
    t[' '] = {"space", false};
    return t;
  }();
  return c < 128 ? table[c] : Typed{};
}

// The key of the final byte of an SS3 sequence (cursor keys, F1-F4, the application keypad).
const char* ss3_key(u8 final_byte) {
  // The keypad codes lie 40h above the character on the key: 'p' (70h) for '0' (30h), 'k' (6Bh)
  // for '+' (2Bh). finish_csi() shares the cursor and function key letters.
  switch (final_byte) {
    case 'A':
      return "up";
    case 'B':
      return "down";
    case 'C':
      return "right";
    case 'D':
      return "left";
    case 'H':
      return "home";
    case 'F':
      return "end";
    case 'P':
      return "f1";
    case 'Q':
      return "f2";
    case 'R':
      return "f3";
    case 'S':
      return "f4";
    case 'M':
      return "kp-enter";
    case 'j':
      return "kp-multiply";
    case 'k':
      return "kp-plus";
    case 'm':
      return "kp-minus";
    case 'n':
      return "kp-period";
    case 'o':
      return "kp-divide";
    case 'p':
      return "kp0";
    case 'q':
      return "kp1";
    case 'r':
      return "kp2";
    case 's':
      return "kp3";
    case 't':
      return "kp4";
    case 'u':
      return "kp5";
    case 'v':
      return "kp6";
    case 'w':
      return "kp7";
    case 'x':
      return "kp8";
    case 'y':
      return "kp9";
    default:
      return nullptr;
  }
}

// The key of "ESC [ n ~".
const char* tilde_key(int n) {
  // Terminals differ on Home and End, hence two numbers for each. The function key numbers skip 16
  // and 22, so a key cannot be computed from n.
  switch (n) {
    case 1:
    case 7:
      return "home";
    case 2:
      return "insert";
    case 3:
      return "delete";
    case 4:
    case 8:
      return "end";
    case 5:
      return "pgup";
    case 6:
      return "pgdn";
    case 11:
      return "f1";
    case 12:
      return "f2";
    case 13:
      return "f3";
    case 14:
      return "f4";
    case 15:
      return "f5";
    case 17:
      return "f6";
    case 18:
      return "f7";
    case 19:
      return "f8";
    case 20:
      return "f9";
    case 21:
      return "f10";
    case 23:
      return "f11";
    case 24:
      return "f12";
    default:
      return nullptr;
  }
}

// The numbers of a parameter string "a;b;..." (missing ones 0).
std::vector<int> numbers(const std::string& parameters) {
  // Starting with one zero means that n[0] exists even for an empty string. "1;5" gives {1, 5} and
  // ";5" gives {0, 5}.
  std::vector<int> out{0};
  for (char c : parameters) {
    if (c == ';') {
      out.push_back(0);
    } else if (c >= '0' && c <= '9') {
      // The cap keeps a long run of digits from overflowing the int; characters other than digits
      // and ';' are passed over.
      out.back() = std::min(out.back() * 10 + (c - '0'), 9999);
    }
  }
  return out;
}

// A null name adds nothing, so callers can pass the result of a key lookup straight in.
void push(std::vector<TerminalKey>& keys, const char* name, int modifier_parameter, bool alt) {
  if (name == nullptr) return;
  TerminalKey key{name};
  // xterm's modifier parameter: 1 + (shift 1, alt 2, ctrl 4).
  const int m = modifier_parameter > 1 ? modifier_parameter - 1 : 0;
  // A parameter of 5 gives m = 4, Ctrl alone; 6 gives m = 5, Shift and Ctrl. A missing parameter
  // arrives as 0 and means no modifier, and bits above these three are ignored.
  key.shift = (m & 1) != 0;
  key.alt = alt || (m & 2) != 0;
  key.ctrl = (m & 4) != 0;
  keys.push_back(std::move(key));
}

}  // namespace

// Handles a byte that stands outside an escape sequence; `alt` says that an Esc came just before
// it.
void KeyDecoder::ground(u8 byte, bool alt, std::vector<TerminalKey>& keys) {
  if (byte >= 0x80) {
    // A character beyond ASCII: no key of the layout types it; skip its continuation bytes.
    if ((byte & 0xE0) == 0xC0) utf8_left_ = 1;
    // The lead byte tells how many bytes follow: E2h announces two. A stray continuation byte
    // (80h-BFh) matches none of the patterns and is dropped with the state unchanged.
    if ((byte & 0xF0) == 0xE0) utf8_left_ = 2;
    if ((byte & 0xF8) == 0xF0) utf8_left_ = 3;
    if (utf8_left_ > 0) state_ = State::kUtf8;
    return;
  }
  TerminalKey key;
  key.alt = alt;
  switch (byte) {
    case 0x09:
      key.name = "tab";
      break;
    case 0x0D:
    case 0x0A:
      key.name = "enter";
      break;
    case 0x08:
    case 0x7F:
      key.name = "backspace";
      break;
    case 0x00:
      key.name = "space", key.ctrl = true;
      break;
    // Ctrl leaves the low five bits of a character: 1Ch comes from '\' (5Ch) and 1Dh from ']'
    // (5Dh). 1Eh comes from '^' and 1Fh from '_', which sit on the 6 and minus keys.
    case 0x1C:
      key.name = "backslash", key.ctrl = true;
      break;
    case 0x1D:
      key.name = "rbracket", key.ctrl = true;
      break;
    case 0x1E:
      key.name = "6", key.ctrl = true;
      break;
    case 0x1F:
      key.name = "minus", key.ctrl = true;
      break;
    default:
      // 03h gives 'a' + 2, so Ctrl+C. Ctrl+H, I, J and M send the same bytes as Backspace, Tab and
      // Enter and were taken as those keys above.
      if (byte < 0x20) {
        // Ctrl+A to Ctrl+Z (Ctrl+[ is Esc, taken before).
        key.name = std::string(1, static_cast<char>('a' + byte - 1));
        key.ctrl = true;
      } else if (const Typed t = typed(byte); t.name != nullptr) {
        key.name = t.name;
        key.shift = t.shift;
      }
  }
  if (!key.name.empty()) keys.push_back(std::move(key));
}

// The second number is the modifier; the first picks the key only in the '~' form.
void KeyDecoder::finish_csi(u8 final_byte, std::vector<TerminalKey>& keys) {
  const auto n = numbers(parameters_);
  const int modifier = n.size() > 1 ? n[1] : 0;
  switch (final_byte) {
    case '~':
      push(keys, tilde_key(n[0]), modifier, false);
      break;
    case 'Z':
      // A parameter of 2 stands for Shift alone.
      push(keys, "tab", 2, false);
      break;  // back-tab: Shift+Tab
    case 'E':
      push(keys, "kp5", modifier, false);
      break;
    // In ss3_key() 'M' and the lower-case letters are keypad codes, which hold only after "ESC O";
    // here they end sequences of other meanings and must not become keys.
    default:
      // "ESC [ A" and friends, "ESC [ 1 ; 5 A" with modifiers.
      if (final_byte != 'M' && final_byte < 'a') push(keys, ss3_key(final_byte), modifier, false);
  }
}

// Each call takes one byte and may append no key, one or, when an Esc was waiting, further ones on
// later bytes. The sequence states go back to kGround before their final byte is turned into a
// key.
void KeyDecoder::feed(u8 byte, std::vector<TerminalKey>& keys) {
  switch (state_) {
    case State::kGround:
      if (byte == kEsc) {
        state_ = State::kEscape;
      } else {
        ground(byte, false, keys);
      }
      return;
    case State::kEscape:
      if (byte == '[') {
        state_ = State::kCsi;
        parameters_.clear();
      } else if (byte == 'O') {
        state_ = State::kSs3;
        parameters_.clear();
      } else if (byte == kEsc) {
        // The state stays kEscape, so Esc Esc [ A gives "esc" and then "up".
        keys.push_back({"esc"});  // the first of two Esc presses; the second waits
      } else {
        // The state is set before the call because ground() may itself move on to kUtf8.
        state_ = State::kGround;
        ground(byte, true, keys);  // Alt+key: the terminal sends Esc before the key
      }
      return;
    case State::kCsi:
      if (byte >= 0x20 && byte <= 0x3F) {
        parameters_ += static_cast<char>(byte);
        if (parameters_.size() > kMaxParameters) state_ = State::kGround;
      } else if (byte == '[' && parameters_.empty()) {
        state_ = State::kLinuxFunction;  // "ESC [ [ A" to "ESC [ [ E": F1-F5 of a Linux console
      } else {
        state_ = State::kGround;
        if (byte >= 0x40 && byte <= 0x7E) finish_csi(byte, keys);
      }
      return;
    case State::kSs3:
      if (byte >= '0' && byte <= '9') {
        parameters_ += static_cast<char>(byte);  // a modifier digit some terminals send
        if (parameters_.size() > kMaxParameters) state_ = State::kGround;
        return;
      }
      state_ = State::kGround;
      // "ESC O 5 P" gives F1 with a parameter of 5, which push() reads as Ctrl.
      push(keys, ss3_key(byte), parameters_.empty() ? 0 : std::atoi(parameters_.c_str()), false);
      return;
    case State::kLinuxFunction:
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        static const char* const kF[] = {"f1", "f2", "f3", "f4", "f5"};
        push(keys, kF[byte - 'A'], 0, false);
      }
      return;
    case State::kUtf8:
      // The count falls only on a continuation byte. For E2h 96h 88h it goes from 2 to 1 at 96h,
      // which returns to wait, and to 0 at 88h, which ends the character.
      if ((byte & 0xC0) == 0x80 && --utf8_left_ > 0) return;
      state_ = State::kGround;
      utf8_left_ = 0;
      // The state is already kGround, so this call goes no deeper than one level.
      if ((byte & 0xC0) != 0x80) feed(byte, keys);  // a broken character: take the new byte
      return;
  }
}

// Only a waiting Esc becomes a key; a half-read sequence or character is given up. parameters_ can
// keep its old text, because entering kCsi or kSs3 clears it.
void KeyDecoder::time_out(std::vector<TerminalKey>& keys) {
  if (state_ == State::kEscape) keys.push_back({"esc"});
  state_ = State::kGround;
  utf8_left_ = 0;
}

// Gives a whole stroke: modifiers down, the key down and up, then the modifiers up in reverse
// order, so that none stays held.
std::vector<u8> key_stroke_bytes(const TerminalKey& key) {
  std::vector<u8> bytes;
  const auto add = [&](const std::optional<std::vector<u8>>& b) {
    if (b) bytes.insert(bytes.end(), b->begin(), b->end());
  };
  // An unknown name is found out before any modifier is added, so it yields no bytes at all
  // instead of modifiers alone.
  const auto press = key_press_bytes(key.name);
  if (!press) return bytes;
  if (key.ctrl) add(key_press_bytes("lctrl"));
  if (key.alt) add(key_press_bytes("lalt"));
  if (key.shift) add(key_press_bytes("lshift"));
  add(press);
  add(key_release_bytes(key.name));
  if (key.shift) add(key_release_bytes("lshift"));
  if (key.alt) add(key_release_bytes("lalt"));
  if (key.ctrl) add(key_release_bytes("lctrl"));
  return bytes;
}

}  // namespace sp
