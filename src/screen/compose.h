// The screen as a VGA monitor shows it, for every host and every image export: the scan-out's
// colour numbers in their colours. Mode 13h as 400 scan lines of 320 pixels (two per pixel row,
// with the two windows of the split screen), mode 03h as 720 × 400 (80 × 25 cells of 9 × 16
// pixels).
#pragma once

#include <span>
#include <vector>

#include "pc/pc.h"
#include "screen/scan_out.h"

namespace sp {

struct ComposedScreen {
  int width = 0;
  int height = 0;
  std::vector<u32> pixels;  // 0xAARRGGBB, row by row
};

// 0xAARRGGBB pixels as red, green, blue bytes (3 per pixel) into `rgb`, which is resized.
void argb_to_rgb(std::span<const u32> pixels, std::vector<u8>& rgb);

// The scan-out in its colours.
void compose_screen(const ScanOut& scan_out, ComposedScreen& out);
void compose_screen(const VideoState& video, ComposedScreen& out,
                    const ComposeOptions& options = {});

}  // namespace sp
