# Link-time optimisation of the shipped programs.
#
# Our libraries are compiled to "fat" objects: the machine code, and beside it
# the compiler's intermediate form. A program marked with
# paperlane_optimise_at_link() is optimised as one whole when it is linked
# (small functions of one source file inlined into the loops of another).
# Everything else, the tests, the benchmarks and the OCR module, links the
# machine code as it is: an optimising link of each of the many test programs
# would cost more build time than the tests are worth, and the module keeps
# calling the program's own copies of our functions (see
# src/image/engine/ProgramSymbols.list).
#
# paperlane_optimise_objects(<target>)   compile a library's sources fat
# paperlane_optimise_at_link(<target>)   compile and link a program whole
option(PAPERLANE_LTO "Optimise the programs across source files when they are linked" ON)

set(PAPERLANE_LTO_ACTIVE OFF)
# The sanitizer builds are for finding faults, not for speed.
if(PAPERLANE_LTO AND PAPERLANE_SANITIZE STREQUAL "" AND CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(PAPERLANE_LTO_ACTIVE ON)
  # The index of a static library lists what its machine code defines. By
  # default ar reads such objects through the compiler's plug-in and lists
  # what the intermediate form defines, inline functions the machine code
  # never emitted among them: a link that names the library twice would then
  # take an object a second time for such a symbol (multiple definitions).
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> --target=elf64-x86-64 qc <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> --target=elf64-x86-64 q <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_FINISH "<CMAKE_AR> --target=elf64-x86-64 s <TARGET>")
  endforeach()
  # GCC optimises at link time whenever the objects hold the intermediate
  # form, and -fno-lto anywhere on the line stops it: each link gets the one
  # it should have.
  add_link_options("$<IF:$<BOOL:$<TARGET_PROPERTY:PAPERLANE_OPTIMISE_AT_LINK>>,-flto=auto,-fno-lto>")
endif()

function(paperlane_optimise_objects target)
  if(PAPERLANE_LTO_ACTIVE)
    target_compile_options(${target} PRIVATE -flto=auto -ffat-lto-objects)
  endif()
endfunction()

function(paperlane_optimise_at_link target)
  if(PAPERLANE_LTO_ACTIVE)
    target_compile_options(${target} PRIVATE -flto=auto)
    set_target_properties(${target} PROPERTIES PAPERLANE_OPTIMISE_AT_LINK ON)
  endif()
endfunction()
