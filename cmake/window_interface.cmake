# Writes OUT, the header that names the interface between the program and its
# window module: a hash of every header outside the module's folder that the
# module's sources include, directly or through one another. These are what the
# two sides share (the call, the options, the machine, the services the module
# takes from the program), so a module built against other versions of them is
# of another interface and is refused. Run at every build:
#   cmake -DTOP=<source tree> -DOUT=<header> -P cmake/window_interface.cmake
# OUT is rewritten only when its text changes, so nothing rebuilds for nothing.
cmake_minimum_required(VERSION 3.25)
set(module_dir platform/sdl)

file(GLOB queue ${TOP}/${module_dir}/*.cpp ${TOP}/${module_dir}/*.h)
set(seen ${queue})
set(shared)
while(queue)
  list(POP_FRONT queue file)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    set(path ${TOP}/${name})
    # Headers of the tree only; system headers and generated ones are not shared text.
    if(NOT EXISTS ${path} OR path IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${path})
    list(APPEND queue ${path})
    if(NOT name MATCHES "^${module_dir}/")
      list(APPEND shared ${name})
    endif()
  endforeach()
endwhile()

list(SORT shared)
set(text)
foreach(name IN LISTS shared)
  file(READ ${TOP}/${name} body)
  string(APPEND text "${name}\n${body}\n")
endforeach()
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 16 hash)
set(names)
foreach(name IN LISTS shared)
  string(APPEND names "//   ${name}\n")
endforeach()

set(header "// Made by the build from the headers the program and the window module share:
${names}#pragma once
#define KAVELIN_WINDOW_INTERFACE \"${hash}\"
")
if(EXISTS ${OUT})
  file(READ ${OUT} old)
  if(old STREQUAL header)
    return()
  endif()
endif()
file(WRITE ${OUT} "${header}")
