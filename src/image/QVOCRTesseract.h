// The OCR engine: one Tesseract instance (with Leptonica images) that
// recognises page images, with the set-up from a language string and a
// language-data folder, the optional orientation and deskew pass, recognition
// under a cancel poll and a deadline, and the extraction of recognised blocks.
//
// Threads: an engine belongs to the page worker that converts its page; it has
// no threads or locks of its own, and several engines recognise at once on
// different workers. Call qv_ocrProcessSetup once at process start, before any
// worker exists: it fixes the process environment that Tesseract reads.
//
// The engine's code lives in the OCR module (image/engine, loaded with its
// libraries when the first engine is made: see QVOCRModule.h). Code outside
// the module makes engines with qv_newOCRTesseract and calls only what is
// virtual or inline here.
//
// Coordinates are pixels of the image Tesseract holds, origin top left.
#pragma once

#include "foundation/QVGeometry.h"
#include "foundation/QVObject.h"
#include "image/QVOCRImage.h"
#include "image/engine/QVOCRRulings.h"

#include <cstdint>
#include <vector>

struct Pix;

namespace tesseract {
class TessBaseAPI;
class ETEXT_DESC;
class LTRResultIterator;
} // namespace tesseract

namespace qv {

class QVArray;
class QVDictionary;
class QVOCRRecognizedBlock;
class QVOCRTesseract;
class QVString;

// What an engine asks its owner (the facade) while it works.
class QVOCRTesseractDelegate {
public:
    // Each time Tesseract polls for cancel during recognition.
    virtual void progressChanged(QVOCRTesseract* engine) = 0;
    // True stops the running recognition at Tesseract's next poll.
    virtual bool isCancelled(QVOCRTesseract* engine) = 0;
    // A record with data replaces the page image by the owner's own binarised
    // image (its pixels stay the owner's); an empty record keeps the page.
    virtual QVOCRImage thresholdedImage(QVOCRTesseract* engine, QVOCRImage image) = 0;

protected:
    ~QVOCRTesseractDelegate() = default;
};

class QVOCRTesseract : public QVObject {
public:
    static constexpr int32_t kMinSourceResolution = 70;
    static constexpr int32_t kMaxSourceResolution = 2400;
    static constexpr int32_t kLanguageCapacity = 128;

    // Takes over variables (name → QVString value, passed to Tesseract after
    // Init) and configFiles (QVString names of Tesseract config files); null
    // gives empty ones. Without a language Tesseract stays uninitialised.
    // When set-up fails (missing language data, bad folder) the engine has no
    // instance and an empty language.
    QVOCRTesseract(const char* language, QVDictionary* variables, QVArray* configFiles,
                   const char* tessdataPath, int pageSegMode, int engineMode);
    ~QVOCRTesseract() override;

    // True while a Tesseract instance exists (set-up succeeded, not ended).
    bool hasTesseract() const { return tesseract != nullptr; }
    // The instance itself (null without one), for the facade.
    tesseract::TessBaseAPI* tesseractAPI() const { return tesseract; }

    // Stores dpi clamped to 70..2400 (compared unsigned: negative gives 2400)
    // and tells Tesseract; nothing when it equals the current value.
    virtual void setSourceResolution(uint32_t dpi);
    // Records name → value and passes it to Tesseract; nothing for null.
    // Clears the recognised and orientation states.
    void setVariable(QVString* value, const char* name);
    // Hands the image to Tesseract and takes over its pixels (the previous
    // image's pixels are freed). Nothing for an empty image or the record
    // already current; without an instance, or when the image cannot be
    // converted, the caller keeps its pixels.
    virtual void setImage(const QVOCRImage* image);
    // The recognition area in page-image pixels, normalised and clamped.
    void setRectangle(float x, float y, float width, float height);
    // Reads orientation, writing direction, line order and deskew angle of
    // the current image once.
    virtual void readOrientation();
    // Finds the orientation and skew of the current image and, when it is not
    // upright or is skewed by 0.05° or more, hands Tesseract the turned and
    // deskewed image in its place.
    virtual void analyseOrientationAndDeskew();
    // Readies a scan for recognition: a page skewed by 0.05° or more (and not
    // straightened by analyseOrientationAndDeskew already) is turned
    // straight, and the ruling lines found in it are kept in rulings and
    // painted out of the image Tesseract reads.
    virtual void prepareScannedPage();
    // Recognises the current image under the cancel poll and the time limit.
    // False without an instance, on failure, cancel, a passed deadline or an
    // exception inside Tesseract.
    virtual bool recognize();
    // Ends and deletes the Tesseract instance.
    void endTesseract();
    // Frees the instance's results and image (before a new image is set).
    virtual void clearImage();
    // Tells the instance the resolution of its image, as it stands.
    virtual void passSourceResolution(int dpi);

