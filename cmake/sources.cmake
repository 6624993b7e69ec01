# The product's folders, named once for the desktop build (CMakeLists.txt) and
# the page's (platform/web/CMakeLists.txt). A library or program is every .cpp
# of its folders, so a new file needs no edit here.

# Ground, services, modules, game: the same in every build.
set(KAVELIN_RUNTIME_DIRS runtime)
set(KAVELIN_MACHINE_DIRS platform platform/pc platform/headless platform/record)
set(KAVELIN_CONSOLE_DIRS console)
set(KAVELIN_SOUNDS_DIRS SOUNDS)
set(KAVELIN_MODULES_DIRS MODULES)
set(KAVELIN_GAMEMODS_DIRS GAMEMODS)
set(KAVELIN_GAME_DIRS KAVELIN)
# main(): the game with the tone player as its speaker, on whichever frontend
# the build links.
set(KAVELIN_PROGRAM_DIRS program)

# The desktop's own: printers that are files, devices or the spooler, the
# command line (which loads the window module), and the window module.
set(KAVELIN_DESKTOP_DIRS platform/printer)
set(KAVELIN_CLI_DIRS platform/cli)
set(KAVELIN_WINDOW_DIRS platform/sdl)

# The page's own: its frontend, and its address as its command line.
set(KAVELIN_PAGE_DIRS platform/web platform/address)

# Sets var to the .cpp files of the folders (relative to top).
function(kavelin_sources var top)
  set(sources)
  foreach(dir ${ARGN})
    file(GLOB found CONFIGURE_DEPENDS ${top}/${dir}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
