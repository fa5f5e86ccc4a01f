/*
 * Turns code page 437 bytes into terminal text. terminal_text passes a few control bytes straight
 * through and hands the others to append_character, which writes each in the chosen set.
 */
#include "screen/terminal_text.h"

#include "screen/cp437_font.h"

namespace sp {
namespace {

// ASCII stand-ins for code page 437's characters 01h to 1Fh and 7Fh to FFh.
constexpr char kAsciiLow[] = "oo*****#o#*****><|!PS-|^v><L-^v";
constexpr char kAsciiHigh[] =
    "#"                  // 7F
    "CueaaaaceeeiiiAA"   // 80
    "EaAooouuyOUcLYPf"   // 90
    "aiounNao?--%%!<>"   // A0
    "###|++++++|+++++"   // B0
    "++++-++++++++=++"   // C0
    "+++++++++++#####"   // D0
    "aBGpSsutFTOd8fen"   // E0
    "=+><()/=o..vn2# ";  // F0

static_assert(sizeof kAsciiLow == 0x1F + 1 && sizeof kAsciiHigh == 0x81 + 1);

char ascii_of(u8 code) {
  if (code == 0) return ' ';
  if (code < 0x20) return kAsciiLow[code - 1];
  if (code < 0x7F) return static_cast<char>(code);
  // C4h gives index 45h, the fifth character of the C0 line: '-'.
  return kAsciiHigh[code - 0x7F];
}

}  // namespace

void append_character(std::string& out, Charset charset, u8 code) {
  switch (charset) {
    case Charset::kUtf8:
      out += cp437_to_utf8(code);
      return;
    case Charset::kCp437:
      out += static_cast<char>(code);
      return;
    case Charset::kAscii:
      out += ascii_of(code);
      return;
  }
}

std::string terminal_text(std::span<const u8> dos_bytes, Charset charset) {
  std::string out;
  for (u8 byte : dos_bytes) {
    if (byte == '\r' || byte == '\n' || byte == '\t' || byte == '\b' || byte == 7) {
      out += static_cast<char>(byte);
    } else {
      append_character(out, charset, byte);
    }
  }
  return out;
}

}  // namespace sp
