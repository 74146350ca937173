# The memory allocator of the shipped programs.
#
# A conversion makes and frees a great many small objects, from several page
# workers at once; jemalloc serves them with less work than the C library's
# allocator. The programs link it as a shared library ahead of the C library,
# so every allocation of the process, its libraries' and the OCR module's
# included, goes through the one allocator. The sanitizer builds keep the C
# library's allocator, which the sanitizers replace with their own.
#
# AllocatorOptions.c, built into each such program, sets the allocator's
# options (see there).
#
# paperlane_link_allocator(<target>)   link a program with the allocator
pkg_check_modules(JEMALLOC REQUIRED IMPORTED_TARGET jemalloc)

function(paperlane_link_allocator target)
  if(PAPERLANE_SANITIZE STREQUAL "")
    target_link_libraries(${target} PRIVATE PkgConfig::JEMALLOC)
    target_sources(${target} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/AllocatorOptions.c)
  endif()
endfunction()
