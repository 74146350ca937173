// Graphics-state and colour operators: q Q cm w J j M i d ri gs, the colour
// operators and d0/d1. None of them reaches the scanner; they keep the state
// right for the callbacks that follow.
#include <Object.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <Array.h>
#include <Dict.h>
#include <Error.h>
#include <Function.h>
#include <Gfx.h>
#include <GfxState.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxStateExtension.h"

namespace qv {

namespace {

// The grey of a soft mask's backdrop colour (BC, in the group's colour space,
// taken by its number of components): 0, black, without one.
double softMaskBackdrop(const Object& bc)
{
    // Components are clamped to 0..1 and a non-number counts as 0. The array length alone picks
    // the formula: 1 is grey, 3 is RGB, 4 is CMYK, and any other length ends as black.
    if (!bc.isArray())
        return 0.0;
    double c[4] = {0, 0, 0, 0};
    const int n = bc.arrayGetLength();
    for (int i = 0; i < n && i < 4; ++i) {
        Object v = bc.arrayGet(i);
        c[i] = v.isNum() ? std::clamp(v.getNum(), 0.0, 1.0) : 0.0;
    }
    if (n == 1)
        return c[0];
    // Weighted luminance: (1, 0.5, 0) gives 0.3 + 0.295 = 0.595.
    if (n == 3)
        return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
    // The inks are weighted like RGB, black is added in full, and the sum is capped at 1 so the
    // grey cannot go negative. (0.5, 0, 0, 0.2) gives 1 - (0.15 + 0.2) = 0.65.
    if (n == 4)
        return 1.0 - std::min(1.0, 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2] + c[3]);
    return 0.0;
}

// Colour components are 16.16 fixed point: operand x 65536, truncated.
GfxColorComp toColorComp(double value)
{
    // For example 0.5 becomes 32768, and 0.3 becomes 19660 (from 19660.8). There is no clamping
    // here, so a caller's out-of-range operand is scaled as it stands.
    return static_cast<GfxColorComp>(value * gfxColorComp1);
}

// Flatness as an integer: the number truncated, kept within int range.
int truncatedInt(double value)
{
    // Written as a negated comparison so that NaN, which fails every comparison, also ends here as
    // 0. Values at or below the lower bound give 0 too, while those above the upper one give the
    // largest int; converting either directly would be undefined behaviour.
    if (!(value > -2147483648.0))
        return 0;
    if (value > 2147483647.0)
        return 2147483647;
    return static_cast<int>(value);
}

} // namespace

void Gfx::opSave(Object*, int)
{
    saveState();
}

void Gfx::opRestore(Object*, int)
{
    restoreState();
}

void Gfx::opConcat(Object args[], int)
{
    m_state->concatCTM(args[0].getNum(), args[1].getNum(), args[2].getNum(), args[3].getNum(),
                       args[4].getNum(), args[5].getNum());
}

// Shared by the d operator and the D entry of an ExtGState. An element that is not a number
// becomes 0 instead of being left out, so the later elements keep their places in the on/off
// alternation.
void Gfx::setDashFromArray(Array* dashArray, double phase)
{
    std::vector<double> dash;
    dash.reserve(dashArray->getLength());
    for (int i = 0; i < dashArray->getLength(); ++i) {
        Object element = dashArray->get(i);
        dash.push_back(element.isNum() ? element.getNum() : 0.0);
    }
    m_state->state()->setLineDash(std::move(dash), phase);
}

void Gfx::opSetDash(Object args[], int)
{
    setDashFromArray(args[0].getArray(), args[1].getNum());
}

void Gfx::opSetFlat(Object args[], int)
{
    const int flatness = truncatedInt(args[0].getNum());
    m_state->state()->setFlatness(flatness);
}

void Gfx::opSetLineJoin(Object args[], int)
{
    m_state->state()->setLineJoin(args[0].getInt());
}

void Gfx::opSetLineCap(Object args[], int)
{
    m_state->state()->setLineCap(args[0].getInt());
}

void Gfx::opSetMiterLimit(Object args[], int)
{
    m_state->state()->setMiterLimit(args[0].getNum());
}

void Gfx::opSetLineWidth(Object args[], int)
{
    m_state->state()->setLineWidth(args[0].getNum());
}

