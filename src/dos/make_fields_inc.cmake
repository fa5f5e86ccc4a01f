# Writes the DOS player's fields.inc from the C++ table of the show image: every
#   inline constexpr TYPE kName = NUMBER;
# of show_image.h becomes "name equ NUMBER" (snake case; "image_name" inside namespace image), so
# that the 8086 code and the C++ player place every field by the same numbers.
#   cmake -DIN=src/show/show_image.h -DOUT=build/generated/fields.inc -P make_fields_inc.cmake
file(STRINGS "${IN}" lines)
set(text "; Made by make_fields_inc.cmake from show_image.h; the build writes it again.\n")
set(prefix "")
foreach(line IN LISTS lines)
  if(line MATCHES "^namespace ([a-z_]+) {")
    if(CMAKE_MATCH_1 STREQUAL "image")
      set(prefix "image_")
    else()
      set(prefix "")
    endif()
  elseif(line MATCHES "^}  // namespace")
    set(prefix "")
  elseif(line MATCHES "^ *inline constexpr [a-z0-9_:]+ k([A-Za-z0-9]+) = (0x[0-9A-Fa-f]+|[0-9]+);")
    set(value "${CMAKE_MATCH_2}")
    string(REGEX REPLACE "([a-z0-9])([A-Z])" "\\1_\\2" name "${CMAKE_MATCH_1}")
    string(TOLOWER "${name}" name)
    string(APPEND text "${prefix}${name} equ ${value}\n")
  endif()
endforeach()
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
