#include "keyboard/key_filter.h"

#include "pc/machine.h"

namespace sp {
namespace {

// Interrupt 09h's vector: the handler's offset, then its segment.
constexpr u16 kVectorOffsetWord = machine::kKeyboardVectorAddress;
constexpr u16 kVectorSegmentWord = machine::kKeyboardVectorAddress + 2;

}  // namespace

FarPtr previous_key_handler(const Player& p) {
  const Memory& m = p.pc.memory();
  return {m.read16(ShowImage::kCodeSegment, kPreviousKeyHandlerOffset + 2),
          m.read16(ShowImage::kCodeSegment, kPreviousKeyHandlerOffset)};
}

void install_key_filter(Player& p) {
  Memory& m = p.pc.memory();
  p.pc.disable_interrupts();
  // The saved vector is complete before the entry points at the filter.
  m.write16(ShowImage::kCodeSegment, kPreviousKeyHandlerOffset, m.read16(0, kVectorOffsetWord));
  m.write16(ShowImage::kCodeSegment, kPreviousKeyHandlerOffset + 2,
            m.read16(0, kVectorSegmentWord));
  m.write16(0, kVectorOffsetWord, kKeyFilterEntry.offset);
  m.write16(0, kVectorSegmentWord, kKeyFilterEntry.segment);
  p.pc.enable_interrupts();
}

void key_filter_handler(Player& p) {
  const u8 byte = p.pc.in8(machine::kPortKeyboardData);
  // Single bytes, not sequences: 01h after an E0h prefix passes like any other 01h.
  if (byte == kPassEsc || byte == kPassKeypadMinus || byte == kPassKeypadPlus) {
    // A transfer, not a call: the previous handler reads the same byte, buffers the key,
    // acknowledges and returns from the interrupt itself.
    p.pc.jump_far(previous_key_handler(p));
    return;
  }
  // Acknowledge the keyboard (pulse bit 7 of port B) and the interrupt controller; drop the byte.
  const u8 control = p.pc.in8(machine::kPortSystemControlB);
  p.pc.out8(machine::kPortSystemControlB, control | 0x80);
  p.pc.out8(machine::kPortSystemControlB, control);
  p.pc.out8(machine::kPortPicCommand, machine::kEndOfInterrupt);
}

void remove_key_filter(Player& p) {
  Memory& m = p.pc.memory();
  const FarPtr previous = previous_key_handler(p);
  p.pc.disable_interrupts();
  m.write16(0, kVectorOffsetWord, previous.offset);
  m.write16(0, kVectorSegmentWord, previous.segment);
  p.pc.enable_interrupts();
}

}  // namespace sp