void Gfx::opSetRenderingIntent(Object args[], int)
{
    // The intent is treated like a colour setting: where colour operators are ignored, the state
    // keeps the one it had.
    if (ignoreColorOps()) {
        error(errSyntaxWarning, errorPos(),
              "Ignoring rendering intent setting in uncolored Type 3 char or tiling pattern");
        return;
    }
    // AbsoluteColorimetric, Saturation and Perceptual are kept; every other
    // name means RelativeColorimetric.
    const char* name = args[0].getName();
    // After this test name points either at the operand's own text or at a literal, so the state
    // gets one of four names.
    if (std::strcmp(name, "AbsoluteColorimetric") != 0 && std::strcmp(name, "Saturation") != 0 &&
        std::strcmp(name, "Perceptual") != 0)
        name = "RelativeColorimetric";
    m_state->state()->setRenderingIntent(name);
}

void Gfx::opSetExtGState(Object args[], int)
{
    const char* name = args[0].getName();
    Object dictObj = m_res->lookupGState(name);
    // Poppler's lookup searches the sets from the innermost outward.
    if (dictObj.isNull()) {
        error(errSyntaxError, errorPos(), "ExtGState '{0:s}' is unknown", name);
        return;
    }
    if (!dictObj.isDict()) {
        error(errSyntaxError, errorPos(), "ExtGState '{0:s}' is wrong type", name);
        return;
    }
    if (m_printCommands) {
        std::printf("  gfx state dict: ");
        dictObj.print(stdout);
        std::printf("\n");
        std::fflush(stdout);
    }
    Dict* dict = dictObj.getDict();
    ::GfxState* state = m_state->state();

    // From here on an entry that is absent or of the wrong type leaves its parameter as it was, so
    // a dictionary changes only what it names. The obj variable is reused for each lookup and
    // holds the latest entry only.
    Object obj = dict->lookup("LW");
    if (obj.isNum()) {
        state->setLineWidth(obj.getNum());
    }
    obj = dict->lookup("LC");
    if (obj.isInt()) {
        state->setLineCap(obj.getInt());
    }
    obj = dict->lookup("LJ");
    if (obj.isInt()) {
        state->setLineJoin(obj.getInt());
    }
    obj = dict->lookup("ML");
    if (obj.isNum()) {
        state->setMiterLimit(obj.getNum());
    }
    obj = dict->lookup("D");
    // D is a pair, the dash array and its phase: [[3 2] 0] means 3 on, 2 off, starting at 0. Both
    // parts must have the right type or the old dash stays.
    if (obj.isArray() && obj.arrayGetLength() == 2) {
        Object dashArray = obj.arrayGet(0);
        Object phase = obj.arrayGet(1);
        if (dashArray.isArray() && phase.isNum())
            setDashFromArray(dashArray.getArray(), phase.getNum());
    }
    obj = dict->lookup("FL");
    if (obj.isNum()) {
        const int flatness = truncatedInt(obj.getNum());
        state->setFlatness(flatness);
    }
    obj = dict->lookup("BM");
    if (!obj.isNull()) {
        GfxBlendMode mode = gfxBlendNormal;
        if (state->parseBlendMode(&obj, &mode))
            state->setBlendMode(mode);
        else
            error(errSyntaxError, errorPos(), "Invalid blend mode in ExtGState");
    }
    // The lower-case key is for filling and the upper-case one for stroking. Both opacities are
    // limited to 0..1, so an entry of 1.5 is stored as 1.
    obj = dict->lookup("ca");
    if (obj.isNum())
        state->setFillOpacity(std::fmax(0.0, std::fmin(1.0, obj.getNum())));
    obj = dict->lookup("CA");
    if (obj.isNum())
        state->setStrokeOpacity(std::fmax(0.0, std::fmin(1.0, obj.getNum())));
    // Kept in its own variable because the OP step below must know whether op was given. OP alone
    // sets both overprints; with OP true and op false, stroking overprints and filling does not.
    Object fillOverprint = dict->lookup("op");
    if (fillOverprint.isBool())
        state->setFillOverprint(fillOverprint.getBool());
    obj = dict->lookup("OP");
    if (obj.isBool()) {
        state->setStrokeOverprint(obj.getBool());
        if (!fillOverprint.isBool())
            state->setFillOverprint(obj.getBool());
    }
    obj = dict->lookup("OPM");
    if (obj.isInt())
        state->setOverprintMode(obj.getInt());
    obj = dict->lookup("SA");
    if (obj.isBool())
        state->setStrokeAdjust(obj.getBool());

    // TR2 takes precedence; TR is read only when TR2 is absent.
    obj = dict->lookup("TR2");
    if (obj.isNull())
        obj = dict->lookup("TR");
    if (obj.isName("Default") || obj.isName("Identity")) {
        // Four null functions stand for no transfer function, so an earlier one is removed.
        Function* none[4] = {nullptr, nullptr, nullptr, nullptr};
        state->setTransfer(none);
    } else if (obj.isArray() && obj.arrayGetLength() == 4) {
        // The slots start as null so that the cleanup after a failure can delete all four. If the
        // third element does not parse, the first two are freed and the state keeps its old
        // functions.
        Function* funcs[4] = {nullptr, nullptr, nullptr, nullptr};
        bool ok = true;
        for (int i = 0; i < 4 && ok; ++i) {
            Object element = obj.arrayGet(i);
            funcs[i] = Function::parse(&element);
            ok = funcs[i] != nullptr;
        }
        if (ok) {
            // On success the functions are handed to the state and must not be deleted here.
            state->setTransfer(funcs);
        } else {
            for (Function* func : funcs)
                delete func;
        }
    } else if (obj.isName() || obj.isDict() || obj.isStream()) {
        // A single function goes into the first slot and the other three stay null. If it does not
        // parse, the state is not touched.
        Function* funcs[4] = {Function::parse(&obj), nullptr, nullptr, nullptr};
        if (funcs[0])
            state->setTransfer(funcs);
    } else if (!obj.isNull()) {
        error(errSyntaxError, errorPos(), "Invalid transfer function in ExtGState");
    }

    // None removes the current mask, and a missing entry keeps it. Any other value goes to
    // applySoftMask, which rejects what is not a dictionary.
    obj = dict->lookup("SMask");
    if (obj.isName("None"))
        m_state->softMask.reset();
    else if (!obj.isNull())
        applySoftMask(&obj);
}

