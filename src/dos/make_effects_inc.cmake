# Writes the DOS player's effects.inc from the table of effects, show/effects.def: for each
# selector a macro `select_SELECTOR OPERAND` that compares OPERAND (the code, in a register or
# as "byte [field]") with the code of each effect of the selector and jumps to its routine; it
# falls through for any other code. Rows whose routine is `nothing` need no compare.
#   cmake -DIN=src/show/effects.def -DOUT=build/generated/effects.inc -P make_effects_inc.cmake
cmake_minimum_required(VERSION 3.22)
file(STRINGS "${IN}" lines REGEX "^SP_EFFECT\\(")
set(text "; Made by make_effects_inc.cmake from effects.def; the build writes it again.\n")
set(selectors)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^SP_EFFECT\\(([a-z_]+), ([0-9]+), ([a-z_]+), ([a-z_]+), \"[^\"]*\", \"[^\"]*\"\\)$")
    message(FATAL_ERROR "${IN}: a row that is not SP_EFFECT(SELECTOR, CODE, KEY, ROUTINE, \"NAME\", \"DESCRIPTION\"): ${line}")
  endif()
  set(selector "${CMAKE_MATCH_1}")
  if(NOT selector IN_LIST selectors)
    list(APPEND selectors "${selector}")
    set(body_${selector} "")
  endif()
  if(NOT CMAKE_MATCH_4 STREQUAL "nothing")
    string(APPEND body_${selector} "        cmp %1, ${CMAKE_MATCH_2}\n        je ${CMAKE_MATCH_4}\n")
  endif()
endforeach()
foreach(selector IN LISTS selectors)
  string(APPEND text "\n%macro select_${selector} 1\n${body_${selector}}%endmacro\n")
endforeach()
file(WRITE "${OUT}.part" "${text}")
file(RENAME "${OUT}.part" "${OUT}")
