# paperlane_area(NAME <area> [DEPS <targets>...])
# Builds every .cpp/.c file of the current folder and its sub-folders into the
# static library paperlane_<area>. Headers are included as "<area>/File.h"
# relative to src/.
function(paperlane_area)
  cmake_parse_arguments(A "" "NAME" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  set(target paperlane_${A_NAME})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
  target_link_libraries(${target} PUBLIC ${A_DEPS} Threads::Threads)
  set_property(GLOBAL APPEND PROPERTY PAPERLANE_LIBRARIES ${target})
endfunction()
