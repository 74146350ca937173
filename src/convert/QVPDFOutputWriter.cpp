#include "convert/QVPDFOutputWriter.h"

namespace qv {

void QVPDFOutputWriter::setPageSize(float width, float height)
{
    // Comparisons with NaN are false, so a NaN leaves the field unchanged.
    if (width > pageWidth)
        pageWidth = width;
    if (height > pageHeight)
        pageHeight = height;
}

} // namespace qv
