// The show executable as a file: a DOS MZ header and the load image after it.
#pragma once

#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "pc/pc.h"
#include "pc/types.h"

namespace sp {

// The executable header fields (all words little-endian).
struct MzHeader {
  u16 last_page_bytes = 0;
  u16 pages = 0;
  u16 relocations = 0;
  u16 header_paragraphs = 0;
  u16 min_extra_paragraphs = 0;
  u16 max_extra_paragraphs = 0;
  u16 initial_ss = 0;
  u16 initial_sp = 0;
  u16 checksum = 0;
  u16 initial_ip = 0;
  u16 initial_cs = 0;
  u16 relocation_table = 0;
  u16 overlay = 0;

  // The file length that the page counts give.
  std::size_t loaded_end() const {
    return pages == 0
               ? 0
               : (std::size_t{pages} - 1) * 512 + (last_page_bytes == 0 ? 512 : last_page_bytes);
  }
};

// The bytes of the executable header's fields.
inline constexpr std::size_t kMzHeaderFields = 0x1C;
// DOS loads a program below the video memory: an image has at most the 576 KiB above the load
// segment. Nothing of a file past them is read.
inline constexpr std::size_t kMaxImageSize = 0xA0000 - std::size_t{Pc::kImageSegment} * 16;

struct ShowFile {
  MzHeader header;
  std::vector<u8> header_bytes;  // the file before the image
  // From 16 × the header size in paragraphs to the end of the file (at least image::kSize, at
  // most kMaxImageSize bytes); the page counts take no part.
  std::vector<u8> image;
  bool goes_on = false;  // the file has bytes past kMaxImageSize of image, never read

  // The bytes read of the file.
  std::size_t size() const { return header_bytes.size() + image.size(); }
  // When the page counts disagree with the file's length: a line saying so. Empty otherwise.
  std::string page_count_note() const;
};

// How many bytes of a file that begins with `start` (its first kMzHeaderFields bytes, or all of
// a shorter file) are ever used: the header and the largest image.
std::size_t show_file_read_limit(std::span<const u8> start);

// A file that is not a show executable, or is cut short; each problem is one line.
class MalformedShow : public std::runtime_error {
 public:
  explicit MalformedShow(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

// Splits an executable into header and image; throws MalformedShow. Bytes past
// show_file_read_limit() are not used (the file goes on); `goes_on` says that the file had more
// than `bytes`.
ShowFile parse_show_file(std::span<const u8> bytes, bool goes_on = false);

// DOS loads the image at the program's load segment.
void load_show(Pc& pc, const ShowFile& file);

}  // namespace sp
