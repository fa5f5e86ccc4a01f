// Writes a C++ source that holds a file's bytes: `embed_bytes IN OUT.cpp` makes the definition of
// sp::builtin_show() from the built-in show's executable.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "files/output_file.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: embed_bytes IN OUT.cpp\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "embed_bytes: cannot read %s\n", argv[1]);
    return 1;
  }
  // The extra parentheses around the first iterator keep this from being read as a function
  // declaration.
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                         std::istreambuf_iterator<char>());
  try {
    sp::OutputFile out(argv[2]);
    auto& s = out.stream();
    s << "// Made by embed_bytes from the built-in show's executable; the build writes it again.\n"
         "#include \"builtin/builtin_show.h\"\n\nnamespace sp {\nnamespace {\n"
         "constexpr u8 kBytes["
      << bytes.size() << "] = {\n";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      // The cast makes the stream write a number: byte 65 goes out as 65, not as the letter A. A
      // line ends after every 24 values, first at i = 23; the comma after the last value is legal
      // in an initializer.
      s << int(bytes[i]) << (i % 24 == 23 ? ",\n" : ",");
    }
    s << "};\n}  // namespace\n\nstd::span<const u8> builtin_show() { return kBytes; }\n\n"
         "}  // namespace sp\n";
    // Comes after the last write, so a std::exception thrown earlier skips it and gives status 1.
    out.commit();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "embed_bytes: %s\n", e.what());
    return 1;
  }
  return 0;
}
