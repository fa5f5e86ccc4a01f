/*
 * Turns frames of colour indices into an animated GIF on a std::ostream, with giflib writing the
 * headers, tables and extensions and gif_lzw supplying the pixel code. The first frame() call also
 * writes the screen header and the loop extension, and its table stays in global_ for later tables
 * to be compared with. Each call then emits delay, image descriptor and code blocks in that order,
 * as the format wants them. close() gives up the giflib handle, so it comes once, after the last
 * frame.
 */
#include "host/record/gif_writer.h"

#include <gif_lib.h>

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <string>

#include "host/record/gif_lzw.h"

namespace sp {
namespace {

// giflib calls this for its output; UserData is the stream pointer handed to EGifOpen. Returning 0
// makes giflib report a failed write, and the stream's failed state then lets check() name the
// cause.
int write_to_stream(GifFileType* gif, const GifByteType* bytes, int length) {
  auto* out = static_cast<std::ostream*>(gif->UserData);
  out->write(reinterpret_cast<const char*>(bytes), length);
  return *out ? length : 0;
}

struct MapFreer {
  void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};
using ColourMap = std::unique_ptr<ColorMapObject, MapFreer>;

// The size must be a power of two, or giflib returns null; frame() checks that beforehand. The
// casts keep the low byte, dropping alpha: 0xFF102030 gives red 0x10, green 0x20, blue 0x30.
ColourMap make_map(std::span<const u32> table) {
  ColourMap map(GifMakeMapObject(static_cast<int>(table.size()), nullptr));
  if (!map) throw std::runtime_error("GIF: out of memory");
  for (std::size_t i = 0; i < table.size(); ++i) {
    map->Colors[i].Red = static_cast<GifByteType>(table[i] >> 16);
    map->Colors[i].Green = static_cast<GifByteType>(table[i] >> 8);
    map->Colors[i].Blue = static_cast<GifByteType>(table[i]);
  }
  return map;
}

}  // namespace

// Reached only when close() did not run, for instance while an exception unwinds, so the error is
// dropped. Closing may still write to the stream, which must therefore outlive the writer.
void GifWriter::Closer::operator()(GifFileType* gif) const {
  int ignored = 0;
  EGifCloseFile(gif, &ignored);
}

GifWriter::GifWriter(std::ostream& out, Size canvas) : out_(out), canvas_(canvas) {
  int error = 0;
  gif_.reset(EGifOpen(&out_, write_to_stream, &error));
  if (!gif_) throw std::runtime_error(std::string("GIF: ") + GifErrorString(error));
  // Selects GIF89a, which the extensions need; it has to precede the header.
  EGifSetGifVersion(gif_.get(), true);
}

GifWriter::~GifWriter() = default;

void GifWriter::check(int result, const char* what) const {
  if (result == GIF_OK) return;
  const char* why = GifErrorString(gif_->Error);
  throw std::runtime_error(std::string("GIF: ") + what + ": " +
                           (out_ ? (why != nullptr ? why : "error") : "write failed"));
}

void GifWriter::frame(const Rect& rect, std::span<const u8> indices, std::span<const u8> others,
                      std::span<const u32> table, std::optional<u8> transparent, u16 delay) {
  if (rect.width <= 0 || rect.height <= 0 || rect.x < 0 || rect.y < 0 ||
      rect.x + rect.width > canvas_.width || rect.y + rect.height > canvas_.height ||
      indices.size() != static_cast<std::size_t>(rect.width) * rect.height ||
      others.size() != indices.size()) {
    throw std::invalid_argument("GifWriter: the frame's rectangle is not inside the canvas");
  }
  if (table.size() < 2 || table.size() > 256 || !std::has_single_bit(table.size()) ||
      (transparent && *transparent >= table.size())) {
    throw std::invalid_argument("GifWriter: a colour table of 2, 4, ... 256 colours");
  }
  GifFileType* gif = gif_.get();
  if (!started_) {
    global_.assign(table.begin(), table.end());
    const ColourMap map = make_map(table);
    check(EGifPutScreenDesc(gif, canvas_.width, canvas_.height, 8, 0, map.get()), "header");
    // Loop forever: the application extension that browsers read for the repeat count.
    static const GifByteType kLoopName[] = "NETSCAPE2.0";
    static const GifByteType kLoopForever[] = {1, 0, 0};
    check(EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE), "loop");
    check(EGifPutExtensionBlock(gif, 11, kLoopName), "loop");
    check(EGifPutExtensionBlock(gif, 3, kLoopForever), "loop");
    check(EGifPutExtensionTrailer(gif), "loop");
    started_ = true;
  }
  GraphicsControlBlock control;
  control.DisposalMode = DISPOSE_DO_NOT;
  control.UserInputFlag = false;
  control.DelayTime = delay;
  control.TransparentColor = transparent ? *transparent : NO_TRANSPARENT_COLOR;
  GifByteType extension[4];
  EGifGCBToExtension(&control, extension);
  check(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, extension), "frame delay");
  // Compared by content, so the first frame, just copied into global_, gets no local table.
  const bool global = std::equal(table.begin(), table.end(), global_.begin(), global_.end());
  const ColourMap local = global ? nullptr : make_map(table);
  // giflib keeps a copy of the last frame's own colour table and, given none for this frame,
  // drops that copy without freeing it (one table leaked each time the colours come back to
  // the first frame's): free it here.
  if (!local && gif->Image.ColorMap != nullptr) {
    GifFreeMapObject(gif->Image.ColorMap);
    gif->Image.ColorMap = nullptr;
  }
  check(EGifPutImageDesc(gif, rect.x, rect.y, rect.width, rect.height, false, local.get()),
        "frame");
  // giflib has written the code size (the table's bits, at least 2); the code follows in its
  // sub-blocks and an empty one.
  const int bits = std::max(2, std::countr_zero(table.size()));
  const std::vector<u8> code = gif_lzw(indices, others, bits);
  // code[at] is a block's length byte, so a full block of 255 advances by 256.
  for (std::size_t at = 0; at < code.size(); at += code[at] + 1u) {
    check(EGifPutCodeNext(gif, &code[at]), "frame");
  }
  // Null writes the empty block and marks the image finished, without which giflib refuses the
  // next descriptor.
  check(EGifPutCodeNext(gif, nullptr), "frame");
}

void GifWriter::close() {
  int error = 0;
  // Released first, so that Closer cannot close the handle again.
  const int result = EGifCloseFile(gif_.release(), &error);
  if (result != GIF_OK || !out_) {
    throw std::runtime_error(std::string("GIF: ") +
                             (out_ ? GifErrorString(error) : "write failed"));
  }
}

}  // namespace sp
