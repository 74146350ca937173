// The OCR module: Tesseract and Leptonica, with the engine code that drives
// them (image/engine), built as a library of its own that the programs load
// the first time they need it (an engine is made, or a GIF or JPEG 2000 page
// image is written). Programs that never recognise a page start without
// loading those libraries and the many they bring.
//
// The module sits in the OCR bundle beside the language data,
// <program folder>/Resources.bundle/QVPDFOCR.bundle/libpaperlane-ocr.so. It
// uses the program's own foundation and image code, which the programs
// export for it.
#pragma once

#include "image/QVPageImageWriters.h"

#include <cstdint>
#include <string>

namespace qv {

class QVArray;
class QVDictionary;
class QVOCRTesseract;

// What the module offers, in the table its entry point returns.
struct QVOCRModuleFunctions {
    // The engine's constructor (see QVOCRTesseract).
    QVOCRTesseract* (*newTesseract)(const char* language, QVDictionary* variables,
                                    QVArray* configFiles, const char* tessdataPath,
                                    int pageSegMode, int engineMode);
    // qv_ocrEngineProcessSetup.
    void (*processSetup)(const char* tessdataPath);
    // The GIF and JPEG 2000 page-image writers (see qv_writePageImage).
    bool (*writeGIF)(const QVPageImagePixels& pixels, const char* path);
    bool (*writeJP2)(const QVPageImagePixels& pixels, const char* path, int32_t quality);
};

// The module's entry point, a C name looked up after loading it.
inline constexpr const char* kQVOCRModuleEntry = "paperlane_ocr_module";
// The module's path under the program folder.
inline constexpr const char* kQVOCRModulePath = "/Resources.bundle/QVPDFOCR.bundle/libpaperlane-ocr.so";

// The module's table, loading the module on the first call (once per
// process, safe from any thread). Null when it cannot be loaded: the reason
// goes to stderr once.
const QVOCRModuleFunctions* qv_ocrModule();

// Empty when the module loads; else why it cannot ("the OCR module could not
// be loaded: " and the loader's reason), for the user.
std::string qv_ocrModuleFailure();

} // namespace qv