// Checks the mask dictionary, collects its settings in a new GfxSoftMask and hands that with the
// group stream to doSoftMask. Each early return happens before doSoftMask is called.
void Gfx::applySoftMask(Object* smask)
{
    if (!smask->isDict()) {
        error(errSyntaxError, errorPos(), "Invalid soft mask in ExtGState");
        return;
    }
    Dict* dict = smask->getDict();
    Object subtype = dict->lookup("S");
    // Any subtype other than Alpha, a missing one included, is taken as a luminosity mask below.
    const bool alpha = subtype.isName("Alpha");
    // The transfer function must take one input and give one output.
    Object tr = dict->lookup("TR");
    if (!tr.isNull() && !tr.isName("Default") && !tr.isName("Identity")) {
        Function* func = Function::parse(&tr);
        // The function is parsed for this check alone and freed either way; delete accepts the
        // null of a failed parse. A bad function is reported but does not stop the mask.
        if (!func || func->getInputSize() != 1 || func->getOutputSize() != 1)
            error(errSyntaxError, errorPos(), "Invalid transfer function in soft mask in ExtGState");
        delete func;
    }
    Object group = dict->lookup("G");
    if (!group.isStream()) {
        error(errSyntaxError, errorPos(), "Invalid soft mask in ExtGState - missing group");
        return;
    }
    Object groupDict = group.streamGetDict()->lookup("Group");
    if (!groupDict.isDict()) {
        error(errSyntaxError, errorPos(), "Invalid soft mask in ExtGState - missing group");
        return;
    }
    auto mask = std::make_shared<GfxSoftMask>();
    // The lookup of G above followed the reference, so the entry is read again unresolved to get
    // the object and generation number of the group.
    const Object groupRef = dict->lookupNF("G").copy();
    if (groupRef.isRef()) {
        mask->groupNumber = groupRef.getRef().num;
        mask->groupGeneration = groupRef.getRef().gen;
    }
    mask->luminosity = !alpha;
    mask->backdrop = softMaskBackdrop(dict->lookup("BC"));
    doSoftMask(&group, mask);
}

bool Gfx::ignoreColorOpsWarn()
{
    // Callers must return at once on true. The colour operators ask before creating a colour
    // space, so an ignored operator allocates nothing.
    if (!ignoreColorOps())
        return false;
    error(errSyntaxWarning, errorPos(), "Ignoring color setting in uncolored Type 3 char or tiling pattern");
    return true;
}

