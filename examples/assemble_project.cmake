# Writes a show's show.toml from its template: every @FILE@ (a name with a dot) in TEMPLATE becomes the text of
# FILE in DIR (the values that make_show_art and showtool font wrote there).
#   cmake -DTEMPLATE=show.toml.in -DDIR=project -DOUT=project/show.toml -P assemble_project.cmake
file(READ "${TEMPLATE}" text)
string(REGEX MATCHALL "@[A-Za-z0-9_]+[.][A-Za-z]+@" names "${text}")
list(REMOVE_DUPLICATES names)
foreach(name IN LISTS names)
  string(REGEX REPLACE "^@(.*)@$" "\\1" file "${name}")
  if(NOT EXISTS "${DIR}/${file}")
    message(FATAL_ERROR "${TEMPLATE}: ${name} names ${DIR}/${file}, which does not exist")
  endif()
  file(READ "${DIR}/${file}" value)
  string(STRIP "${value}" value)
  string(REPLACE "${name}" "${value}" text "${text}")
endforeach()
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
