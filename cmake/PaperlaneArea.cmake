# paperlane_area(NAME <area> [DEPS <targets>...] [EXCLUDE <sub-folders>...])
# Builds every .cpp/.c file of the current folder and its sub-folders, but
# those under an EXCLUDE sub-folder (which the area builds as a target of its
# own), into the static library paperlane_<area>. Headers are included as
# "<area>/File.h" (or "<area>/<sub-folder>/File.h") relative to src/.
#
# The links are the layers: a file of the area that includes a header of
# another area stops the configuration unless DEPS names that area's library
# itself (not just something that links it).
function(paperlane_area)
  cmake_parse_arguments(A "" "NAME" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(folder IN LISTS A_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  set(target paperlane_${A_NAME})
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(file IN LISTS sources headers)
    file(STRINGS ${file} includes REGEX "^#include \"[a-z]+/")
    foreach(line IN LISTS includes)
      string(REGEX MATCH "^#include \"([a-z]+)/([a-z]+/)?" unused "${line}")
      set(used ${CMAKE_MATCH_1})
      # The one area two folders deep: src/ui/controls.
      if(used STREQUAL "ui" AND CMAKE_MATCH_2 STREQUAL "controls/")
        set(used ui_controls)
      endif()
      if(NOT used STREQUAL A_NAME AND IS_DIRECTORY ${CMAKE_SOURCE_DIR}/src/${CMAKE_MATCH_1}
         AND NOT paperlane_${used} IN_LIST A_DEPS)
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
        message(FATAL_ERROR "${shown} includes a header of ${used}, which paperlane_${A_NAME} "
                            "does not link: add paperlane_${used} to its DEPS, or move the code")
      endif()
    endforeach()
  endforeach()
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
  target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
  paperlane_optimise_objects(${target})
  set_property(GLOBAL APPEND PROPERTY PAPERLANE_LIBRARIES ${target})
endfunction()
