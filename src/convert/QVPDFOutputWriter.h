// The base of the Word, Excel and PowerPoint documents: the package's page
// size, the largest width and the largest height of the converted pages.
#pragma once

namespace qv {

class QVPDFOutputWriter {
public:
    QVPDFOutputWriter() = default;
    virtual ~QVPDFOutputWriter() = default;

    // Keeps the larger of each dimension; a NaN argument changes nothing.
    virtual void setPageSize(float width, float height);

    // Points.
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
};

} // namespace qv
