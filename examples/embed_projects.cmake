# Writes a C++ source that holds the files of the example projects, for `showtool new`:
#   cmake -DDIR=build/examples -DNAMES="demo;tiles" -DFILES="show.toml;picture.png" -DOUT=x.cpp
#         -P embed_projects.cmake
# makes sp::example_projects() with the files FILES of each folder DIR/NAME, in that order.
set(text "// Made by embed_projects.cmake from the example projects; the build writes it again.\n")
string(APPEND text "#include \"builtin/example_projects.h\"\n\nnamespace sp {\nnamespace {\n")
set(projects "")
set(n 0)
foreach(name IN LISTS NAMES)
  set(files "")
  foreach(file IN LISTS FILES)
    file(READ "${DIR}/${name}/${file}" hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n"
      bytes "${bytes}")
    string(APPEND text "constexpr u8 kFile${n}[] = {\n${bytes}};\n")
    string(APPEND files "    {\"${file}\", kFile${n}},\n")
    math(EXPR n "${n} + 1")
  endforeach()
  string(APPEND text "constexpr ExampleFile k_${name}[] = {\n${files}};\n")
  string(APPEND projects "    {\"${name}\", k_${name}},\n")
endforeach()
string(APPEND text "constexpr ExampleProject kProjects[] = {\n${projects}};\n}  // namespace\n\n")
string(APPEND text "std::span<const ExampleProject> example_projects() {\n  return kProjects;\n}\n\n")
string(APPEND text "}  // namespace sp\n")
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
