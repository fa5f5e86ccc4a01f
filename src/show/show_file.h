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

struct ShowFile {
  MzHeader header;
  std::vector<u8> header_bytes;  // the file before the image
  std::vector<u8> image;         // the load image, at least image::kSize bytes
  std::vector<u8> trailing;      // bytes after the end that the page counts give (never loaded)
};

// A file that is not a show executable, or is cut short; each problem is one line.
class MalformedShow : public std::runtime_error {
 public:
  explicit MalformedShow(std::vector<std::string> problems);
  const std::vector<std::string>& problems() const { return problems_; }

 private:
  std::vector<std::string> problems_;
};

// Splits an executable into header and image; throws MalformedShow.
ShowFile parse_show_file(std::span<const u8> bytes);

// DOS loads the image at the program's load segment.
void load_show(Pc& pc, const ShowFile& file);

}  // namespace sp
