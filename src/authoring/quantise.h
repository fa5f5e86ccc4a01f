// A true-colour picture as a show holds one: at most 256 colours of 6 bits a channel (the VGA's
// DAC values) and a colour index per pixel, made around the palette entries that the show uses
// for something else.
//
// The colours come from median cut (the box of colours with the largest squared error is split
// at the weighted median of the channel where that error is largest) refined by two rounds of
// k-means, all in whole numbers over the picture's 6-bit colours and every order a total one, so
// that a picture gives the same palette and indices on every host, standard library and build.
// Each pixel takes the nearest colour, without dithering: a show's picture is drawn in flat areas
// and gradients that a dither would turn into noise, under a scroller and cycles that make noise
// stand out, and an author edits the indices by hand after.
#pragma once

#include <array>
#include <bitset>
#include <span>
#include <vector>

#include "pc/types.h"

namespace sp::authoring {

// The palette entries that the quantiser leaves as they are. A `kept` entry keeps its colour and
// pixels of that colour may take it (a font's colour, the scroller's colour 0); an `animated`
// entry (a cycle's range, a copy's destination) changes as the show plays, and no pixel takes it.
struct KeptEntries {
  std::bitset<256> kept;
  std::bitset<256> animated;  // each of these is kept too
};

struct QuantisedPicture {
  std::vector<u8> palette;  // 768 VGA values: the kept entries as given, the others made
  std::vector<u8> pixels;   // a colour index per pixel
  int colours_made = 0;     // entries that took a colour of the picture
  bool exact = false;       // every pixel shows its colour exactly (at 6 bits a channel)
};

// Quantises `rgb` (8-bit red, green, blue a pixel) around the kept entries of `palette` (768
// VGA values). Entries that are neither kept nor taken by a colour keep their values too. Throws
// std::invalid_argument when every entry is animated.
QuantisedPicture quantise(std::span<const std::array<u8, 3>> rgb, std::span<const u8> palette,
                          const KeptEntries& keep);

}  // namespace sp::authoring
