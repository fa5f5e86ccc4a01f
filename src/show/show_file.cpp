/*
 * Splits the bytes of a show executable into header and load image, and copies that image into the
 * emulated PC. Parsing checks the signature, then the length of the header fields, then where the
 * image starts and how long it is, and each check makes the reads after it valid. The page counts
 * are read but don't decide the image's size; they serve only for a note to the user.
 */
#include "show/show_file.h"

#include <algorithm>
#include <cstring>

#include "show/show_image.h"
#include "util/text.h"

namespace sp {
namespace {

constexpr std::size_t kHeaderFields = kMzHeaderFields;

// Low byte first: 34h 12h gives 1234h. The caller must make sure that offset + 1 is inside the
// span; the last field, at 1Ah, just fits in the 1Ch bytes checked beforehand.
u16 word_at(std::span<const u8> bytes, std::size_t offset) {
  return static_cast<u16>(bytes[offset] | bytes[offset + 1] << 8);
}

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) {
    if (!text.empty()) text += '\n';
    text += line;
  }
  return text;
}

}  // namespace

// The base class is initialised first, so join() reads the list before it is moved into problems_.
MalformedShow::MalformedShow(std::vector<std::string> problems)
    : std::runtime_error(join(problems)), problems_(std::move(problems)) {}

ShowFile parse_show_file(std::span<const u8> bytes, bool goes_on) {
  // Tested before the length, so that a short file of another kind is called no show and not a
  // show cut short.
  if (bytes.size() < 2 || bytes[0] != 'M' || bytes[1] != 'Z') {
    throw MalformedShow({"not a show executable: it does not start with \"MZ\""});
  }
  if (bytes.size() < kHeaderFields) {
    throw MalformedShow({"cut short: " + with_commas(bytes.size()) +
                         " bytes, too short for the executable header (" +
                         with_commas(kHeaderFields) + " bytes)"});
  }
  ShowFile file;
  MzHeader& h = file.header;
  h.last_page_bytes = word_at(bytes, 0x02);
  h.pages = word_at(bytes, 0x04);
  h.relocations = word_at(bytes, 0x06);
  h.header_paragraphs = word_at(bytes, 0x08);
  h.min_extra_paragraphs = word_at(bytes, 0x0A);
  h.max_extra_paragraphs = word_at(bytes, 0x0C);
  h.initial_ss = word_at(bytes, 0x0E);
  h.initial_sp = word_at(bytes, 0x10);
  h.checksum = word_at(bytes, 0x12);
  h.initial_ip = word_at(bytes, 0x14);
  h.initial_cs = word_at(bytes, 0x16);
  h.relocation_table = word_at(bytes, 0x18);
  h.overlay = word_at(bytes, 0x1A);

  std::vector<std::string> problems;
  // A paragraph is 16 bytes, so the 28 bytes of fields need two of them, 32 bytes.
  const std::size_t image_start = std::size_t{h.header_paragraphs} * 16;
  if (h.header_paragraphs < 2) {
    problems.push_back("header size is " + std::to_string(h.header_paragraphs) +
                       " paragraphs; the header needs at least 2 (its fields take " +
                       std::to_string(kHeaderFields) + " bytes)");
  } else if (image_start > bytes.size()) {
    problems.push_back("header size is " + with_commas(h.header_paragraphs) + " paragraphs (" +
                       with_commas(image_start) + " bytes); the file has only " +
                       with_commas(bytes.size()) + " bytes");
  } else if (bytes.size() - image_start < image::kSize) {
    // The subtraction can't wrap below zero, because the branch before has ruled out an image
    // start past the end of the bytes.
    problems.push_back("cut short: the image is " + with_commas(bytes.size() - image_start) +
                       " bytes; a show image is " + with_commas(image::kSize) + " (0x" +
                       hex(image::kSize, 5) + ")");
  }
  if (!problems.empty()) throw MalformedShow(std::move(problems));

  const std::size_t end = std::min(bytes.size(), image_start + kMaxImageSize);
  file.header_bytes.assign(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(image_start));
  file.image.assign(bytes.begin() + static_cast<std::ptrdiff_t>(image_start),
                    bytes.begin() + static_cast<std::ptrdiff_t>(end));
  // Set by the caller's word or by bytes left over in the span itself, past the largest image.
  file.goes_on = goes_on || bytes.size() > end;
  return file;
}

std::size_t show_file_read_limit(std::span<const u8> start) {
  // Without a full MZ header there is no header size to go by. The bytes at hand are enough, since
  // parse_show_file() refuses such a file anyway.
  if (start.size() < kHeaderFields || start[0] != 'M' || start[1] != 'Z') return start.size();
  // A header of 2 paragraphs gives 32 + 589,824 = 589,856 bytes.
  return std::size_t{word_at(start, 0x08)} * 16 + kMaxImageSize;
}

std::string ShowFile::page_count_note() const {
  // For example, 3 pages with 100 bytes in the last give 2 × 512 + 100 = 1,124.
  const std::size_t counted = header.loaded_end();
  const std::string counts = "the page counts (" + with_commas(header.pages) + " pages, " +
                             with_commas(header.last_page_bytes) + " bytes in the last) give " +
                             with_commas(counted) + " bytes";
  // Comes before the comparison, because size() counts only the bytes kept and says nothing about
  // the length of a longer file.
  if (goes_on) {
    return counts + "; the file goes on past the " + with_commas(kMaxImageSize) +
           " bytes of image that fit below video memory, and the rest is not read";
  }
  if (counted == size()) return "";
  return counts + "; the file has " + with_commas(size()) +
         " (the image runs to the end of the file, the page counts are not used)";
}

// Copies the image bytes only: the header stays out of memory and no relocations are applied. The
// size is capped again because a ShowFile can be filled without parse_show_file(), and more bytes
// would run into video memory.
void load_show(Pc& pc, const ShowFile& file) {
  const std::size_t size = std::min(file.image.size(), kMaxImageSize);
  std::memcpy(pc.memory().writable(Pc::kImageSegment, 0, size), file.image.data(), size);
}

}  // namespace sp
