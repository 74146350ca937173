// Table detection on one page: ruling lines from the candidate path runs,
// an outer frame recognised as a page border, and the areas where lines form
// a grid, smallest first, with their nesting.
//
//   parser->reset();
//   parser->page = page; parser->pageWidth = w; parser->pageHeight = h;
//   parser->candidateRuns->addObject(run);      // straight, thin path runs
//   QVArray* areas = parser->detectTableAreas(page->abortFlag);
//   ... accept or releaseLines() each area ...
//   parser->releaseUnusedLineRuns();
//   parser->reset();
#pragma once

#include "foundation/QVObject.h"
#include "word/QVDocxBorders.h"

#include <atomic>
#include <cstdint>

namespace qv {

class QVArray;
class QVDocxPage;
class QVPath;

class QVDocxTableParser : public QVObject {
public:
    // Most ruling lines one page may give; beyond it the page is not a
    // table page (thousands of overlapping strokes are a picture).
    static constexpr int32_t kMaxTableLines = 5000;

    QVDocxTableParser();
    ~QVDocxTableParser() override;
    const char* className() const override;
    const char* staticClassName() const override;

    void reset();
    // Lines of every candidate run (replaces tableLines; not retained).
    QVArray* extractTableLines();
    static QVArray* tableLinesFromPath(const QVPath* path);
    // A new array of areas, smallest first.
    QVArray* detectTableAreas(const std::atomic<bool>* abortFlag);
    void releaseUnusedLineRuns();
    // Null for no lines.
    static QVArray* crossingsOfLines(const QVArray* lines);

    QVDocxPage* page = nullptr; // not retained
    float pageWidth = 0.0f;
    float pageHeight = 0.0f;
    QVArray* candidateRuns = nullptr; // of QVDocxRunPath
    QVArray* tableLines = nullptr;    // of QVDocxTableLine
    QVDocxPageBorderKind pageBorderKind = kQVDocxPageBorderNone;
    QVDocxBorders pageBorders{};
};

} // namespace qv
