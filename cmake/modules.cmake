# The player's modules, each one folder of src/, grouped as the libraries that both builds make of
# them: the native build (CMakeLists.txt) and the browser build (src/host/web/CMakeLists.txt) take
# the lists from here.
get_filename_component(SHOWPLAYER_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)

# The emulated PC: memory, VGA, keyboard controller, BIOS and DOS console.
set(SHOWPLAYER_PC_MODULES pc)
# The show logic: it knows the emulated PC and the show bytes, nothing of hosts or files.
set(SHOWPLAYER_LOGIC_MODULES util show player display keyboard scroller palette transitions)
# Presentation for the hosts: the composed screen, its scaling, the text font, terminal colours.
set(SHOWPLAYER_SCREEN_MODULES screen)
# Show projects in memory (the script language, show.toml, the builder and its findings), with no
# file, PNG or font code of its own.
set(SHOWPLAYER_AUTHORING_MODULES authoring)
# A run of a show: the core that plays it, the session that drives it, the key schedule, the
# frame trace and how a run ends.
set(SHOWPLAYER_RUN_MODULES run)

# The .cpp files of the modules named after `out`, folder by folder, so that each folder is one
# module of the architecture.
function(showplayer_sources out)
  set(files)
  foreach(dir IN LISTS ARGN)
    file(GLOB found CONFIGURE_DEPENDS ${SHOWPLAYER_SOURCE_DIR}/src/${dir}/*.cpp)
    list(APPEND files ${found})
  endforeach()
  set(${out} ${files} PARENT_SCOPE)
endfunction()