// Sets pattern, space and colour together, for filling or stroking. The colour space passed in is
// given to the state, so callers create a new one for each call and do not free it.
void Gfx::setDeviceColor(bool fill, GfxColorSpace* colorSpace, Object args[], int numArgs)
{
    ::GfxState* state = m_state->state();
    // The colours set here zero the components past the space's own: a
    // shading fill later reads the colour in the shading's space, which may
    // have more.
    GfxColor color{};
    for (int i = 0; i < numArgs && i < gfxColorMaxComps; ++i)
        color.c[i] = toColorComp(args[i].getNum());
    if (fill) {
        // The pattern is cleared first, since one left from an earlier scn would stay selected
        // beside the plain colour.
        state->setFillPattern(nullptr);
        state->setFillColorSpace(colorSpace);
        state->setFillColor(&color);
    } else {
        state->setStrokePattern(nullptr);
        state->setStrokeColorSpace(colorSpace);
        state->setStrokeColor(&color);
    }
}

void Gfx::opSetFillGray(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(true, new GfxDeviceGrayColorSpace(), args, numArgs);
}

void Gfx::opSetStrokeGray(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(false, new GfxDeviceGrayColorSpace(), args, numArgs);
}

void Gfx::opSetFillCMYKColor(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(true, new GfxDeviceCMYKColorSpace(), args, numArgs);
}

void Gfx::opSetStrokeCMYKColor(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(false, new GfxDeviceCMYKColorSpace(), args, numArgs);
}

void Gfx::opSetFillRGBColor(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(true, new GfxDeviceRGBColorSpace(), args, numArgs);
}

void Gfx::opSetStrokeRGBColor(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setDeviceColor(false, new GfxDeviceRGBColorSpace(), args, numArgs);
}

void Gfx::setColorSpaceByName(bool fill, const char* name)
{
    ::GfxState* state = m_state->state();
    // A resource of that name wins over the built-in meaning; only when there is none is the name
    // itself parsed, as for DeviceRGB. A null obj also tells the Pattern step below which of the
    // two was used.
    Object obj = m_res->lookupColorSpace(name);
    GfxColorSpace* colorSpace = nullptr;
    if (obj.isNull()) {
        Object nameObj(objName, name);
        colorSpace = GfxColorSpace::parse(m_res, &nameObj, colourSpaceCache(), state);
    } else {
        colorSpace = GfxColorSpace::parse(m_res, &obj, colourSpaceCache(), state);
    }
    // On failure the previous space, colour and pattern all stay in force.
    if (!colorSpace) {
        error(errSyntaxError, errorPos(), fill ? "Bad color space (fill)" : "Bad color space (stroke)");
        return;
    }
    // A Pattern space may name the space of an uncoloured pattern's
    // components: remember how many it has (scn/SCN check the count).
    int underComps = -1;
    if (colorSpace->getMode() == csPattern) {
        Object spaceObj = obj.isNull() ? Object(objName, name) : obj.copy();
        // [/Pattern /DeviceRGB] gives 3, while a plain /Pattern has no second element and leaves
        // -1, meaning that no components are accepted.
        if (spaceObj.isArray() && spaceObj.arrayGetLength() >= 2) {
            Object underObj = spaceObj.arrayGet(1);
            // Parsed only to count its components, then freed; the state receives the Pattern
            // space itself.
            if (GfxColorSpace* under = GfxColorSpace::parse(m_res, &underObj, colourSpaceCache(), state)) {
                underComps = under->getNComps();
                delete under;
            }
        }
    }
    (fill ? m_levels.back().fillPatternUnderComps : m_levels.back().strokePatternUnderComps) = underComps;
    // Choosing a space also resets the colour to that space's default, so components of the
    // previous space are not read in the new one.
    GfxColor color{};
    colorSpace->getDefaultColor(&color);
    if (fill) {
        state->setFillPattern(nullptr);
        state->setFillColorSpace(colorSpace);
        state->setFillColor(&color);
    } else {
        state->setStrokePattern(nullptr);
        state->setStrokeColorSpace(colorSpace);
        state->setStrokeColor(&color);
    }
}

void Gfx::opSetFillColorSpace(Object args[], int)
{
    if (ignoreColorOpsWarn())
        return;
    setColorSpaceByName(true, args[0].getName());
}

void Gfx::opSetStrokeColorSpace(Object args[], int)
{
    if (ignoreColorOpsWarn())
        return;
    setColorSpaceByName(false, args[0].getName());
}

