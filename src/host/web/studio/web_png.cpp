/*
 * Reads and writes PNGs without inflating or compressing anything. WebPngCodec::read() checks the
 * file with parse_chunks(), looks up the image data that add_inflated() was given for the same
 * file bytes, and has decode_pixels() undo the row filters and place the samples. So
 * add_inflated() must come before read() for any picture whose pixels are wanted. In the other
 * direction the writers lay out unfiltered scanlines, and assemble() wraps them in stored blocks
 * and chunks with their CRCs. Damage found while reading is thrown as PngError, starting with the
 * caller's name for the file.
 */
#include "host/web/studio/web_png.h"

#include <algorithm>
#include <array>

#include "util/crc32.h"

namespace sp::studio {
namespace png_format {
namespace {

using authoring::PngError;

constexpr std::array<u8, 8> kSignature{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
constexpr u32 kLargest = 4096;  // a larger picture is given by its size only, as showtool does

u32 be32(const u8* p) {
  return u32(p[0]) << 24 | u32(p[1]) << 16 | u32(p[2]) << 8 | u32(p[3]);
}

void put32(std::vector<u8>& out, u32 v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<u8>(v >> shift));
}

// Samples per pixel. The 0 for an unknown colour type does not reach decode_pixels() from read(),
// because parse_chunks() turns such a header away through depth_allowed().
int channels_of(int colour_type) {
  switch (colour_type) {
    case 0:
      return 1;
    case 2:
      return 3;
    case 3:
      return 1;
    case 4:
      return 2;
    case 6:
      return 4;
    default:
      return 0;
  }
}

bool depth_allowed(int colour_type, int depth) {
  switch (colour_type) {
    case 0:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3:
      return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6:
      return depth == 8 || depth == 16;
    default:
      return false;
  }
}

// Picks whichever of left, above and upper left is nearest to a + b - c. Ties go to a, then b, and
// the order must stay, since the encoder predicted with the same one. For 10, 20 and 15 the
// estimate is 15, at distances 5, 5 and 0, so c is returned.
u8 paeth(u8 a, u8 b, u8 c) {
  const int p = int(a) + int(b) - int(c);
  const int pa = std::abs(p - int(a));
  const int pb = std::abs(p - int(b));
  const int pc = std::abs(p - int(c));
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

// Undoes the filters of one pass's `rows` rows of `row_bytes` bytes each (after its filter
// byte), in place in `data` from `at`; returns where the pass ends.
std::size_t unfilter(std::vector<u8>& data, std::size_t at, std::size_t rows, std::size_t row_bytes,
                     std::size_t bpp, const std::string& name) {
  // Null stands for a row of zeros above the first one. It starts afresh with each call, as an
  // interlaced pass does not predict from the pass before.
  const u8* previous = nullptr;
  for (std::size_t y = 0; y < rows; ++y) {
    const u8 filter = data[at];
    u8* row = data.data() + at + 1;
    for (std::size_t i = 0; i < row_bytes; ++i) {
      // The neighbours are taken bpp bytes back, not one, so a byte is predicted from the same
      // byte of the pixel to the left. They are already unfiltered, which is why rows and bytes
      // must go in ascending order.
      const u8 a = i >= bpp ? row[i - bpp] : 0;
      const u8 b = previous ? previous[i] : 0;
      const u8 c = previous && i >= bpp ? previous[i - bpp] : 0;
      switch (filter) {
        case 0:
          break;
        case 1:
          row[i] = static_cast<u8>(row[i] + a);
          break;
        case 2:
          row[i] = static_cast<u8>(row[i] + b);
          break;
        case 3:
          // The sum needs more than 8 bits: 200 and 100 must average to 150.
          row[i] = static_cast<u8>(row[i] + ((int(a) + int(b)) >> 1));
          break;
        case 4:
          row[i] = static_cast<u8>(row[i] + paeth(a, b, c));
          break;
        default:
          throw PngError(name + ": damaged PNG: row " + std::to_string(y) + " has filter type " +
                         std::to_string(filter) + " (0 to 4 exist)");
      }
    }
    previous = row;
    at += 1 + row_bytes;
  }
  return at;
}

// Sample `index` of a row of samples `depth` bits each, as 8 bits: the high byte of 16, a low
// depth's value as is (indices) or scaled to 0..255 (grey).
u8 sample(const u8* row, std::size_t index, int depth, bool scale) {
  if (depth == 8) return row[index];
  if (depth == 16) return row[2 * index];
  const std::size_t bit = index * std::size_t(depth);
  // Samples are packed from the high bit down. At depth 2, sample 5 starts at bit 10, which is
  // byte 1 with a shift of 4; a grey value of 2 there scales to 2 * 255 / 3 = 170.
  const int shift = 8 - depth - int(bit % 8);
  const u8 value = static_cast<u8>((row[bit / 8] >> shift) & ((1 << depth) - 1));
  return scale ? static_cast<u8>(value * 255 / ((1 << depth) - 1)) : value;
}

// One pass over the picture: its first column and row, then the steps between its columns and
// rows.
struct Pass {
  u32 x0, y0, dx, dy;
};
constexpr Pass kWhole[] = {{0, 0, 1, 1}};
constexpr Pass kAdam7[] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                           {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

}  // namespace

Chunks parse_chunks(std::span<const u8> bytes, const std::string& name) {
  if (bytes.size() < 8 || !std::equal(kSignature.begin(), kSignature.end(), bytes.begin())) {
    throw PngError(name + ": not a PNG file (it does not start with the PNG signature)");
  }
  Chunks chunks;
  bool have_header = false;
  bool ended = false;
  std::size_t at = 8;
  while (!ended) {
    // Length, type and CRC take 12 bytes even around an empty body. With this checked first, the
    // subtraction in the next test cannot wrap below zero.
    if (bytes.size() - at < 12) throw PngError(name + ": damaged PNG: it ends inside a chunk");
    const u32 length = be32(&bytes[at]);
    if (length > bytes.size() - at - 12) {
      throw PngError(name + ": damaged PNG: a chunk of " + std::to_string(length) +
                     " bytes runs past the file's end");
    }
    const std::string type(reinterpret_cast<const char*>(&bytes[at + 4]), 4);
    const auto body = bytes.subspan(at + 8, length);
    // The CRC covers the type and the body but not the length, hence the start at at + 4 and the 4
    // extra bytes.
    if (crc32(bytes.subspan(at + 4, length + 4)) != be32(&bytes[at + 8 + length])) {
      throw PngError(name + ": damaged PNG: the " + type + " chunk's CRC does not match");
    }
    if (!have_header && type != "IHDR") {
      throw PngError(name + ": damaged PNG: it does not start with its IHDR chunk");
    }
    if (type == "IHDR") {
      if (length != 13)
        throw PngError(name + ": damaged PNG: IHDR of " + std::to_string(length) + " bytes");
      Header& h = chunks.header;
      h.width = be32(&body[0]);
      h.height = be32(&body[4]);
      h.bit_depth = body[8];
      h.colour_type = body[9];
      h.interlaced = body[12] == 1;
      // The upper limit also lets read() convert both sizes to int without loss.
      if (h.width == 0 || h.height == 0 || h.width > 0x7FFFFFFF || h.height > 0x7FFFFFFF) {
        throw PngError(name + ": damaged PNG: a size of " + std::to_string(h.width) + " × " +
                       std::to_string(h.height));
      }
      if (!depth_allowed(h.colour_type, h.bit_depth) || body[10] != 0 || body[11] != 0 ||
          body[12] > 1) {
        throw PngError(name + ": damaged PNG: colour type " + std::to_string(h.colour_type) +
                       " at " + std::to_string(h.bit_depth) + " bits is no PNG's");
      }
      have_header = true;
    } else if (type == "PLTE") {
      if (length % 3 != 0 || length == 0 || length > 768) {
        throw PngError(name + ": damaged PNG: a palette of " + std::to_string(length) + " bytes");
      }
      for (std::size_t i = 0; i < length; i += 3)
        chunks.palette.push_back({body[i], body[i + 1], body[i + 2]});
    } else if (type == "IDAT") {
      // The image data may be split over several chunks at any byte, so the bodies are joined in
      // file order.
      chunks.data.insert(chunks.data.end(), body.begin(), body.end());
    } else if (type == "IEND") {
      ended = true;
    } else if ((type[0] & 0x20) == 0) {
      throw PngError(name + ": damaged PNG: an unknown critical chunk " + type);
    }
    at += 12 + length;
  }
  if (chunks.header.colour_type == 3 && chunks.palette.empty()) {
    throw PngError(name + ": damaged PNG: a palette PNG without its palette");
  }
  if (chunks.data.empty()) throw PngError(name + ": damaged PNG: no image data");
  return chunks;
}

std::vector<u8> decode_pixels(const Header& header, std::span<const u8> inflated,
                              const std::string& name) {
  const int channels = channels_of(header.colour_type);
  const std::size_t bits = std::size_t(channels) * std::size_t(header.bit_depth);
  // Filters work on whole bytes, so depths under 8 bits count as one byte per pixel.
  const std::size_t bpp = std::max<std::size_t>(1, bits / 8);
  const bool indexed = header.colour_type == 3;
  const std::size_t width = header.width;
  const std::size_t height = header.height;
  // read() lets no side above 4096 through, which keeps this to 50,331,648 bytes at most.
  std::vector<u8> out(width * height * (indexed ? 1 : 3));
  // A copy, because unfilter() works in place and the codec keeps the inflated bytes for later
  // reads.
  std::vector<u8> data(inflated.begin(), inflated.end());
  std::size_t at = 0;
  const std::span<const Pass> passes =
      header.interlaced ? std::span<const Pass>(kAdam7) : std::span<const Pass>(kWhole);
  for (const Pass& p : passes) {
    // A pass without columns or rows has no bytes in the data, not even filter bytes. A picture 4
    // wide has nothing in the pass that starts at column 4.
    if (p.x0 >= width || p.y0 >= height) continue;
    // Rounded up, so that a partly filled last step counts: 9 columns in steps of 8 give 2,
    // columns 0 and 8.
    const std::size_t pw = (width - p.x0 + p.dx - 1) / p.dx;
    const std::size_t ph = (height - p.y0 + p.dy - 1) / p.dy;
    const std::size_t row_bytes = (pw * bits + 7) / 8;
    // Divides instead of multiplying the rows by their size, so a large header cannot overflow the
    // test.
    if ((data.size() - at) / (row_bytes + 1) < ph) {
      throw PngError(name + ": damaged PNG: its image data ends early");
    }
    const std::size_t start = at;
    at = unfilter(data, at, ph, row_bytes, bpp, name);
    for (std::size_t y = 0; y < ph; ++y) {
      const u8* row = data.data() + start + y * (row_bytes + 1) + 1;
      for (std::size_t x = 0; x < pw; ++x) {
        // In the second Adam7 pass, x = 1 and y = 1 land on column 12 of row 8.
        const std::size_t pixel = (p.y0 + y * p.dy) * width + p.x0 + x * p.dx;
        if (indexed) {
          out[pixel] = sample(row, x, header.bit_depth, false);
          continue;
        }
        u8* rgb = &out[3 * pixel];
        const std::size_t first = x * std::size_t(channels);
        if (channels <= 2) {  // grey, grey with alpha
          rgb[0] = rgb[1] = rgb[2] = sample(row, first, header.bit_depth, true);
        } else {
          for (int c = 0; c < 3; ++c)
            rgb[c] = sample(row, first + std::size_t(c), header.bit_depth, true);
        }
      }
    }
  }
  return out;
}

// Wraps the bytes in a zlib stream of stored blocks, each at most 65535 bytes: 70000 bytes become
// blocks of 65535 and 4465. The loop runs at least once, so empty input still gets the final block
// that a stream needs.
std::vector<u8> stored_zlib(std::span<const u8> raw) {
  std::vector<u8> out{0x78, 0x01};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 65535);
    out.push_back(at + n == raw.size() ? 1 : 0);
    out.push_back(static_cast<u8>(n));
    out.push_back(static_cast<u8>(n >> 8));
    // The length is repeated with its bits inverted, as the format demands: 4465 is written 71 11,
    // then 8E EE in hex.
    out.push_back(static_cast<u8>(~n));
    out.push_back(static_cast<u8>(~n >> 8));
    out.insert(out.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    at += n;
  } while (at < raw.size());
  u32 a = 1, b = 0;  // Adler-32
  for (u8 c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  put32(out, b << 16 | a);
  return out;
}

std::vector<u8> assemble(const Header& header, const std::vector<std::array<u8, 3>>& palette,
                         std::span<const u8> scanlines) {
  std::vector<u8> out(kSignature.begin(), kSignature.end());
  const auto chunk = [&](const char* type, std::span<const u8> body) {
    put32(out, u32(body.size()));
    // Taken after the length is written, so that the CRC starts at the type.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    put32(out, crc32(std::span(out).subspan(start)));
  };
  std::vector<u8> ihdr;
  put32(ihdr, header.width);
  put32(ihdr, header.height);
  // The last zero means no interlacing, whatever header.interlaced says, so the scanlines must be
  // one plain pass with a filter byte before each row.
  ihdr.insert(ihdr.end(), {u8(header.bit_depth), u8(header.colour_type), 0, 0, 0});
  chunk("IHDR", ihdr);
  if (header.colour_type == 3) {
    std::vector<u8> plte;
    for (const auto& c : palette) plte.insert(plte.end(), c.begin(), c.end());
    chunk("PLTE", plte);
  }
  chunk("IDAT", stored_zlib(scanlines));
  chunk("IEND", {});
  return out;
}

}  // namespace png_format

void WebPngCodec::add_inflated(std::span<const u8> png, std::vector<u8> inflated) {
  // The whole file is the key, so an edited PNG needs its data given again; the same bytes given
  // twice keep the later data.
  inflated_[std::vector<u8>(png.begin(), png.end())] = std::move(inflated);
}

authoring::PngPicture WebPngCodec::read(std::span<const u8> bytes, const std::string& name) const {
  const png_format::Chunks chunks = png_format::parse_chunks(bytes, name);
  const png_format::Header& h = chunks.header;
  authoring::PngPicture picture;
  picture.width = int(h.width);
  picture.height = int(h.height);
  picture.indexed = h.colour_type == 3;
  if (picture.indexed) {
    picture.image.width = picture.width;
    picture.image.height = picture.height;
    picture.image.palette = chunks.palette;
  }
  // Returns before the lookup, so an oversized picture needs no inflated data and comes back with
  // its pixels empty.
  if (h.width > png_format::kLargest || h.height > png_format::kLargest) return picture;
  const auto found = inflated_.find(std::vector<u8>(bytes.begin(), bytes.end()));
  if (found == inflated_.end()) {
    throw authoring::PngError(name + ": damaged PNG: its image data could not be inflated");
  }
  std::vector<u8> pixels = png_format::decode_pixels(h, found->second, name);
  if (picture.indexed) {
    picture.image.pixels = std::move(pixels);
  } else {
    picture.rgb.resize(std::size_t(h.width) * h.height);
    for (std::size_t i = 0; i < picture.rgb.size(); ++i) {
      picture.rgb[i] = {pixels[3 * i], pixels[3 * i + 1], pixels[3 * i + 2]};
    }
  }
  return picture;
}

std::vector<u8> WebPngCodec::write_indexed(const authoring::IndexedImage& image) const {
  std::vector<u8> scanlines;
  scanlines.reserve(std::size_t(image.width + 1) * std::size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    // Filter type 0: the row follows as it is.
    scanlines.push_back(0);
    const auto row = image.pixels.begin() + std::ptrdiff_t(y) * image.width;
    scanlines.insert(scanlines.end(), row, row + image.width);
  }
  auto palette = image.palette;
  // A PLTE chunk holds 1 to 256 colours, and parse_chunks() accepts nothing else, so a longer
  // palette is cut and an empty one gets black.
  if (palette.size() > 256) palette.resize(256);
  if (palette.empty()) palette.push_back({0, 0, 0});
  return png_format::assemble({u32(image.width), u32(image.height), 8, 3, false}, palette,
                              scanlines);
}

std::vector<u8> WebPngCodec::write_rgb(int width, int height, std::span<const u32> pixels) const {
  std::vector<u8> scanlines;
  scanlines.reserve(std::size_t(width * 3 + 1) * std::size_t(height));
  for (int y = 0; y < height; ++y) {
    scanlines.push_back(0);
    for (int x = 0; x < width; ++x) {
      const u32 p = pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)];
      // Red, green, blue from 0xRRGGBB; the top byte is dropped.
      scanlines.insert(scanlines.end(), {u8(p >> 16), u8(p >> 8), u8(p)});
    }
  }
  return png_format::assemble({u32(width), u32(height), 8, 2, false}, {}, scanlines);
}

}  // namespace sp::studio