    // --- recognised blocks (after a successful recognize) ---
    // Word blocks in page order (owned by the caller); null without an
    // instance, empty without results.
    virtual QVArray* recognizedBlocks();
    // Picture regions of the non-text part of the page (owned by the caller),
    // numbered from firstIndex + 1; null without a binary page image. Called
    // after recognizedBlocks.
    virtual QVArray* imageRegionBlocks(int firstIndex);
    // Text-line boxes widened by 1 pixel on every side, C-allocated (caller
    // frees); null (and *outCount 0) when there are none.
    virtual QVRect* textLineRectangles(int* outCount);
    // Writes the block's piece of the page image as PNG to path (UTF-8), with
    // the text lines of the other non-picture blocks that overlap it painted
    // over in their background colour. True when the file was written.
    virtual bool saveBlockImage(const QVOCRRecognizedBlock* block, const QVArray* blocks,
                                const char* path);

    // Fields (read by the facade and the page parsers).
    char language[kLanguageCapacity] = {};
    QVString* tessdataPath = nullptr;
    int32_t engineMode = 0;
    QVString* whiteList = nullptr;
    QVString* blackList = nullptr;
    QVRect rectangle{};
    // Seconds allowed for one recognition; 0 means no limit.
    double timeLimit = 0.0;
    int32_t orientation = 0;
    int32_t writingDirection = 0;
    int32_t textlineOrder = 0;
    float deskewAngle = 0.0f;
    QVOCRTesseractDelegate* delegate = nullptr;
    bool isCJKLanguage = false;
    // 0 no merging; 1..5 merge neighbouring words within a growing gap.
    int32_t wordMergeMode = 0;
    QVDictionary* variables = nullptr;
    QVArray* configFiles = nullptr;
    QVDictionary* ownVariables = nullptr;
    QVSize imageSize{};
    bool isRecognized = false;
    bool isOrientationRead = false;
    int32_t sourceResolution = 72;
    int32_t pageSegMode = 0;
    QVOCRImage currentImage{};
    // Degrees by which the page image was turned straight (0 when it was
    // not), about the middle of the image.
    float straightenedDegrees = 0.0f;
    // Added to every block's coordinates: moves the straightened page so that
    // the middle of its text stands where it stood in the scan (set by
    // recognizedBlocks; 0 for a page that was not straightened).
    QVPoint layoutOffset{};
    // The ruling lines of the current image (prepareScannedPage).
    std::vector<QVOCRRuling> rulings;
    // The text lines read on the current image (recognizedBlocks), in its
    // pixels before layoutOffset; and, when cells of a ruled table were read
    // on their own after the page (Tesseract then holds the last cell's
    // results), the binary page image of the page's reading. Picture regions
    // are the ink outside those lines.
    std::vector<QVRect> readLines;
    Pix* readBinary = nullptr;

    // Tesseract's progress value (0..100) of the running recognition.
    virtual int32_t progress() const;

    // Internal steps of the block extraction, public for the tests.
    void estimateBlockColors(QVOCRRecognizedBlock* block);
    bool isLineBold(QVRect lineRect);
    void measureLineThickness(QVOCRRecognizedBlock* block);

private:
    bool setUp();
    bool initTesseract();
    void applySettings();
    void passVariable(const char* name, const char* value);
    void setPageSegModeVariable(int mode);
    // Hands Tesseract a new page image made from image (which stays the
    // caller's) at the engine's resolution.
    void replaceImage(Pix* image);

    tesseract::TessBaseAPI* tesseract = nullptr;
    tesseract::ETEXT_DESC* monitor = nullptr;

    friend bool qv_ocrCancelCallback(void* engine, int words);
};

// "<program folder>/Resources.bundle/QVPDFOCR.bundle/tessdata", autoreleased.
QVString* qv_tessdataPath();

// Once per process, before any page worker starts: loads the OCR module,
// publishes the language-data folder in TESSDATA_PREFIX, sets
// OMP_THREAD_LIMIT=1, and silences Tesseract's process-wide debug output.
// tessdataPath null means qv_tessdataPath(). Later calls do nothing.
// (Tesseract's OpenMP runtime reads its environment when it is loaded, so
// each engine also keeps the OpenMP regions of the thread that recognises to
// that one thread: page workers already use the cores.)
void qv_ocrProcessSetup(const char* tessdataPath = nullptr);
// The module's side of qv_ocrProcessSetup (everything after the loading).
void qv_ocrEngineProcessSetup(const char* tessdataPath);

// A new engine made by the OCR module with the constructor's arguments, or
// null when the module cannot be loaded (the reason goes to the log once).
QVOCRTesseract* qv_newOCRTesseract(const char* language, QVDictionary* variables,
                                   QVArray* configFiles, const char* tessdataPath,
                                   int pageSegMode, int engineMode);

// The monitor's cancel function: asks the engine's delegate.
bool qv_ocrCancelCallback(void* engine, int words);

// A 32-bit Leptonica image of the record (caller destroys it), or null.
Pix* qv_pixFromOCRImage(const QVOCRImage* image);
// A record of the image's pixels in Leptonica's order (format 5) with a
// C-allocated buffer of its own; an empty record for null.
QVOCRImage qv_ocrImageFromPix(Pix* image);

// The box of the last text word of a line reaching to the line's right end:
// its width grows by the gap between its right edge and lineRight when that
// gap is positive; otherwise the box stays as it is.
QVRect qv_ocrWidenToLineEnd(QVRect box, float lineRight);

} // namespace qv