// Sets the colour in the current space without replacing the space, and returns false with the
// state unchanged when the operand count does not match it. opName appears only in the message.
bool Gfx::setColorComponents(bool fill, const char* opName, GfxColorSpace* colorSpace, Object args[],
                             int numArgs)
{
    if (!colorSpace || numArgs != colorSpace->getNComps()) {
        error(errSyntaxError, errorPos(), "Incorrect number of arguments in '{0:s}' command", opName);
        return false;
    }
    ::GfxState* state = m_state->state();
    GfxColor color{};
    // An operand that is not a number counts as 0, so the components after it keep their
    // positions.
    for (int i = 0; i < numArgs && i < gfxColorMaxComps; ++i)
        color.c[i] = args[i].isNum() ? toColorComp(args[i].getNum()) : 0;
    if (fill) {
        state->setFillPattern(nullptr);
        state->setFillColor(&color);
    } else {
        state->setStrokePattern(nullptr);
        state->setStrokeColor(&color);
    }
    return true;
}

void Gfx::opSetFillColor(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setColorComponents(true, "sc", m_state->state()->getFillColorSpace(), args, numArgs);
}

void Gfx::opSetStrokeColor(Object args[], int numArgs)
{
    // SC sets the stroke colour even while colour operators are ignored.
    setColorComponents(false, "SC", m_state->state()->getStrokeColorSpace(), args, numArgs);
}

// Outside a Pattern space scn and SCN work as sc and SC do. In one, the last operand names the
// pattern and those before it are the colour of an uncoloured pattern.
void Gfx::setColorN(bool fill, Object args[], int numArgs)
{
    const char* opName = fill ? "scn" : "SCN";
    ::GfxState* state = m_state->state();
    GfxColorSpace* colorSpace = fill ? state->getFillColorSpace() : state->getStrokeColorSpace();
    if (!colorSpace || colorSpace->getMode() != csPattern) {
        setColorComponents(fill, opName, colorSpace, args, numArgs);
        return;
    }
    // The count was stored by setColorSpaceByName when the space was selected.
    const int underComps = fill ? m_levels.back().fillPatternUnderComps : m_levels.back().strokePatternUnderComps;
    if (numArgs >= 2) {
        // With an RGB space underneath, "r g b /P1 scn" has 4 operands and passes, as 4 - 1 = 3. A
        // count of -1 rejects all components. A lone name skips this block and keeps the current
        // colour.
        if (underComps < 0 || numArgs - 1 != underComps) {
            error(errSyntaxError, errorPos(), "Incorrect number of arguments in '{0:s}' command", opName);
            return;
        }
        GfxColor color{};
        for (int i = 0; i < numArgs - 1 && i < gfxColorMaxComps; ++i)
            color.c[i] = args[i].isNum() ? toColorComp(args[i].getNum()) : 0;
        if (fill)
            state->setFillColor(&color);
        else
            state->setStrokeColor(&color);
    }
    if (numArgs >= 1 && args[numArgs - 1].isName()) {
        const char* name = args[numArgs - 1].getName();
        // Pattern, resource name and base matrix change together, so they describe the same
        // pattern; an unknown name leaves all three as they were.
        if (GfxPattern* pattern = lookupPattern(name)) {
            if (fill)
                state->setFillPattern(pattern);
            else
                state->setStrokePattern(pattern);
            GfxStateExtension::setResourceName(fill ? m_state->fillPatternName : m_state->strokePatternName, name);
            // The matrix is copied at the moment of selection, so a later change of m_baseMatrix
            // does not move a pattern already chosen.
            std::memcpy(fill ? m_state->fillPatternBase : m_state->strokePatternBase, m_baseMatrix,
                        sizeof(m_baseMatrix));
        }
    }
}

void Gfx::opSetFillColorN(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setColorN(true, args, numArgs);
}

void Gfx::opSetStrokeColorN(Object args[], int numArgs)
{
    if (ignoreColorOpsWarn())
        return;
    setColorN(false, args, numArgs);
}

// The operands are not used, and colour operators keep working afterwards, unlike after d1 below.
void Gfx::opSetCharWidth(Object*, int)
{
}

void Gfx::opSetCacheDevice(Object*, int)
{
    // From now on this state and its copies ignore colour operators.
    m_levels.back().ignoreColorOps = true;
}

} // namespace qv
