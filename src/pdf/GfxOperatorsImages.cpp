// XObjects (Do) and images: image XObjects, inline images (BI ... ID ...
// EI) and the image routine that checks an image's dictionary, builds its
// colour maps and masks and calls one of the scanner's four image callbacks.
// No sample is decoded here; the scanner reads the stream when it exports a
// picture.
#include <Object.h>
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include <Array.h>
#include <Dict.h>
#include <Error.h>
#include <Gfx.h>
#include <GfxState.h>
#include <Parser.h>
#include <Stream.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"
#include "pdf/GfxInlineImageData.h"
#include "pdf/GfxStateExtension.h"
#include "pdf/QVJPEGStream.h"
#include "pdf/XPDFScanner.h"
#include "platform/QVMessageSink.h"

namespace qv {

namespace {

// Size of the key-name buffer of an XObject, terminator included.
constexpr size_t kXObjectNameSize = 128;
// Colour-key pairs of a Mask array at most.
constexpr int kMaxColorKeyPairs = 32;

// The entry under its full name, or under its inline abbreviation.
Object lookupEither(Dict* dict, const char* name, const char* abbreviation)
{
    Object obj = dict->lookup(name);
    if (obj.isNull() && abbreviation)
        obj = dict->lookup(abbreviation);
    return obj;
}

// Depths a colour map can take.
bool isValidDepth(int bits)
{
    return bits == 1 || bits == 2 || bits == 4 || bits == 8 || bits == 16;
}

bool isPdfWhite(int c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\0';
}

// Whether the image's data goes to the JPEG decoder as it stands: DCT is
// its only filter, or the first of several.
bool isJPEGData(Dict* dict)
{
    Object filter = lookupEither(dict, "Filter", "F");
    if (filter.isArray())
        filter = filter.arrayGetLength() > 0 ? filter.arrayGet(0) : Object(objNull);
    return filter.isName("DCTDecode") || filter.isName("DCT");
}

// A JPEG starts at its start-of-image marker (FF D8): blanks before it are
// the rest of the line end after ID (written as CR LF, of which the parser
// takes the CR alone), and a copy of the data that kept them would open in
// no reader.
void dropBlanksBeforeStartOfImage(std::vector<char>* data)
{
    size_t start = 0;
    while (start < data->size() && isPdfWhite(static_cast<unsigned char>((*data)[start])))
        ++start;
    if (start > 0 && start + 1 < data->size() && static_cast<unsigned char>((*data)[start]) == 0xFF &&
        static_cast<unsigned char>((*data)[start + 1]) == 0xD8)
        data->erase(data->begin(), data->begin() + static_cast<std::ptrdiff_t>(start));
}

// Reads a colour space entry: a name is looked up in the ColorSpace
// resources first (the name itself when no set has it).
GfxColorSpace* parseColorSpace(GfxResources* res, Object* obj, OutputDev* cache, GfxState* state)
{
    if (obj->isName()) {
        Object found = res->lookupColorSpace(obj->getName());
        if (!found.isNull())
            return GfxColorSpace::parse(res, &found, cache, state);
    }
    return GfxColorSpace::parse(res, obj, cache, state);
}

// Decode arrays of masks: an array whose first element is the number 1
// inverts; absent is [0 1]; anything else is a failure.
bool readMaskInvert(const Object& decode, bool* invert)
{
    *invert = false;
    if (decode.isNull())
        return true;
    if (!decode.isArray())
        return false;
    if (decode.arrayGetLength() > 0) {
        Object first = decode.arrayGet(0);
        *invert = first.isNum() && first.getNum() == 1;
    }
    return true;
}

} // namespace

void Gfx::opXObject(Object args[], int)
{
    const char* name = args[0].getName();
    // Poppler reports "XObject '...' is unknown" itself.
    Object xobject = m_res->lookupXObject(name);
    // One that is listed but whose object is missing or damaged is left out,
    // and the user told.
    const bool damaged = xobject.isNull() ? m_res->lookupXObjectNF(name).isRef() : !xobject.isStream();
    if (damaged)
        qv_showMessage(std::string("An XObject of the page (") + name +
                       ") is damaged: it is missing or not a stream, and was left out.");
    if (xobject.isNull())
        return;
    if (!xobject.isStream()) {
        error(errSyntaxError, errorPos(), "XObject '{0:s}' is wrong type", name);
        return;
    }
    char keyName[kXObjectNameSize] = {};
    std::snprintf(keyName, sizeof(keyName), "%s", name);

    Object subtype = xobject.streamGetDict()->lookup("Subtype");
    if (subtype.isName("Image")) {
        Object ref = m_res->lookupXObjectNF(name);
        doImage(&ref, xobject.getStream(), false, keyName);
    } else if (subtype.isName("Form")) {
        // A form that is already being drawn (one that draws itself, directly
        // or through others) is not drawn again.
        Object ref = m_res->lookupXObjectNF(name);
        const bool hasRef = ref.isRef();
        bool open = false;
        if (hasRef)
            for (const Ref& r : m_openForms)
                open = open || r == ref.getRef();
        if (open) {
            error(errSyntaxError, errorPos(), "Form '{0:s}' draws itself", name);
        } else {
            if (hasRef)
                m_openForms.push_back(ref.getRef());
            doForm(&xobject, keyName);
            if (hasRef)
                m_openForms.pop_back();
        }
    } else if (subtype.isName("PS")) {
        // A PostScript XObject draws nothing here.
        (void)xobject.streamGetDict()->lookup("Level1");
    } else if (subtype.isName()) {
        error(errSyntaxError, errorPos(), "Unknown XObject subtype '{0:s}'", subtype.getName());
    } else {
        error(errSyntaxError, errorPos(), "XObject subtype is missing or wrong type");
    }
}

void Gfx::opBeginImage(Object*, int)
{
    // The fast content reader leaves content with inline images to the
    // parser, whose stream holds the image data.
    if (!m_parser)
        return;
    // The dictionary, up to ID.
    Object dict(new Dict(m_xref));
    Object obj = m_parser->getObj();
    bool sawId = false;
    while (!obj.isEOF()) {
        if (obj.isCmd("ID")) {
            sawId = true;
            break;
        }
        if (!obj.isName()) {
            error(errSyntaxError, errorPos(), "Inline image dictionary key must be a name object");
        } else {
            Object value = m_parser->getObj();
            if (value.isEOF() || value.isError())
                break;
            dict.dictAdd(obj.getName(), std::move(value));
        }
        obj = m_parser->getObj();
    }
    if (obj.isEOF()) {
        error(errSyntaxError, errorPos(), "End of file in inline image");
        return;
    }
    // Without ID the data cannot be found; reading on would take operators
    // for image bytes.
    if (!sawId || !m_parser->getStream()) {
        error(errSyntaxError, errorPos(), "Invalid inline image data");
        return;
    }
    GfxInlineImageData data;
    gfxReadInlineImageData(m_parser->getStream(), dict.getDict(), inlineImageDecodedSize(dict.getDict()), &data);
    if (isJPEGData(dict.getDict()))
        dropBlanksBeforeStartOfImage(&data.bytes);

    // The image reads its own copy of the data, through the filters the
    // dictionary names, so the content stream is never rewound.
    {
        static const char kEmpty[1] = {0};
        auto* base = new MemStream(data.bytes.empty() ? kEmpty : data.bytes.data(), 0,
                                   static_cast<Goffset>(data.bytes.size()), dict.copy());
        Object image(base->addFilters(dict.getDict()));
        if (image.isStream())
            doImage(nullptr, image.getStream(), true, "Inline");
    }
    if (data.endUnknown)
        skipRestOfContentStream();
}

size_t Gfx::inlineImageDecodedSize(Dict* dict)
{
    Object width = lookupEither(dict, "Width", "W");
    Object height = lookupEither(dict, "Height", "H");
    Object mask = lookupEither(dict, "ImageMask", "IM");
    Object bitsObj = lookupEither(dict, "BitsPerComponent", "BPC");
    const bool isMask = mask.isBool() && mask.getBool();
    const int bits = bitsObj.isInt() ? bitsObj.getInt() : (isMask ? 1 : 0);
    int comps = isMask ? 1 : 0;
    if (!isMask) {
        Object csObj = lookupEither(dict, "ColorSpace", "CS");
        if (!csObj.isNull()) {
            if (GfxColorSpace* colorSpace = parseColorSpace(m_res, &csObj, colourSpaceCache(), m_state->state())) {
                comps = colorSpace->getNComps();
                delete colorSpace;
            }
        }
    }
    if (!width.isInt() || !height.isInt() || width.getInt() <= 0 || height.getInt() <= 0 || bits <= 0 ||
        bits > 16 || comps <= 0)
        return 0;
    const unsigned long long rowBits = static_cast<unsigned long long>(width.getInt()) * static_cast<unsigned>(comps) *
                                       static_cast<unsigned>(bits);
    const unsigned long long total = (rowBits + 7) / 8 * static_cast<unsigned>(height.getInt());
    return total <= kGfxMaxInlineImageBytes ? static_cast<size_t>(total) : 0;
}

void Gfx::skipRestOfContentStream()
{
    // What follows may be the damaged image's own bytes: none of it runs.
    Stream* content = m_parser->getStream();
    while (content->getChar() != EOF) {
    }
    error(errSyntaxError, errorPos(), "Inline image data without an end; rest of the content stream skipped");
    qv_showMessage("An inline image is damaged: where its data ends cannot be found, so the rest of its content "
                   "stream was left out.");
}

void Gfx::opImageData(Object*, int)
{
    error(errInternal, errorPos(), "Got 'ID' operator");
}

void Gfx::opEndImage(Object*, int)
{
    error(errInternal, errorPos(), "Got 'EI' operator");
}

// The masks a colour image's dictionary names: a soft mask, else a colour
// key, else a stencil mask.
struct Gfx::ImageMasks {
    // The dictionary's entries, which keep the mask's stream alive.
    Object smaskEntry;
    Object maskEntry;
    // The soft or stencil mask's image and its colour map.
    Stream* stream = nullptr;
    std::unique_ptr<Stream> jpegStream;
    int width = 0;
    int height = 0;
    std::unique_ptr<GfxImageColorMap> colorMap;
    bool soft = false;
    bool stencil = false;
    bool invert = false;
    double matte[gfxColorMaxComps] = {};
    bool haveMatte = false;
    int colorKey[2 * kMaxColorKeyPairs] = {};
    bool haveColorKey = false;
};

void Gfx::doImage(Object* ref, Stream* str, bool inlineImg, const char* name)
{
    ::GfxState* state = m_state->state();
    Dict* dict = str->getDict();
    if (!dict) {
        error(errSyntaxError, errorPos(), "Bad image parameters");
        return;
    }
    // A JPEG 2000 stream may know its own depth and colour space.
    int bits = 0;
    StreamColorSpaceMode csMode = streamCSNone;
    str->getImageParams(&bits, &csMode);

    auto fail = [this]() { error(errSyntaxError, errorPos(), "Bad image parameters"); };

    // Size, kind and depth.
    Object obj = lookupEither(dict, "Width", "W");
    if (!obj.isInt() || obj.getInt() <= 0)
        return fail();
    const int width = obj.getInt();
    obj = lookupEither(dict, "Height", "H");
    if (!obj.isInt() || obj.getInt() <= 0)
        return fail();
    const int height = obj.getInt();
    obj = lookupEither(dict, "ImageMask", "IM");
    bool mask = false;
    if (obj.isBool())
        mask = obj.getBool();
    else if (!obj.isNull())
        return fail();
    if (bits == 0) {
        obj = lookupEither(dict, "BitsPerComponent", "BPC");
        if (obj.isInt())
            bits = obj.getInt();
        else if (mask)
            bits = 1;
        else
            return fail();
    }
    if (!isValidDepth(bits))
        return fail();
    if (mask) {
        if (bits != 1)
            return fail();
        doImageMask(ref, str, dict, width, height, inlineImg, name);
        return;
    }

    // The colour space: the dictionary's, else the stream's own.
    obj = lookupEither(dict, "ColorSpace", "CS");
    GfxColorSpace* colorSpace = nullptr;
    if (!obj.isNull()) {
        colorSpace = parseColorSpace(m_res, &obj, colourSpaceCache(), state);
    } else if (csMode == streamCSDeviceGray) {
        colorSpace = new GfxDeviceGrayColorSpace();
    } else if (csMode == streamCSDeviceRGB) {
        colorSpace = new GfxDeviceRGBColorSpace();
    } else if (csMode == streamCSDeviceCMYK) {
        colorSpace = new GfxDeviceCMYKColorSpace();
    }
    if (!colorSpace)
        return fail();
    Object decode = lookupEither(dict, "Decode", "D");
    // The colour map owns the colour space from here on.
    std::unique_ptr<GfxImageColorMap> colorMap(new GfxImageColorMap(bits, &decode, colorSpace));
    if (!colorMap->isOk())
        return fail();

    ImageMasks masks;
    if (!readImageMasks(dict, inlineImg, bits, colorSpace, &masks))
        return fail();

    if (!m_ocVisible || checkAbort() || !m_scanner)
        return;
    std::unique_ptr<Stream> jpegStream;
    str = qv_imageSampleStream(str, &jpegStream);
    char key[kGfxObjectKeySize];
    gfxMakeObjectKey(m_state, GfxObjectKeyKind::Image, name, key);
    if (masks.soft)
        m_scanner->xpdf_callBack_didScanImageMaskedSoft(m_state, ref, str, width, height, colorMap.get(), masks.stream,
                                                        masks.width, masks.height, masks.colorMap.get(),
                                                        masks.haveMatte ? masks.matte : nullptr, key);
    else if (masks.stencil)
        m_scanner->xpdf_callBack_didScanImageMasked(m_state, ref, str, width, height, colorMap.get(), masks.stream,
                                                    masks.width, masks.height, masks.colorMap.get(), masks.invert,
                                                    key);
    else
        m_scanner->xpdf_callBack_didScanImage(m_state, ref, str, width, height, colorMap.get(),
                                              masks.haveColorKey ? masks.colorKey : nullptr, inlineImg, key);
}

void Gfx::doImageMask(Object* ref, Stream* str, Dict* dict, int width, int height, bool inlineImg, const char* name)
{
    auto fail = [this]() { error(errSyntaxError, errorPos(), "Bad image parameters"); };
    ::GfxState* state = m_state->state();
    Object decode = lookupEither(dict, "Decode", "D");
    bool invert = false;
    if (!readMaskInvert(decode, &invert))
        return fail();
    Object decodeForMap = decode.isArray() ? decode.copy() : Object(objNull);
    std::unique_ptr<GfxImageColorMap> colorMap(new GfxImageColorMap(1, &decodeForMap, new GfxDeviceGrayColorSpace()));
    if (!colorMap->isOk())
        return fail();
    if (!m_ocVisible)
        return;
    GfxColorSpace* fillSpace = state->getFillColorSpace();
    if (fillSpace && fillSpace->getMode() == csPattern) {
        doPatternImageMask();
        return;
    }
    GfxRGB fillRGB = {0, 0, 0};
    if (fillSpace)
        fillSpace->getRGB(state->getFillColor(), &fillRGB);
    if (checkAbort() || !m_scanner)
        return;
    std::unique_ptr<Stream> jpegStream;
    str = qv_imageSampleStream(str, &jpegStream);
    char key[kGfxObjectKeySize];
    gfxMakeObjectKey(m_state, GfxObjectKeyKind::Image, name, key);
    m_scanner->xpdf_callBack_didScanImageMask(m_state, ref, str, width, height, colorMap.get(), invert, inlineImg,
                                              fillRGB, key);
}

bool Gfx::readImageMasks(Dict* dict, bool inlineImg, int bits, const GfxColorSpace* colorSpace, ImageMasks* masks)
{
    ::GfxState* state = m_state->state();
    masks->smaskEntry = dict->lookup("SMask");
    masks->maskEntry = dict->lookup("Mask");
    Object& smaskObj = masks->smaskEntry;
    Object& maskObj = masks->maskEntry;

    // The size and depth of a mask image; false when one is missing or
    // the depth is not one images have.
    auto readMaskSize = [masks](Dict* maskDict, int* maskBits) {
        Object w = lookupEither(maskDict, "Width", "W");
        Object h = lookupEither(maskDict, "Height", "H");
        Object b = lookupEither(maskDict, "BitsPerComponent", "BPC");
        if (!w.isInt() || !h.isInt() || !b.isInt() || !isValidDepth(b.getInt()))
            return false;
        masks->width = w.getInt();
        masks->height = h.getInt();
        *maskBits = b.getInt();
        return true;
    };

    if (smaskObj.isStream() && !inlineImg) {
        masks->stream = qv_imageSampleStream(smaskObj.getStream(), &masks->jpegStream);
        Dict* maskDict = smaskObj.streamGetDict();
        int maskBits = 0;
        if (!readMaskSize(maskDict, &maskBits))
            return false;
        Object maskCS = lookupEither(maskDict, "ColorSpace", "CS");
        GfxColorSpace* maskSpace = parseColorSpace(m_res, &maskCS, colourSpaceCache(), state);
        if (!maskSpace || maskSpace->getMode() != csDeviceGray) {
            delete maskSpace;
            return false;
        }
        Object maskDecode = lookupEither(maskDict, "Decode", "D");
        masks->colorMap.reset(new GfxImageColorMap(maskBits, &maskDecode, maskSpace));
        if (!masks->colorMap->isOk())
            return false;
        Object matteObj = maskDict->lookup("Matte");
        if (matteObj.isArray()) {
            if (matteObj.arrayGetLength() == colorSpace->getNComps() &&
                matteObj.arrayGetLength() <= gfxColorMaxComps) {
                masks->haveMatte = true;
                for (int i = 0; i < matteObj.arrayGetLength(); ++i) {
                    Object value = matteObj.arrayGet(i);
                    if (value.isNum()) {
                        masks->matte[i] = value.getNum();
                    } else {
                        error(errSyntaxError, errorPos(), "Invalid Matte entry in soft mask");
                        masks->matte[i] = 0;
                    }
                }
            } else {
                error(errSyntaxError, errorPos(), "Invalid Matte entry in soft mask");
            }
        }
        masks->soft = true;
    } else if (maskObj.isArray()) {
        const int pairs = std::min(maskObj.arrayGetLength() / 2, kMaxColorKeyPairs);
        const long long limit = bits >= 31 ? std::numeric_limits<int>::max() : (1LL << bits);
        masks->haveColorKey = pairs > 0;
        for (int i = 0; i < pairs && masks->haveColorKey; ++i) {
            Object low = maskObj.arrayGet(2 * i);
            Object high = maskObj.arrayGet(2 * i + 1);
            if (!low.isInt() || !high.isInt() || low.getInt() < 0 || low.getInt() > high.getInt() ||
                high.getInt() >= limit) {
                masks->haveColorKey = false;
                break;
            }
            masks->colorKey[2 * i] = low.getInt();
            masks->colorKey[2 * i + 1] = high.getInt();
        }
    } else if (maskObj.isStream() && !inlineImg) {
        masks->stream = qv_imageSampleStream(maskObj.getStream(), &masks->jpegStream);
        Dict* maskDict = maskObj.streamGetDict();
        int maskBits = 0;
        if (!readMaskSize(maskDict, &maskBits))
            return false;
        Object maskCS = lookupEither(maskDict, "ColorSpace", "CS");
        GfxColorSpace* maskSpace = nullptr;
        if (!maskCS.isNull())
            maskSpace = parseColorSpace(m_res, &maskCS, colourSpaceCache(), state);
        else if (maskBits == 1)
            maskSpace = new GfxDeviceGrayColorSpace();
        else if (maskBits == 8)
            maskSpace = new GfxDeviceRGBColorSpace();
        if (!maskSpace)
            return false;
        Object isMask = lookupEither(maskDict, "ImageMask", "IM");
        if (!isMask.isBool() || !isMask.getBool()) {
            delete maskSpace;
            return false;
        }
        Object maskDecode = lookupEither(maskDict, "Decode", "D");
        if (!readMaskInvert(maskDecode, &masks->invert)) {
            delete maskSpace;
            return false;
        }
        masks->colorMap.reset(new GfxImageColorMap(maskBits, &maskDecode, maskSpace));
        masks->stencil = true;
    }
    return true;
}

} // namespace qv
