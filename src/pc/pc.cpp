#include "pc/pc.h"

#include <algorithm>
#include <cstring>

#include "pc/default_palettes.h"
#include "pc/machine.h"

namespace sp {
namespace {

constexpr u32 kDacBytes = 768;

// Characters of the set 1 press codes 01h-39h, without and with shift (0 = none).
constexpr char kPlain[] =
    "\0\x1b"
    "1234567890-=\b\tqwertyuiop[]\r\0asdfghjkl;'`\0\\zxcvbnm,./\0*\0 ";
constexpr char kShifted[] =
    "\0\x1b"
    "!@#$%^&*()_+\b\tQWERTYUIOP{}\r\0ASDFGHJKL:\"~\0|ZXCVBNM<>?\0*\0 ";

}  // namespace

Pc::Pc() {
  install_routine(kBiosKeyboardHandler, [this] { bios_keyboard_handler(); });
  memory_.write16(0, machine::kKeyboardVectorAddress, kBiosKeyboardHandler.offset);
  memory_.write16(0, machine::kKeyboardVectorAddress + 2, kBiosKeyboardHandler.segment);
  bios_set_video_mode(machine::kTextMode);
}

void Pc::boot_dos(std::string_view program_name) {
  bios_set_video_mode(machine::kTextMode);
  std::string prompt = "C:\\>";
  prompt += program_name;
  for (std::size_t i = 0; i < prompt.size() && i < 80; ++i) {
    memory_.write8(kTextSegment, static_cast<u16>(i * 2), static_cast<u8>(prompt[i]));
  }
  cursor_row_ = 1;
  cursor_column_ = 0;
}

// --- processor and interrupts

void Pc::enable_interrupts() {
  interrupts_enabled_ = true;
  while (!pending_keyboard_bytes_.empty() && interrupts_enabled_) {
    const u8 byte = pending_keyboard_bytes_.front();
    pending_keyboard_bytes_.pop_front();
    raise_keyboard_interrupt(byte);
  }
}

void Pc::install_routine(FarPtr address, Routine routine) {
  const u32 linear = address.linear();
  auto found = std::find_if(routines_.begin(), routines_.end(),
                            [linear](const auto& entry) { return entry.first == linear; });
  if (found != routines_.end()) {
    found->second = std::move(routine);
  } else {
    routines_.emplace_back(linear, std::move(routine));
  }
}

void Pc::jump_far(FarPtr address) {
  const u32 linear = address.linear();
  for (const auto& [at, routine] : routines_) {
    if (at == linear && routine) {
      routine();
      return;
    }
  }
  // No code there: the emulation treats it as an IRET, so nothing happens.
}

void Pc::keyboard_send(u8 byte) {
  if (keyboard_tap_) keyboard_tap_(byte);
  // While interrupts are masked the keyboard holds its bytes back; each reaches port 60h only
  // when its own interrupt is taken, so none is lost or read twice.
  if (!interrupts_enabled_) {
    pending_keyboard_bytes_.push_back(byte);
    return;
  }
  raise_keyboard_interrupt(byte);
}

void Pc::latch_keyboard_byte() {
  if (pending_keyboard_bytes_.empty()) return;
  port60_ = pending_keyboard_bytes_.front();
  pending_keyboard_bytes_.pop_front();
}

void Pc::raise_keyboard_interrupt(u8 byte) {
  port60_ = byte;
  // The processor enters the handler with interrupts disabled; its IRET enables them again.
  interrupts_enabled_ = false;
  jump_far({memory_.read16(0, machine::kKeyboardVectorAddress + 2),
            memory_.read16(0, machine::kKeyboardVectorAddress)});
  interrupts_enabled_ = true;
}

// --- ports

u8 Pc::in8(u16 port) {
  switch (port) {
    case machine::kPortKeyboardData:
      return port60_;
    case machine::kPortSystemControlB:
      return port61_;
    case machine::kPortCrtcIndex:
      return crtc_index_;
    case machine::kPortCrtcData:
      return crtc_index_ < crtc_.size() ? crtc_[crtc_index_] : 0xFF;
    case machine::kPortInputStatus:
      return in_retrace_ ? 0x08 : 0x00;
    default:
      return 0xFF;
  }
}

void Pc::out8(u16 port, u8 value) {
  switch (port) {
    case machine::kPortSystemControlB:
      port61_ = value;
      break;
    case machine::kPortPicCommand:
      if (value == machine::kEndOfInterrupt) ++eoi_count_;
      break;
    case machine::kPortDacWriteIndex:
      dac_write_index_ = value;
      dac_write_phase_ = 0;
      break;
    case machine::kPortDacData:
      // The DAC stores a register when its third component arrives; each keeps 6 bits.
      dac_pending_[dac_write_phase_++] = value & 0x3F;
      if (dac_write_phase_ == 3) {
        std::memcpy(&dac_[dac_write_index_ * 3], dac_pending_.data(), 3);
        ++dac_write_index_;
        dac_write_phase_ = 0;
      }
      break;
    case machine::kPortCrtcIndex:
      crtc_index_ = value;
      break;
    case machine::kPortCrtcData:
      if (crtc_index_ < crtc_.size()) crtc_[crtc_index_] = value;
      break;
    default:
      break;
  }
}

void Pc::out16(u16 port, u16 value) {
  out8(port, static_cast<u8>(value));
  out8(static_cast<u16>(port + 1), static_cast<u8>(value >> 8));
}

void Pc::outsb(u16 port, FarPtr bytes, u16 count) {
  if (port == machine::kPortDacData && dac_write_phase_ == 0 && count > kDacBytes + kDacBytes) {
    // Every whole pass over the 256 registers before the last two is overwritten by a later
    // one and brings the index back to where it was: only the final ones matter.
    const u16 skip = static_cast<u16>((count - kDacBytes) / kDacBytes * kDacBytes - kDacBytes);
    bytes.offset = static_cast<u16>(bytes.offset + skip);
    count = static_cast<u16>(count - skip);
  }
  if (port == machine::kPortDacData && !Memory::fits(bytes.offset, count)) {
    // The source offset wraps inside its segment: send the part up to the wrap, then the rest.
    const u16 first = static_cast<u16>(machine::kSegmentSize - bytes.offset);
    outsb(port, bytes, first);
    outsb(port, {bytes.segment, 0}, static_cast<u16>(count - first));
    return;
  }
  if (port == machine::kPortDacData) {
    // The DAC data port's fast path: whole registers straight from memory.
    const u8* source = memory_.at(bytes.segment, bytes.offset);
    u16 i = 0;
    while (i < count && dac_write_phase_ != 0) out8(port, source[i++]);
    for (; i + 3 <= count; i += 3) {
      u8* reg = &dac_[dac_write_index_++ * 3];
      reg[0] = source[i] & 0x3F;
      reg[1] = source[i + 1] & 0x3F;
      reg[2] = source[i + 2] & 0x3F;
    }
    while (i < count) out8(port, source[i++]);
    return;
  }
  for (u16 i = 0; i < count; ++i) {
    out8(port, memory_.read8(bytes.segment, static_cast<u16>(bytes.offset + i)));
  }
}

u16 Pc::line_compare() const {
  return static_cast<u16>(crtc_[machine::kCrtcLineCompare] |
                          ((crtc_[machine::kCrtcOverflow] >> 4) & 1) << 8 |
                          ((crtc_[machine::kCrtcMaxScanLine] >> 6) & 1) << 9);
}

// --- BIOS video

void Pc::bios_set_video_mode(u8 mode) {
  mode = mode & 0x7F;
  if (mode != machine::kGraphicsMode) mode = machine::kTextMode;  // the player sets only these two
  mode_ = mode;
  crtc_.fill(0);
  crtc_[machine::kCrtcLineCompare] = 0xFF;
  crtc_[machine::kCrtcOverflow] = 0x1F;  // bit 4: line compare bit 8
  crtc_[machine::kCrtcMaxScanLine] =
      mode == machine::kGraphicsMode ? 0x41 : 0x4F;  // bit 6: line compare bit 9
  crtc_[machine::kCrtcStartHigh] = 0;
  crtc_[machine::kCrtcStartLow] = 0;
  dac_write_index_ = 0;
  dac_write_phase_ = 0;
  if (mode == machine::kGraphicsMode) {
    std::memset(memory_.writable(kVgaSegment, 0, machine::kSegmentSize), 0, machine::kSegmentSize);
    dac_ = default_palette_256();
  } else {
    u8* text = memory_.writable(kTextSegment, 0, kTextScreenSize);
    for (std::size_t i = 0; i < kTextScreenSize; i += 2) {
      text[i] = 0x20;
      text[i + 1] = 0x07;
    }
    dac_ = default_palette_text();
    cursor_row_ = 0;
    cursor_column_ = 0;
  }
}

void Pc::bios_write_dac_block(u16 first, u16 count, FarPtr table) {
  for (u16 i = 0; i < count; ++i) {
    const u8 reg = static_cast<u8>(first + i);
    for (int c = 0; c < 3; ++c) {
      dac_[reg * 3 + c] = memory_.read8(table.segment, u16(table.offset + i * 3 + c)) & 0x3F;
    }
  }
}

void Pc::bios_read_dac_block(u16 first, u16 count, FarPtr dest) {
  for (u16 i = 0; i < count; ++i) {
    const u8 reg = static_cast<u8>(first + i);
    for (int c = 0; c < 3; ++c) {
      memory_.write8(dest.segment, u16(dest.offset + i * 3 + c), dac_[reg * 3 + c]);
    }
  }
}

void Pc::wait_vertical_retrace() {
  // Player code takes no emulated time, so the beam is always in the display period here: the
  // wait lasts to the start of the next retrace, and that is when the frame is presented.
  in_retrace_ = false;
  const u32 frame = frames_++;
  if (listener_ != nullptr) listener_->on_frame(*this, frame);
  in_retrace_ = true;
}

VideoState Pc::video() const {
  return {mode_, mode_ == machine::kGraphicsMode ? frame_buffer() : text_screen(), dac_,
          display_start(), line_compare()};
}

std::span<const u8> Pc::frame_buffer() const {
  return {memory_.at(kVgaSegment, 0), kFrameBufferSize};
}

std::span<const u8> Pc::text_screen() const {
  return {memory_.at(kTextSegment, 0), kTextScreenSize};
}

// --- BIOS keyboard

u16 Pc::bios_read_key() {
  while (key_buffer_.empty()) wait_vertical_retrace();
  const u16 key = key_buffer_.front();
  key_buffer_.pop_front();
  return key;
}

void Pc::bios_keyboard_handler() {
  bios_take_keyboard_byte(in8(machine::kPortKeyboardData));
  const u8 control = in8(machine::kPortSystemControlB);
  out8(machine::kPortSystemControlB, control | 0x80);
  out8(machine::kPortSystemControlB, control);
  out8(machine::kPortPicCommand, machine::kEndOfInterrupt);
}

void Pc::bios_take_keyboard_byte(u8 byte) {
  if (pause_bytes_to_skip_ > 0) {
    --pause_bytes_to_skip_;
    return;
  }
  if (byte == 0xE1) {  // Pause: E1 and the two bytes after it add nothing
    pause_bytes_to_skip_ = 2;
    e0_prefix_ = false;
    return;
  }
  if (byte == 0xE0) {
    e0_prefix_ = true;
    return;
  }
  const bool extended = e0_prefix_;
  e0_prefix_ = false;
  const bool release = byte & 0x80;
  const u8 code = byte & 0x7F;

  // The E0 2Ah / E0 AAh fake shifts that some keys send around themselves add nothing; every
  // other E0-prefixed modifier (E0 36h among them) changes the shift state like its plain code.
  if (extended && code == 0x2A) return;

  u8 held = 0;
  u8 lock = 0;
  switch (code) {
    case 0x2A:
      held = kLeftShift;
      break;
    case 0x36:
      held = kRightShift;
      break;
    case 0x1D:
      held = kCtrl;
      break;
    case 0x38:
      held = kAlt;
      break;
    case 0x3A:
      lock = kCapsLock;
      break;
    case 0x45:
      lock = kNumLock;
      break;
    case 0x46:
      lock = kScrollLock;
      break;
    default:
      break;
  }
  if (held != 0) {
    shift_flags_ = release ? (shift_flags_ & ~held) : (shift_flags_ | held);
    return;
  }
  if (lock != 0) {
    if (!release) shift_flags_ ^= lock;
    return;
  }
  if (release) return;

  u8 character = 0;
  if (!extended && code < sizeof(kPlain) - 1) {
    const bool shifted = shift_flags_ & (kLeftShift | kRightShift);
    character = static_cast<u8>(shifted ? kShifted[code] : kPlain[code]);
    if ((shift_flags_ & kCapsLock) && ((character | 0x20) >= 'a' && (character | 0x20) <= 'z')) {
      character ^= 0x20;
    }
  } else if (extended) {
    character = 0xE0;
  }
  if (key_buffer_.size() < kKeyBufferCapacity) {
    key_buffer_.push_back(static_cast<u16>(code << 8 | character));
  }
}

// --- DOS console

void Pc::dos_print_dollar_text(FarPtr text) {
  // DOS scans for the "$" with a 16-bit offset; a text without one ends after a whole segment.
  u32 n = 0;
  std::array<u8, 256> piece;
  for (; n < machine::kSegmentSize; ++n) {
    const u8 byte = memory_.read8(text.segment, static_cast<u16>(text.offset + n));
    if (byte == '$') break;
    piece[n % piece.size()] = byte;
    if (n % piece.size() == piece.size() - 1) stdout_.put(piece);
    console_put(byte);
  }
  stdout_.put(std::span<const u8>(piece).first(n % piece.size()));
}

void Pc::dos_exit(u8 code) {
  throw ProgramExit{code};
}

void Pc::console_line_feed() {
  if (cursor_row_ < 24) {
    ++cursor_row_;
    return;
  }
  u8* text = memory_.writable(kTextSegment, 0, kTextScreenSize);
  std::memmove(text, text + 160, kTextScreenSize - 160);
  for (std::size_t i = kTextScreenSize - 160; i < kTextScreenSize; i += 2) {
    text[i] = 0x20;
    text[i + 1] = 0x07;
  }
}

void Pc::console_put(u8 byte) {
  switch (byte) {
    case '\r':
      cursor_column_ = 0;
      return;
    case '\n':
      console_line_feed();
      return;
    case '\b':
      if (cursor_column_ > 0) --cursor_column_;
      return;
    case 0x07:  // BEL
      return;
    case '\t':
      do console_put(' ');
      while (cursor_column_ % 8 != 0);
      return;
    default:
      memory_.write8(kTextSegment, static_cast<u16>((cursor_row_ * 80 + cursor_column_) * 2), byte);
      if (++cursor_column_ == 80) {
        cursor_column_ = 0;
        console_line_feed();
      }
  }
}

std::string dos_program_name(std::string_view path) {
#ifdef _WIN32
  const auto slash = path.find_last_of("/\\");
#else
  const auto slash = path.find_last_of('/');
#endif
  if (slash != std::string_view::npos) path.remove_prefix(slash + 1);
  if (const auto dot = path.find_last_of('.'); dot != std::string_view::npos) {
    path = path.substr(0, dot);
  }
  std::string name(path.substr(0, 8));
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return name;
}

}  // namespace sp
