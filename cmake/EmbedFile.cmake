# Build-time embedding of data files as byte arrays.
#
# paperlane_embed_file(TARGET <target> SYMBOL <name> FILE <path>)
# adds a generated source to <target> that defines, in namespace qv,
#   extern const unsigned char <name>[];   // the file's bytes, then a NUL
#   extern const size_t <name>Size;        // the number of bytes, without the NUL
# The bytes are copied exactly as they are in the file.

set(PAPERLANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFileScript.cmake)

function(paperlane_embed_file)
  cmake_parse_arguments(E "" "TARGET;SYMBOL;FILE" "" ${ARGN})
  get_filename_component(input ${E_FILE} ABSOLUTE)
  set(output ${CMAKE_CURRENT_BINARY_DIR}/embedded_${E_SYMBOL}.cpp)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${output} -DSYMBOL=${E_SYMBOL}
            -P ${PAPERLANE_EMBED_SCRIPT}
    DEPENDS ${input} ${PAPERLANE_EMBED_SCRIPT}
    COMMENT "Embedding ${E_FILE}")
  target_sources(${E_TARGET} PRIVATE ${output})
endfunction()
