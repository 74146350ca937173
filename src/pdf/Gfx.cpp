/*
 * Runs the content of a PDF page. display chooses where objects come from, go collects operands
 * until an operator arrives, and execOp checks them against the operator table and calls the
 * handler, which works on m_state. Two pairs of stacks move together: graphics states with
 * m_levels, and resource sets with m_fontLevels. Nested content runs between saveStateStack and
 * restoreStateStack, which set a floor that restoreState cannot pass. Painted paths go to the
 * scanner as callbacks. Faulty operators are reported and skipped, while too many operators end
 * the page with an exception.
 */
#include "pdf/Gfx.h"

#include <Object.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <Array.h>
#include <Dict.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxState.h>
#include <GlobalParams.h>
#include <PDFDoc.h>
#include <Parser.h>
#include <Stream.h>

#include "foundation/QVObject.h"
#include "pdf/GfxContentReader.h"
#include "pdf/GfxFontExtension.h"
#include "pdf/GfxResourceCache.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/XPDFScanner.h"
#include "platform/QVMessageSink.h"

namespace qv {

namespace {

// "Part 6 of the page's 8 content parts is not a stream and was left out",
// for the 1-based positions skipped.
std::string skippedContentPartsMessage(const std::vector<int>& skipped, int count)
{
    std::string positions;
    for (size_t i = 0; i < skipped.size(); ++i) {
        // The last position is joined with "and", the ones before it with commas: 2, 5 and 6.
        if (i > 0)
            positions += i + 1 == skipped.size() ? " and " : ", ";
        positions += std::to_string(skipped[i]);
    }
    const bool one = skipped.size() == 1;
    std::string text = std::string(one ? "Part " : "Parts ") + positions + " of the page's " + std::to_string(count) +
                       " content parts " + (one ? "is not a stream and was" : "are not streams and were") +
                       " left out";
    if (static_cast<int>(skipped.size()) == count)
        return text + ": the page has no content to convert.";
    return text + "; the others are converted.";
}

} // namespace

// The array must have exactly n elements. On failure, out may already hold the numbers read before
// the bad element, so callers must not use it then.
bool gfxReadNumbers(const Object& obj, int n, double* out)
{
    if (!obj.isArray() || obj.arrayGetLength() != n)
        return false;
    for (int i = 0; i < n; ++i) {
        Object element = obj.arrayGet(i);
        if (!element.isNum())
            return false;
        out[i] = element.getNum();
    }
    return true;
}

// Names are unique only within one resource set, so inside a form the key also carries the depth
// and the form's object name. At depth 2 in Fm0, path pattern P1 gives Depth2_Fm0_PathPattern_P1.
// key must have room for kGfxObjectKeySize bytes; longer text is cut.
void gfxMakeObjectKey(const GfxStateExtension* state, GfxObjectKeyKind kind, const char* name,
                      char* key)
{
    std::memset(key, 0, kGfxObjectKeySize);
    if (!name)
        name = "";
    // On the page itself the key is the bare name, whatever the kind.
    if (!state || state->formDepth < 1) {
        std::snprintf(key, kGfxObjectKeySize, "%s", name);
        return;
    }
    const char* format = "Depth%d_%s_%s";
    if (kind == GfxObjectKeyKind::PathPattern)
        format = "Depth%d_%s_PathPattern_%s";
    else if (kind == GfxObjectKeyKind::ShadingFill)
        format = "Depth%d_%s_ShadingFill_%s";
    std::snprintf(key, kGfxObjectKeySize, format, static_cast<int>(state->formDepth), state->objectName,
                  name);
}

Gfx::Gfx(PDFDoc* doc, XPDFScanner* scanner, int pageNum, Dict* resDict, double hDPI, double vDPI,
         const PDFRectangle* box, const PDFRectangle* cropBox, int rotate, GfxAbortCheck abortCheck,
         void* abortCheckData)
    : m_doc(doc),
      m_xref(doc ? doc->getXRef() : nullptr),
      m_scanner(scanner),
      m_abortCheck(abortCheck),
      m_abortCheckData(abortCheckData),
      m_pageNum(pageNum)
{
    m_printCommands = globalParams && globalParams->getPrintCommands();
    // Uses the document's shared resource cache when there is one. Otherwise this object owns a
    // cache, and m_cache points to it.
    if (GfxFontExtensionTable* table = GfxFontExtensionTable::forDocument(doc)) {
        m_cache = &table->resourceCache();
    } else {
        m_ownCache = std::make_unique<GfxResourceCache>();
        m_cache = m_ownCache.get();
    }
    pushResources(resDict);
    m_state = GfxStateExtension::createPageState(hDPI, vDPI, box, rotate, true);
    // One entry for the page state; from here on m_levels grows and shrinks with the saved states.
    m_levels.push_back(LevelExtras());
    // Keeps the six numbers of the page's starting matrix before the content can change it.
    std::copy(m_state->state()->getCTM(), m_state->state()->getCTM() + 6, m_baseMatrix);
    // The crop box becomes the first clip. The path is cleared afterwards, or the first path the
    // content paints would include the box.
    if (cropBox) {
        m_state->moveTo(cropBox->x1, cropBox->y1);
        m_state->lineTo(cropBox->x2, cropBox->y1);
        m_state->lineTo(cropBox->x2, cropBox->y2);
        m_state->lineTo(cropBox->x1, cropBox->y2);
        m_state->closePath();
        m_state->clip();
        m_state->clearPath();
    }
}

Gfx::~Gfx()
{
    // Content may end with saves still open, so these are unwound first; the state left to delete
    // is the page's own.
    while (m_state->hasSaves())
        m_state = m_state->restore();
    delete m_state;
    while (m_res) {
        GfxResources* next = m_res->getNext();
        delete m_res;
        m_res = next;
    }
    // Cleared after the resource sets are deleted, because a level owns the dictionary its set was
    // made from.
    m_fontLevels.clear();
    m_markedContent.clear();
}

// Without a callback nothing ever aborts.
bool Gfx::checkAbort() const
{
    return m_abortCheck ? m_abortCheck(m_abortCheckData) != 0 : false;
}

// Only the parser knows a position; with the content reader in use the result is -1.
long long Gfx::errorPos() const
{
    return m_parser ? static_cast<long long>(m_parser->getPos()) : -1;
}

// A null dictionary still pushes a set and an empty font level, so each push can be matched by one
// popResources.
void Gfx::pushResources(Dict* resDict)
{
    FontLevel level;
    Dict* setDict = resDict;
    if (resDict) {
        // Poppler would make every font of the set now, reading each
        // embedded font program; the set is made without its Font entry
        // and fonts are made when the content selects them.
        const Object& fontsEntry = resDict->lookupNF("Font");
        Object fonts = fontsEntry.fetch(m_xref);
        if (fonts.isDict()) {
            // The reference is handed to the cache when a font is made. It is invalid when the
            // Font dictionary is written directly in the resources.
            level.fontsRef = fontsEntry.isRef() ? fontsEntry.getRef() : Ref::INVALID();
            level.fonts = std::move(fonts);
            // The entry is removed from a copy, so the document's own dictionary keeps its fonts.
            // level.resources holds the copy for as long as the set uses it.
            Dict* rest = new Dict(resDict);
            rest->remove("Font");
            level.resources = Object(rest);
            setDict = rest;
        }
        level.shadings = resDict->lookup("Shading");
    }
    m_res = new GfxResources(m_xref, setDict, m_res);
    m_fontLevels.push_back(std::move(level));
}

// The outermost set is never popped, so an unmatched call does nothing and m_fontLevels keeps at
// least one entry.
void Gfx::popResources()
{
    if (!m_res || !m_res->getNext())
        return;
    GfxResources* next = m_res->getNext();
    delete m_res;
    m_res = next;
    m_fontLevels.pop_back();
}

// Returns null, with an error reported, when no level has a usable font under the tag. directEntry
// is filled only when the font is written directly in the Font dictionary rather than by
// reference, and is otherwise left alone.
std::shared_ptr<GfxFont> Gfx::lookupFont(const char* tag, Object* directEntry)
{
    // As Poppler's resource chain: the first usable font under the tag,
    // from the innermost set outward.
    for (auto level = m_fontLevels.rbegin(); level != m_fontLevels.rend(); ++level) {
        if (!level->fonts.isDict())
            continue;
        Dict* fonts = level->fonts.getDict();
        for (int i = 0; i < fonts->getLength(); ++i) {
            if (std::strcmp(fonts->getKey(i), tag) != 0)
                continue;
            auto made = level->made.find(i);
            // Fonts are made once per level and entry index. A failed font is stored as null, so
            // it is not tried again and the search goes on outward.
            if (made == level->made.end())
                made = level->made.emplace(i, m_cache->font(m_xref, fonts, level->fontsRef, i)).first;
            if (made->second) {
                if (directEntry && fonts->getValNF(i).isDict())
                    *directEntry = fonts->getValNF(i).copy();
                return made->second;
            }
        }
    }
    error(errSyntaxError, -1, "Unknown font tag '{0:s}'", tag);
    return nullptr;
}

// Looks at names only and makes no font, so a listed tag may still fail in lookupFont.
bool Gfx::fontTagListed(const char* tag) const
{
    for (const FontLevel& level : m_fontLevels) {
        if (level.fonts.isDict() && level.fonts.getDict()->hasKey(tag))
            return true;
    }
    return false;
}

OutputDev* Gfx::colourSpaceCache() const
{
    return m_cache->colourSpaces();
}

// The new level starts as a copy of the current one, so settings such as ignoreColorOps carry
// over.
void Gfx::saveState()
{
    m_state = m_state->save();
    m_levels.push_back(m_levels.back());
}

void Gfx::restoreState()
{
    // Q never unwinds past the state a form, pattern or shading started with.
    if (!m_state->hasSaves() || (!m_stateFloors.empty() && m_state == m_stateFloors.back()))
        return;
    m_state = m_state->restore();
    m_levels.pop_back();
}

// The caller must hand the returned state to restoreStateStack. The nested content starts with an
// empty path, and the new state becomes the floor, so a surplus Q inside it cannot undo the
// caller's state.
GfxStateExtension* Gfx::saveStateStack()
{
    GfxStateExtension* oldState = m_state;
    m_state = oldState->save();
    m_state->clearPath();
    m_levels.push_back(m_levels.back());
    m_stateFloors.push_back(m_state);
    return oldState;
}

void Gfx::restoreStateStack(GfxStateExtension* oldState)
{
    GfxStateExtension* floor = nullptr;
    if (!m_stateFloors.empty()) {
        floor = m_stateFloors.back();
        m_stateFloors.pop_back();
    }
    // Also undoes saves the nested content left open: after one unmatched q, the loop first steps
    // back to the floor and then to oldState.
    while (m_state != oldState && m_state->hasSaves()) {
        // The earlier state gets its own path back, not the form's.
        if (m_state == floor)
            m_state->setPath(oldState->path()->copy());
        m_state = m_state->restore();
        if (m_levels.size() > 1)
            m_levels.pop_back();
    }
}

bool Gfx::ignoreColorOps() const
{
    return m_levels.back().ignoreColorOps;
}

void Gfx::display(Object* contents, bool topLevel)
{
    // The parts of a content array that are streams run, one after the
    // other; a part that is none (a damaged or missing object) is left out
    // and the user told which, rather than losing the whole page.
    Object readable;
    if (contents->isArray()) {
        Array* array = contents->getArray();
        std::vector<int> skipped;
        auto* parts = new Array(m_xref);
        readable = Object(parts);
        for (int i = 0; i < array->getLength(); ++i) {
            // get follows a reference to test the type, while getNF copies the entry as it stands,
            // so parts holds references rather than loaded streams.
            if (array->get(i).isStream())
                parts->add(array->getNF(i).copy());
            else
                skipped.push_back(i + 1);
        }
        if (!skipped.empty()) {
            error(errSyntaxError, -1, "Weird page contents");
            qv_showMessage(skippedContentPartsMessage(skipped, array->getLength()));
        }
        // An empty contents array also ends here, with no message because nothing was skipped.
        if (parts->getLength() == 0)
            return;
        contents = &readable;
    } else if (!contents->isStream()) {
        error(errSyntaxError, -1, "Weird page contents");
        qv_showMessage("The page's content stream is damaged: it is missing or not a stream, and no copy of it "
                       "was found in the file; the page has no content to convert.");
        return;
    }
    GfxContentReader reader;
    GfxContentReader* const savedReader = m_reader;
    std::unique_ptr<Parser> parser;
    Object decoded;
    // The branches below leave exactly one of m_reader and m_parser set, and go depends on that to
    // choose its source.
    if (reader.read(contents, m_xref)) {
        m_reader = &reader;
        m_parser = nullptr;
    } else if (reader.damagedParts() > 0 || reader.uncheckedParts() > 0) {
        // Damaged compressed data: Poppler's parser reads what the reader
        // kept of it.
        const std::string& bytes = reader.decodedBytes();
        // The memory stream reads the bytes in place. They belong to reader, which is declared
        // before the parser and so outlives it.
        decoded = Object(static_cast<Stream*>(
            new MemStream(bytes.data(), 0, static_cast<Goffset>(bytes.size()), Object(objNull))));
        parser = std::make_unique<Parser>(m_xref, &decoded, false);
        m_reader = nullptr;
        m_parser = parser.get();
    } else {
        // The reader could not take this content but found no damage, so the parser reads the
        // original streams itself.
        parser = std::make_unique<Parser>(m_xref, contents, false);
        m_reader = nullptr;
        m_parser = parser.get();
    }
    // Damage is reported in preference to a failed checksum, so the user gets one message at most
    // from this step.
    if (reader.damagedParts() > 0) {
        error(errSyntaxError, -1, "Damaged compressed content data");
        qv_showMessage("Part of the page's content could not be decoded: its compressed data is damaged or cut "
                       "short, and only what comes before the damage is converted.");
    } else if (reader.uncheckedParts() > 0) {
        error(errSyntaxError, -1, "Compressed content data fails its checksum");
        qv_showMessage("Part of the page's content may be damaged: its compressed data fails its checksum, so "
                       "some of the page may be converted wrong or not at all.");
    }
    go(topLevel);
    m_parser = nullptr;
    // reader is local to this call, so the pointer to it must not stay in m_reader.
    m_reader = savedReader;
}

// Operands precede their operator, so they are held in args until a command arrives. When args is
// full, further operands are dropped and the first ones kept.
void Gfx::go(bool /*topLevel*/)
{
    Object args[kGfxMaxArgs];
    int numArgs = 0;
    for (;;) {
        Object obj = m_reader ? m_reader->next() : m_parser->getObj();
        if (obj.isEOF())
            break;
        // Cancel stops before anything is done with the next object.
        if (checkAbort())
            break;
        if (obj.isCmd()) {
            // The count is a member that is not reset here, so later and nested runs add to the
            // same total. Unknown operators count as well.
            if (++m_operatorCount > kGfxMaxPageOperators)
                throw XPDFPageLimitError("the page holds more than " + std::to_string(kGfxMaxPageOperators) +
                                         " drawing operators, more than a page may hold.");
            if (m_printCommands) {
                obj.print(stdout);
                for (int i = 0; i < numArgs; ++i) {
                    std::printf(" ");
                    args[i].print(stdout);
                }
                std::printf("\n");
                std::fflush(stdout);
            }
            execOp(&obj, args, numArgs);
            // Operands belong to one operator, even a rejected one, and clearing them frees what
            // they hold before the next one is read.
            for (int i = 0; i < numArgs; ++i)
                args[i] = Object();
            numArgs = 0;
            // An operator may have ended the content (an inline image that
            // ran to the end of the stream).
            if (!m_parser && !m_reader)
                break;
        } else if (numArgs < kGfxMaxArgs) {
            args[numArgs++] = std::move(obj);
        } else {
            error(errSyntaxError, errorPos(), "Too many args in content stream");
            if (m_printCommands) {
                std::printf("throwing away arg: ");
                obj.print(stdout);
                std::printf("\n");
                std::fflush(stdout);
            }
        }
    }
    // Operands with no operator after them have no effect and are only reported.
    if (numArgs > 0) {
        error(errSyntaxError, errorPos(), "Leftover args in content stream");
        if (m_printCommands) {
            std::printf("%d leftovers:", numArgs);
            for (int i = 0; i < numArgs; ++i) {
                std::printf(" ");
                args[i].print(stdout);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
}

namespace {

// Where the operators of each first byte start and end in the sorted table.
struct OperatorRanges {
    // A first byte that no operator uses keeps begin and end at 0, an empty range.
    int16_t begin[256] = {};
    int16_t end[256] = {};
};

} // namespace

const GfxOperator* Gfx::findOp(const char* name)
{
    // The table is sorted, so the operators that share a first byte stand
    // together; only those few are compared.
    static const OperatorRanges ranges = [] {
        OperatorRanges r;
        // Going downward, the first entry met for a byte is its last one and fixes end; each
        // further one moves begin down. If entries 3 to 5 share a byte, index 5 sets end to 6, and
        // begin goes from 5 to 3. An end of 0 can mean "not set" because a real end is at least 1.
        for (int i = numOps - 1; i >= 0; --i) {
            const auto first = static_cast<unsigned char>(opTab[i].name[0]);
            if (r.end[first] == 0)
                r.end[first] = static_cast<int16_t>(i + 1);
            r.begin[first] = static_cast<int16_t>(i);
        }
        return r;
    }();
    const auto first = static_cast<unsigned char>(name[0]);
    for (int i = ranges.begin[first]; i < ranges.end[first]; ++i) {
        // The first bytes are already known to match, so the comparison starts at the second.
        if (std::strcmp(opTab[i].name + 1, name + 1) == 0)
            return &opTab[i];
    }
    return nullptr;
}

// A number may be an integer or a real, but an integer argument must not be a real. kGfxArgNone
// refuses every operand.
bool Gfx::checkArg(const Object* arg, GfxArgType type)
{
    switch (type) {
    case kGfxArgBool:
        return arg->isBool();
    case kGfxArgInt:
        return arg->isInt();
    case kGfxArgNum:
        return arg->isNum();
    case kGfxArgString:
        return arg->isString();
    case kGfxArgName:
        return arg->isName();
    case kGfxArgArray:
        return arg->isArray();
    case kGfxArgProps:
        return arg->isDict() || arg->isName();
    case kGfxArgSCN:
        return arg->isNum() || arg->isName();
    case kGfxArgNone:
        return false;
    }
    return false;
}

void Gfx::execOp(Object* cmd, Object args[], int numArgs)
{
    const char* name = cmd->getCmd();
    const GfxOperator* op = findOp(name);
    if (!op) {
        // m_ignoreUndef only silences the report; the unknown operator is skipped either way.
        if (m_ignoreUndef == 0)
            error(errSyntaxError, errorPos(), "Unknown operator '{0:s}'", name);
        return;
    }
    Object* argPtr = args;
    // A count of zero or more is exact: with 2 wanted and 5 given, argPtr moves on by 3. A
    // negative count is an upper limit, so -4 accepts from none to four operands.
    if (op->numArgs >= 0) {
        if (numArgs < op->numArgs) {
            error(errSyntaxError, errorPos(), "Too few ({0:d}) args to '{1:s}' operator", numArgs, name);
            return;
        }
        if (numArgs > op->numArgs) {
            // Only the last n operands count.
            argPtr += numArgs - op->numArgs;
            numArgs = op->numArgs;
        }
    } else if (numArgs > -op->numArgs) {
        error(errSyntaxError, errorPos(), "Too many ({0:d}) args to '{1:s}' operator", numArgs, name);
        return;
    }
    // One operand of the wrong type drops the whole operator, so handlers receive only operands of
    // the listed types. For a negative count, tchk needs a type for each position up to the limit.
    for (int i = 0; i < numArgs; ++i) {
        if (!checkArg(&argPtr[i], op->tchk[i])) {
            error(errSyntaxError, errorPos(), "Arg #{0:d} to '{1:s}' operator is wrong type ({2:s})", i,
                  name, argPtr[i].getTypeName());
            return;
        }
    }
    if (qv_isLogEnabled())
        qv_log("execOp(): %s", name);
    (this->*op->func)(argPtr, numArgs);
}

// Stroke and fill are sorted separately into plain and pattern painting, so one path can cause two
// callbacks. A plain fill with a pattern stroke is sent first as a fill only, then as a pattern
// stroke only.
void Gfx::sendCallback_didScanPath(bool stroke, bool fill, bool eoFill, const char* patternName)
{
    ::GfxState* state = m_state->state();
    const bool strokePattern = stroke && state->getStrokeColorSpace() &&
                               state->getStrokeColorSpace()->getMode() == csPattern;
    const bool fillPattern =
        fill && state->getFillColorSpace() && state->getFillColorSpace()->getMode() == csPattern;
    const bool strokePlain = stroke && !strokePattern;
    const bool fillPlain = fill && !fillPattern;
    // Set before either callback, since the scanner receives the path through m_state.
    m_state->path()->fillRule = eoFill ? kGfxFillRuleEvenOdd : kGfxFillRuleNonZero;
    if (strokePlain || fillPlain) {
        if (!checkAbort() && m_scanner)
            m_scanner->xpdf_callBack_didScanPath(m_state, strokePlain, fillPlain, eoFill);
    }
    if (strokePattern || fillPattern) {
        if (!checkAbort() && m_scanner) {
            // The key lives on the stack and is valid only during the callback.
            char key[kGfxObjectKeySize];
            gfxMakeObjectKey(m_state, GfxObjectKeyKind::PathPattern, patternName, key);
            m_scanner->xpdf_callBack_didScanPathPattern(m_state, strokePattern, fillPattern, eoFill, key);
        }
    }
}

} // namespace qv
