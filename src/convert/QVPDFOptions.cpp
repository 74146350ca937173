/*
 * Builds, deep-copies and frees the option records of a conversion. QVPDFOptions allocates one
 * record of each kind, and copying it hands each source record, or null, to that record's own
 * pointer constructor, so two option sets share no memory. Records holding text first run their
 * default constructor, which fills the array, and then overwrite it from the source.
 */
#include "convert/QVPDFOptions.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// Copies at most size - 1 bytes and always terminates.
template <size_t N>
void copyText(char (&target)[N], const char* source)
{
    // Clearing all N bytes first supplies the terminator, as at most N - 1 are written afterwards:
    // 300 characters into a 256-byte array keep 255 and a final 0. The source must not be the
    // target itself, which is already empty when read.
    std::memset(target, 0, N);
    if (source)
        std::memcpy(target, source, strnlen(source, N - 1));
}

} // namespace

RURIR2IzodOptions::RURIR2IzodOptions() = default;

RURIR2IzodOptions::RURIR2IzodOptions(const RURIR2IzodOptions* source)
{
    // Whole-object assignment picks up fields added later without a change here.
    if (source)
        *this = *source;
}

QVPDF2ExcelOptions::QVPDF2ExcelOptions() = default;

QVPDF2ExcelOptions::QVPDF2ExcelOptions(const QVPDF2ExcelOptions* source)
{
    if (source)
        *this = *source;
}

QVPDF2ImageOptions::QVPDF2ImageOptions()
{
    copyText(fileNamePrefix, "IMG");
}

QVPDF2ImageOptions::QVPDF2ImageOptions(const QVPDF2ImageOptions* source) : QVPDF2ImageOptions()
{
    if (!source)
        return;
    // Copied one by one: a field added to the record keeps its default in copies until it is
    // listed here too.
    dpi = source->dpi;
    smooth = source->smooth;
    imageFormat = source->imageFormat;
    quality = source->quality;
    copyText(fileNamePrefix, source->fileNamePrefix);
    isZipFolder = source->isZipFolder;
    pageTimeLimit = source->pageTimeLimit;
}

QVPDF2ElementOptions::QVPDF2ElementOptions()
{
    copyText(reservedText1, "IMG");
}

QVPDF2ElementOptions::QVPDF2ElementOptions(const QVPDF2ElementOptions* source) : QVPDF2ElementOptions()
{
    if (!source)
        return;
    reservedInt1 = source->reservedInt1;
    reservedFloat1 = source->reservedFloat1;
    copyText(reservedText1, source->reservedText1);
}

QVPDFOCROptions::QVPDFOCROptions()
{
    copyText(language, "eng");
}

QVPDFOCROptions::QVPDFOCROptions(const QVPDFOCROptions* source) : QVPDFOCROptions()
{
    if (!source)
        return;
    dpi = source->dpi;
    isScanPreProcess = source->isScanPreProcess;
    reservedInt1 = source->reservedInt1;
    engineMode = source->engineMode;
    copyText(language, source->language);
    confidenceThreshold = source->confidenceThreshold;
}

QVPDFOptions::QVPDFOptions()
    : wordOptions(new RURIR2IzodOptions())
    , emptyOptions(new QVPDFEmptyOptions())
    , excelOptions(new QVPDF2ExcelOptions())
    , imageOptions(new QVPDF2ImageOptions())
    , elementOptions(new QVPDF2ElementOptions())
    , ocrOptions(new QVPDFOCROptions())
{
}

QVPDFOptions::QVPDFOptions(const QVPDFOptions* source)
{
    if (source) {
        isParserAnnots = source->isParserAnnots;
        // Taken over as it is, without the clamping of setImageDPI.
        imageDPI = source->imageDPI;
        imageQuality = source->imageQuality;
        threadMax = source->threadMax;
        reservedInt1 = source->reservedInt1;
        enableOCR = source->enableOCR;
    }
    // The copy constructors of the records give the defaults for null.
    wordOptions = new RURIR2IzodOptions(source ? source->wordOptions : nullptr);
    // Has no fields, so there is nothing to take from the source.
    emptyOptions = new QVPDFEmptyOptions();
    excelOptions = new QVPDF2ExcelOptions(source ? source->excelOptions : nullptr);
    imageOptions = new QVPDF2ImageOptions(source ? source->imageOptions : nullptr);
    elementOptions = new QVPDF2ElementOptions(source ? source->elementOptions : nullptr);
    ocrOptions = new QVPDFOCROptions(source ? source->ocrOptions : nullptr);
}

QVPDFOptions::~QVPDFOptions()
{
    // Code that replaces one of these pointers must delete the old record and pass in one made
    // with new.
    delete wordOptions;
    delete emptyOptions;
    delete excelOptions;
    delete imageOptions;
    delete elementOptions;
    delete ocrOptions;
}

void QVPDFOptions::setImageDPI(int32_t dpi)
{
    // For example, 50 becomes 72, 1200 becomes 600 and 300 stays.
    imageDPI = std::clamp(dpi, kMinImageDPI, kMaxImageDPI);
}

} // namespace qv
