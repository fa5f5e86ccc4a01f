# Writes the C++ source that holds the assembled DOS player (the executable header, then the
# code region) and prints how much of the code region it takes.
#   cmake -DIN=dos_player.bin -DOUT=dos_player_bytes.cpp -P bin_to_cpp.cmake
file(READ "${IN}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
# The word at code offset 31 (file offset 224 + 31) holds the bytes in use.
string(SUBSTRING "${hex}" 510 2 low)
string(SUBSTRING "${hex}" 512 2 high)
math(EXPR used "0x${high}${low}")
message(STATUS "DOS player: ${used} of the code region's 1,911 bytes")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){24})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUT}.part"
  "// Made by bin_to_cpp.cmake from the assembled DOS player; the build writes it again.\n"
  "#include \"dos/dos_player.h\"\n\nnamespace sp::dos_player {\n\n"
  "const std::array<u8, ${size}> kAssembled = {\n${bytes}\n};\n\n}  // namespace sp::dos_player\n")
file(RENAME "${OUT}.part" "${OUT}")
