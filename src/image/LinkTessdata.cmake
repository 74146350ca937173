# Run at build time (cmake -DSOURCE=<folder> -DDEST=<folder> -P LinkTessdata.cmake):
# makes DEST hold a symbolic link to every *.traineddata file of SOURCE, so the
# OCR engine finds the system's language data inside the resource bundle.
if(NOT SOURCE OR NOT DEST)
  message(FATAL_ERROR "LinkTessdata.cmake needs SOURCE and DEST")
endif()
file(MAKE_DIRECTORY "${DEST}")
file(GLOB trained "${SOURCE}/*.traineddata")
if(NOT trained)
  message(WARNING "No Tesseract language data in ${SOURCE}: run scripts/install-deps.sh")
endif()
foreach(file IN LISTS trained)
  get_filename_component(name "${file}" NAME)
  file(CREATE_LINK "${file}" "${DEST}/${name}" SYMBOLIC)
endforeach()
