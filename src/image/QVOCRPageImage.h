// A PDF page rendered into the image record that the OCR facade takes.
#pragma once

#include "image/QVOCRImage.h"

#include <cstdint>

class Page;

namespace qv {

// Renders page (its document's file, its 1-based number) through MuPDF at dpi,
// without anti-aliasing, into a record of 4-byte R, G, B, A pixels
// (bytesPerRow = width × 4, format kQVOCRImageFormatRGBA) whose C-allocated
// buffer belongs to the caller, who passes it on to the OCR facade.
// password is the one the document was opened with (null or empty for none):
// the PDF object layer does not keep it. An all-zero record (format 0) for a
// null or invalid page, a document without a file name, or a failed render.
QVOCRImage XPDFImageKit_RenderPageToImage(::Page* page, int32_t dpi,
                                          const char* password = nullptr);

// The same for page pageNumber of the PDF file at path.
QVOCRImage XPDFImageKit_RenderFilePageToImage(const char* path, int32_t pageNumber, int32_t dpi,
                                              const char* password = nullptr);

} // namespace qv
