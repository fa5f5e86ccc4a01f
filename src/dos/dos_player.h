// showplayer's own DOS player: the 8086 program (dos_player.asm) that showtool writes into the
// code region of every show it builds, with the executable header that goes with it, so that a
// built show runs on a PC under DOS as well as in showplayer.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pc/types.h"
#include "show/show_image.h"

namespace sp::dos_player {

inline constexpr std::size_t kHeaderSize = 224;
// The signature after previous_key_handler: "showplayer DOS player VERSION", NULs to 24 bytes,
// then the word of the code region's bytes in use.
inline constexpr std::size_t kSignatureOffset = 7;
inline constexpr std::size_t kSignatureSize = 24;
inline constexpr std::size_t kCodeUsedOffset = kSignatureOffset + kSignatureSize;
inline constexpr std::string_view kSignaturePrefix = "showplayer DOS player ";

// The executable header: the usual one, with the relocation entries of the program's segments.
std::span<const u8> header();
// The whole code region (image::kCodeSize bytes), the program and zeros after it.
std::span<const u8> code();
// The bytes of the code region that the program takes.
std::size_t code_used();
// This build's version of the program.
std::string version();

// The version named by the signature of a code region, or nothing when it carries another
// program (or is too short to hold one).
std::optional<std::string> version_of(std::span<const u8> code_region);

// The assembled file: header, then code region (made at build time).
extern const std::array<u8, kHeaderSize + image::kCodeSize> kAssembled;

}  // namespace sp::dos_player
