/*
 * Serves the header and code region as views into one assembled array, and reads the version from
 * a code region's signature.
 */
#include "dos/dos_player.h"

namespace sp::dos_player {

static_assert(kAssembled.size() == kHeaderSize + image::kCodeSize);

std::span<const u8> header() {
  return std::span(kAssembled).first(kHeaderSize);
}

std::span<const u8> code() {
  return std::span(kAssembled).subspan(kHeaderSize);
}

std::size_t code_used() {
  const auto c = code();
  // The count is stored low byte first: 34h, 12h gives 1234h.
  return std::size_t{c[kCodeUsedOffset]} | std::size_t{c[kCodeUsedOffset + 1]} << 8;
}

std::string version() {
  return *version_of(code());
}

std::optional<std::string> version_of(std::span<const u8> code_region) {
  if (code_region.size() < kSignatureOffset + kSignatureSize) return std::nullopt;
  const auto field = code_region.subspan(kSignatureOffset, kSignatureSize);
  std::string text(field.begin(), field.end());
  text.resize(text.find('\0') == std::string::npos ? text.size() : text.find('\0'));
  // A prefix with no version after it counts as another program, so a returned version is not
  // blank.
  if (!text.starts_with(kSignaturePrefix) || text.size() == kSignaturePrefix.size()) {
    return std::nullopt;
  }
  return text.substr(kSignaturePrefix.size());
}

}  // namespace sp::dos_player
