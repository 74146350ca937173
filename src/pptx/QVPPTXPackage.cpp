// The parts of the presentation package besides the slides: package and
// presentation relationships, content types, document properties, the
// presentation with its slide list and size, the fixed parts copied from
// QVPDF2PowerPoint.bundle, and the zip.
#include "pptx/QVPPTXDocument.h"

#include "convert/QVOfficeCoreProperties.h"
#include "convert/QVOfficeNamespaces.h"
#include "convert/QVZipFolder.h"
#include "foundation/QVAppResource.h"
#include "foundation/QVArray.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "foundation/QVXMLFileWriter.h"

#include <cstring>
#include <cerrno>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

namespace qv {

namespace {

const char* const kPackageRelationships = "http://schemas.openxmlformats.org/package/2006/relationships";
// officeType appends the kind straight to this, so the closing slash has to stay.
const char* const kOfficeRelationshipType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
// Tied to the layout files in the bundle and to the ids in the slide master's relationships, where
// rId1 to rId11 are the layouts and the theme takes rId12. A change here has to be carried through
// both.
const int kLayoutCount = 11;

using Body = std::function<void(QVXMLFileWriter*)>;

// Writes one XML part of the package; false when it did not reach the file.
bool writePart(const QVString* workFolder, const char* relative, const Body& body)
{
    QVAutoreleaseScope pool;
    QVString* path = QVString::stringByAppendingCString(workFolder, relative);
    // The part's folder has to exist before the writer opens the file.
    qv_makeSureDirectoryExists(path->stringByDeletingLastPathComponent());
    QVXMLFileWriter* writer = new QVXMLFileWriter(path, true);
    writer->startDocument("UTF-8", "1.0", "yes");
    body(writer);
    // The one result taken from the writer, so success of the whole part rests on it.
    const bool written = writer->endDocument();
    writer->release();
    return written;
}

// Writes one entry without a prefix, so it belongs to the default namespace that
// startRelationships puts on the root. Targets are relative to the folder of the part that owns
// the relationships, which is why the layouts use "../".
void relationship(QVXMLFileWriter* w, const char* id, const char* type, const char* target)
{
    w->startElement("Relationship");
    w->writeAttribute("Id", id);
    w->writeAttribute("Type", type);
    w->writeAttribute("Target", target);
    w->endElement();
}

// Leaves the root element open: the caller adds its entries and then ends it.
void startRelationships(QVXMLFileWriter* w)
{
    w->startElement("Relationships");
    w->writeAttribute("xmlns", kPackageRelationships);
}

// Called before the root element is started, in each part that uses it, since the prefixes are
// needed from the root onwards.
void declarePresentationNamespaces(QVXMLFileWriter* w)
{
    w->declareNamespace("a", qv_nsDrawingML());
    w->declareNamespace("r", qv_nsOfficeRelationships());
    w->declareNamespace("p", qv_nsPresentationML());
}

// Returns a temporary string. The callers pass its c_str() directly into relationship, where it
// lives until that call is over; keeping the pointer longer would leave it dangling.
std::string officeType(const char* kind)
{
    return std::string(kOfficeRelationshipType) + kind;
}

// Compares in lower case only, so the caller lowers the extension first. An unknown extension
// still gets a type, because a package part without any content type makes the package invalid.
const char* mediaContentType(const std::string& extension)
{
    if (extension == "jpeg" || extension == "jpg" || extension == "jpe")
        return "image/jpeg";
    if (extension == "png")
        return "image/png";
    if (extension == "gif")
        return "image/gif";
    if (extension == "bmp")
        return "image/bmp";
    if (extension == "tif" || extension == "tiff")
        return "image/tiff";
    return "application/octet-stream";
}

// Writes a scale of 100/100 in both directions, that is full size, for the slide view and the
// notes view alike.
void emptyScaleElements(QVXMLFileWriter* w)
{
    const char* a = qv_nsDrawingML();
    const char* p = qv_nsPresentationML();
    w->startElementNS(p, "scale");
    for (const char* name : {"sx", "sy"}) {
        w->startElementNS(a, name);
        w->writeAttribute("n", "100");
        w->writeAttribute("d", "100");
        w->endElement();
    }
    w->endElementNS(p, "scale");
}

} // namespace

// Writes the parts around the slides into the work folder, in an order that matters in one place:
// the presentation relationships collect the ids that presentation.xml lists afterwards. The first
// failure ends the work; what has been written until then stays in the folder. Media files are
// moved into place between the two.
bool QVPPTXDocument::writePackageParts(const char** error)
{
    // Hands the reason to the caller if it asked for one, and logs it in any case. The reasons are
    // string literals, so the pointer stays valid after return. It returns false so that a step
    // can leave with one statement.
    auto fail = [error](const char* reason) {
        if (error)
            *error = reason;
        qv_log("QVPPTXDocument: %s", reason);
        return false;
    };
    QVAutoreleaseScope pool;
    // One sorted set feeds the content types, the slide count and the relationships, so the three
    // agree even when some slide numbers are absent.
    const std::set<int32_t> slides = writtenSlideNumbers();
    const char* a = qv_nsDrawingML();
    const char* r = qv_nsOfficeRelationships();
    const char* p = qv_nsPresentationML();

    // Media: the entries in registration order, and the extensions they add.
    std::map<std::string, std::string> mediaTypes;
    for (int32_t i = 0; i < mediaList->count(); ++i) {
        auto* entry = static_cast<QVDictionary*>(mediaList->objectAtIndex(i));
        auto* name = static_cast<QVString*>(entry->objectForCKey("KMediaSrcNameKey"));
        // A missing name gives an empty extension, and the test below then stops before it touches
        // name.
        std::string extension = name ? name->pathExtension()->bytes : "";
        for (char& c : extension)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A name equal to its own extension has no real one and is passed over. emplace keeps the
        // first entry, so "a.PNG" and "b.png" together add one png.
        if (!extension.empty() && !name->pathExtension()->isEqualToString(name))
            mediaTypes.emplace(extension, mediaContentType(extension));
    }

    // The entry point of the package: a reader finds the presentation and the document properties
    // from here. The thumbnail it names is copied from the bundle further down.
    bool ok = writePart(workFolder, "/_rels/.rels", [](QVXMLFileWriter* w) {
        startRelationships(w);
        relationship(w, "rId1", officeType("officeDocument").c_str(), "ppt/presentation.xml");
        relationship(w, "rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/thumbnail",
                     "docProps/thumbnail.jpeg");
        relationship(w, "rId3",
                     "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
                     "docProps/core.xml");
        relationship(w, "rId4", officeType("extended-properties").c_str(), "docProps/app.xml");
        w->endElement();
    });

    ok = ok && writePart(workFolder, "/[Content_Types].xml", [&](QVXMLFileWriter* w) {
        w->startElement("Types");
        w->writeAttribute("xmlns", "http://schemas.openxmlformats.org/package/2006/content-types");
        // The map gives the types and answers whether an extension is taken; the array below fixes
        // the order of writing, as the map itself would go alphabetically from jpeg to xml.
        std::map<std::string, std::string> defaults = {{"xml", "application/xml"},
                                                       {"jpeg", "image/jpeg"},
                                                       {"jpg", "image/jpeg"},
                                                       {"png", "image/png"},
                                                       {"rels", "application/vnd.openxmlformats-package.relationships+xml"}};
        const char* order[] = {"xml", "jpeg", "jpg", "png", "rels"};
        for (const char* extension : order) {
            w->startElement("Default");
            w->writeAttribute("Extension", extension);
            w->writeAttribute("ContentType", defaults[extension].c_str());
            w->endElement();
        }
        for (const auto& [extension, type] : mediaTypes) {
            // An extension may have only one Default entry in the content types. A png among the
            // media is therefore skipped here, while a gif is added.
            if (defaults.count(extension))
                continue;
            w->startElement("Default");
            w->writeAttribute("Extension", extension.c_str());
            w->writeAttribute("ContentType", type.c_str());
            w->endElement();
        }
        // Names the type of a single part, by its full path from the package root. The XML parts
        // need it because the Default for xml says no more than application/xml.
        auto override = [w](const char* part, const char* type) {
            w->startElement("Override");
            w->writeAttribute("PartName", part);
            w->writeAttribute("ContentType", type);
            w->endElement();
        };
        const std::string pml = "application/vnd.openxmlformats-officedocument.presentationml.";
        override("/ppt/presentation.xml", (pml + "presentation.main+xml").c_str());
        override("/ppt/slideMasters/slideMaster1.xml", (pml + "slideMaster+xml").c_str());
        override("/ppt/presProps.xml", (pml + "presProps+xml").c_str());
        override("/ppt/viewProps.xml", (pml + "viewProps+xml").c_str());
        override("/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml");
        override("/ppt/tableStyles.xml", (pml + "tableStyles+xml").c_str());
        // Long enough for both uses: the longest layout name takes 35 characters, and a slide name
        // with the widest 32-bit number takes 32.
        char part[64];
        for (int i = 1; i <= kLayoutCount; ++i) {
            std::snprintf(part, sizeof part, "/ppt/slideLayouts/slideLayout%d.xml", i);
            override(part, (pml + "slideLayout+xml").c_str());
        }
        override("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
        override("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
        // Only slides that were written get an entry, as an Override must not name a part that is
        // absent.
        for (int32_t n : slides) {
            std::snprintf(part, sizeof part, "/ppt/slides/slide%d.xml", static_cast<int>(n));
            override(part, (pml + "slide+xml").c_str());
        }
        w->endElement();
    });

    // The application properties are fixed text apart from the slide count, which comes from the
    // set of written slides.
    ok = ok && writePart(workFolder, "/docProps/app.xml", [&](QVXMLFileWriter* w) {
        const char* vt = qv_nsDocPropsVTypes();
        w->declareNamespace("vt", vt);
        w->startElement("Properties");
        w->writeAttribute("xmlns", "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties");
        w->writeTextElement("TotalTime", "7");
        w->writeTextElement("Words", "0");
        w->writeTextElement("Application", "Microsoft Office PowerPoint");
        w->writeTextElement("PresentationFormat", "On-screen Show (4:3)");
        w->writeTextElement("Paragraphs", "0");
        w->writeTextElement("Slides", std::to_string(slides.size()).c_str());
        w->writeTextElement("Notes", "0");
        w->writeTextElement("HiddenSlides", "0");
        w->writeTextElement("MMClips", "0");
        w->writeTextElement("ScaleCrop", "false");
        w->startElement("HeadingPairs");
        w->startElementNS(vt, "vector");
        // Counts the variants, not the pairs: two headings, each with its number, make 4. A new
        // heading needs this raised by two.
        w->writeAttribute("size", "4");
        w->writeAttribute("baseType", "variant");
        const char* pairs[][2] = {{"lpstr", "Theme"}, {"i4", "1"}, {"lpstr", "Slide Titles"}, {"i4", "1"}};
        for (const auto& pair : pairs) {
            w->startElementNS(vt, "variant");
            w->writeTextElementNS(vt, pair[0], pair[1]);
            w->endElementNS(vt, "variant");
        }
        w->endElementNS(vt, "vector");
        w->endElement();
        w->startElement("TitlesOfParts");
        w->startElementNS(vt, "vector");
        // The sum of the numbers in the heading pairs: one theme and one slide title make 2 names.
        w->writeAttribute("size", "2");
        w->writeAttribute("baseType", "lpstr");
        w->writeTextElementNS(vt, "lpstr", "Office Theme");
        w->writeTextElementNS(vt, "lpstr", "Slide 1");
        w->endElementNS(vt, "vector");
        w->endElement();
        w->writeTextElement("Manager", "Microsoft");
        w->writeTextElement("LinksUpToDate", "false");
        w->writeTextElement("SharedDoc", "false");
        w->writeTextElement("HyperlinksChanged", "false");
        w->writeTextElement("AppVersion", "12.0000");
        w->endElement();
    });

    ok = ok && writePart(workFolder, "/docProps/core.xml", [&](QVXMLFileWriter* w) {
        const char* cp = qv_nsCoreProperties();
        const char* dc = qv_nsDublinCore();
        const char* dcterms = qv_nsDCTerms();
        const char* xsi = qv_nsXMLSchemaInstance();
        w->declareNamespace("cp", cp);
        w->declareNamespace("dc", dc);
        w->declareNamespace("dcterms", dcterms);
        w->declareNamespace("dcmitype", qv_nsDCMIType());
        w->declareNamespace("xsi", xsi);
        w->startElementNS(cp, "coreProperties");
        // The output's file name serves as the title, extension included; without an output path
        // the title is empty.
        w->writeTextElementNS(dc, "title", outputPath ? outputPath->lastPathComponent()->bytes : "");
        w->writeTextElementNS(cp, "revision", "3");
        qv_writeCoreCreatedAndModified(w);
        w->endElementNS(cp, "coreProperties");
    });
    // ok carries the result of the four parts above. Once one fails, the && keeps the later ones
    // from being written.
    if (!ok)
        return fail("A document-properties part could not be written.");

    // Copies a template file from the bundle to its place in the package, making the folder first.
    // A resource without a path counts as a failed copy, and qv_copyFile is not called.
    auto copyResource = [&](const char* resource, const char* relative) {
        QVString* source = qv_appResourcePath(
            QVString::stringWithFormat("/Resources.bundle/QVPDF2PowerPoint.bundle/%s", resource));
        QVString* target = workFolderPath(relative);
        qv_makeSureDirectoryExists(target->stringByDeletingLastPathComponent());
        return source && qv_copyFile(source, target);
    };
    if (!copyResource("thumbnail.jpeg", "/docProps/thumbnail.jpeg"))
        return fail("The thumbnail template could not be copied from QVPDF2PowerPoint.bundle.");

    // The list is filled again below; without this a second run would name the slides twice in
    // presentation.xml.
    slideRelationshipIds->removeAllObjects();
    ok = writePart(workFolder, "/ppt/_rels/presentation.xml.rels", [&](QVXMLFileWriter* w) {
        startRelationships(w);
        relationship(w, "rId1", officeType("slideMaster").c_str(), "slideMasters/slideMaster1.xml");
        relationship(w, "rId2", officeType("presProps").c_str(), "presProps.xml");
        relationship(w, "rId3", officeType("viewProps").c_str(), "viewProps.xml");
        relationship(w, "rId4", officeType("theme").c_str(), "theme/theme1.xml");
        relationship(w, "rId5", officeType("tableStyles").c_str(), "tableStyles.xml");
        // The five fixed parts hold rId1 to rId5, so slides start at 6. Written slides 1, 2 and 4
        // get rId6, rId7 and rId8, pointing to slide1.xml, slide2.xml and slide4.xml: the ids run
        // on without gaps, the file names keep the slide numbers.
        int id = 6;
        char idText[32], target[64];
        for (int32_t n : slides) {
            std::snprintf(idText, sizeof idText, "rId%d", id++);
            std::snprintf(target, sizeof target, "slides/slide%d.xml", static_cast<int>(n));
            relationship(w, idText, officeType("slide").c_str(), target);
            // Kept in slide order, which becomes the order of the show in presentation.xml.
            slideRelationshipIds->addObject(idText);
        }
        w->endElement();
    });
    if (!ok)
        return fail("The presentation relationships could not be written.");

    // The folder is made only when there is something to put in it.
    if (mediaList->count() > 0) {
        QVString* media = workFolderPath("/ppt/media");
        if (!qv_makeSureDirectoryExists(media))
            return fail("The media folder could not be made.");
        for (int32_t i = 0; i < mediaList->count(); ++i) {
            auto* entry = static_cast<QVDictionary*>(mediaList->objectAtIndex(i));
            auto* source = static_cast<QVString*>(entry->objectForCKey("KMediaSrcPathKey"));
            auto* name = static_cast<QVString*>(entry->objectForCKey("KMediaSrcNameKey"));
            QVString* target = QVString::stringWithStringAndFormat(media, "/%s", name->bytes);
            // The file is moved, not copied, so its source path is empty afterwards. This has to
            // happen before packetZipFileIfNeed removes tempMedia.
            if (!qv_moveFile(source, target))
                return fail("An image could not be moved into the package.");
        }
    }

    // The children follow the sequence that the PresentationML schema demands: masters, slides,
    // slide size, notes size, default text style. Moving one of them makes the part invalid even
    // though each element is right by itself.
    ok = writePart(workFolder, "/ppt/presentation.xml", [&](QVXMLFileWriter* w) {
        declarePresentationNamespaces(w);
        w->startElementNS(p, "presentation");
        w->writeAttribute("saveSubsetFonts", "1");
        w->startElementNS(p, "sldMasterIdLst");
        w->startElementNS(p, "sldMasterId");
        // The schema's smallest id for a master, 2 to the power of 31, which keeps masters clear
        // of the slide ids.
        w->writeAttribute("id", "2147483648");
        // Has to be the id under which the presentation relationships list the slide master.
        w->writeAttributeNS(r, "id", "rId1");
        w->endElement();
        w->endElementNS(p, "sldMasterIdLst");
        // With no slides the list is left out altogether.
        if (slideRelationshipIds->count() > 0) {
            w->startElementNS(p, "sldIdLst");
            for (int32_t i = 0; i < slideRelationshipIds->count(); ++i) {
                w->startElementNS(p, "sldId");
                // Slide ids start at 256, the least the schema allows, and count places in the
                // list rather than slide numbers: three slides get 256, 257 and 258.
                w->writeAttributeFormat("id", "%d", i + 256);
                w->writeAttributeNS(r, "id", static_cast<QVString*>(slideRelationshipIds->objectAtIndex(i))->bytes);
                w->endElement();
            }
            w->endElementNS(p, "sldIdLst");
        }
        w->startElementNS(p, "sldSz");
        // Sizes are in EMU, 12700 to the point, so a slide 720 points wide has cx 9144000.
        w->writeAttributeFormat("cx", "%lld", static_cast<long long>(slideWidthEMU()));
        w->writeAttributeFormat("cy", "%lld", static_cast<long long>(slideHeightEMU()));
        w->writeAttribute("type", "screen4x3");
        w->endElement();
        w->startElementNS(p, "notesSz");
        // The notes page is fixed at 7.5 by 10 inches, at 914400 EMU to the inch.
        w->writeAttribute("cx", "6858000");
        w->writeAttribute("cy", "9144000");
        w->endElement();
        w->startElementNS(p, "defaultTextStyle");
        w->startElementNS(a, "defPPr");
        w->startElementNS(a, "defRPr");
        w->writeAttribute("lang", "en-US");
        w->endElement();
        w->endElementNS(a, "defPPr");
        char level[16];
        // Nine levels, as DrawingML has lvl1pPr to lvl9pPr. Each is indented half an inch (457200
        // EMU) further than the one before: level 1 gets 0, level 3 gets 914400.
        for (int k = 1; k <= 9; ++k) {
            std::snprintf(level, sizeof level, "lvl%dpPr", k);
            w->startElementNS(a, level);
            w->writeAttributeFormat("marL", "%d", (k - 1) * 457200);
            w->writeAttribute("algn", "l");
            w->writeAttribute("defTabSz", "914400");
            w->writeAttribute("rtl", "0");
            w->writeAttribute("eaLnBrk", "1");
            w->writeAttribute("latinLnBrk", "0");
            w->writeAttribute("hangingPunct", "1");
            w->startElementNS(a, "defRPr");
            // In hundredths of a point: 18 point text, kerned from 12 points up.
            w->writeAttribute("sz", "1800");
            w->writeAttribute("kern", "1200");
            w->startElementNS(a, "solidFill");
            w->startElementNS(a, "schemeClr");
            w->writeAttribute("val", "tx1");
            w->endElement();
            w->endElementNS(a, "solidFill");
            // Names beginning with "+mn-" stand for the theme's minor fonts, so text without a
            // face of its own follows theme1.xml.
            for (const auto& [name, face] : {std::pair{"latin", "+mn-lt"}, {"ea", "+mn-ea"}, {"cs", "+mn-cs"}}) {
                w->startElementNS(a, name);
                w->writeAttribute("typeface", face);
                w->endElement();
            }
            w->endElementNS(a, "defRPr");
            w->endElementNS(a, level);
        }
        w->endElementNS(p, "defaultTextStyle");
        w->endElementNS(p, "presentation");
    });

    // A root element without children is enough here; the part has to exist because the
    // relationships and the content types name it.
    ok = ok && writePart(workFolder, "/ppt/presProps.xml", [&](QVXMLFileWriter* w) {
        declarePresentationNamespaces(w);
        w->startElementNS(p, "presentationPr");
        w->endElement();
    });

    char relative[96], resource[48];
    // Each layout needs its relationships and its template. A failed write ends the loop and is
    // reported at the end of the method, while a failed copy returns at once with its own reason.
    for (int i = 1; ok && i <= kLayoutCount; ++i) {
        std::snprintf(relative, sizeof relative, "/ppt/slideLayouts/_rels/slideLayout%d.xml.rels", i);
        ok = writePart(workFolder, relative, [](QVXMLFileWriter* w) {
            startRelationships(w);
            // Links run both ways: each layout names the master here, and the master's
            // relationships name the layouts.
            relationship(w, "rId1", officeType("slideMaster").c_str(), "../slideMasters/slideMaster1.xml");
            w->endElement();
        });
        std::snprintf(resource, sizeof resource, "slideLayout%d.xml", i);
        std::snprintf(relative, sizeof relative, "/ppt/slideLayouts/slideLayout%d.xml", i);
        if (ok && !copyResource(resource, relative))
            return fail("A slide layout could not be copied from QVPDF2PowerPoint.bundle.");
    }

    // The ids written here are what the copied slideMaster1.xml refers to, so numbering and
    // template have to change together.
    ok = ok && writePart(workFolder, "/ppt/slideMasters/_rels/slideMaster1.xml.rels", [](QVXMLFileWriter* w) {
        startRelationships(w);
        char id[16], target[64];
        for (int i = 1; i <= kLayoutCount; ++i) {
            std::snprintf(id, sizeof id, "rId%d", i);
            std::snprintf(target, sizeof target, "../slideLayouts/slideLayout%d.xml", i);
            relationship(w, id, officeType("slideLayout").c_str(), target);
        }
        // The next id after the eleven layouts.
        relationship(w, "rId12", officeType("theme").c_str(), "../theme/theme1.xml");
        w->endElement();
    });
    if (ok && !copyResource("slideMaster1.xml", "/ppt/slideMasters/slideMaster1.xml"))
        return fail("The slide master could not be copied from QVPDF2PowerPoint.bundle.");

    ok = ok && writePart(workFolder, "/ppt/tableStyles.xml", [&](QVXMLFileWriter* w) {
        w->declareNamespace("a", a);
        w->startElementNS(a, "tblStyleLst");
        // Names the default table style by its id; the list itself defines none.
        w->writeAttribute("def", "{5C22544A-7EE6-4342-B048-85BDC9FD1C3A}");
        w->endElement();
    });
    if (ok && !copyResource("theme1.xml", "/ppt/theme/theme1.xml"))
        return fail("The theme could not be copied from QVPDF2PowerPoint.bundle.");

    // Fixed view settings for the editor. They hold nothing of the page's content, and no other
    // part takes values from them.
    ok = ok && writePart(workFolder, "/ppt/viewProps.xml", [&](QVXMLFileWriter* w) {
        declarePresentationNamespaces(w);
        w->startElementNS(p, "viewPr");
        w->startElementNS(p, "normalViewPr");
        w->writeAttribute("showOutlineIcons", "0");
        w->startElementNS(p, "restoredLeft");
        w->writeAttribute("sz", "15620");
        w->endElement();
        w->startElementNS(p, "restoredTop");
        w->writeAttribute("sz", "94660");
        w->endElement();
        w->endElementNS(p, "normalViewPr");
        w->startElementNS(p, "slideViewPr");
        w->startElementNS(p, "cSldViewPr");
        w->startElementNS(p, "cViewPr");
        w->writeAttribute("varScale", "1");
        emptyScaleElements(w);
        w->startElementNS(p, "origin");
        w->writeAttribute("x", "-252");
        w->writeAttribute("y", "-84");
        w->endElement();
        w->endElementNS(p, "cViewPr");
        w->startElementNS(p, "guideLst");
        w->startElementNS(p, "guide");
        w->writeAttribute("orient", "horz");
        w->writeAttribute("pos", "2160");
        w->endElement();
        // Without an orient attribute a guide is vertical, so this pair makes one horizontal and
        // one vertical guide.
        w->startElementNS(p, "guide");
        w->writeAttribute("pos", "2880");
        w->endElement();
        w->endElementNS(p, "guideLst");
        w->endElementNS(p, "cSldViewPr");
        w->endElementNS(p, "slideViewPr");
        w->startElementNS(p, "notesTextViewPr");
        w->startElementNS(p, "cViewPr");
        emptyScaleElements(w);
        w->startElementNS(p, "origin");
        w->writeAttribute("x", "0");
        w->writeAttribute("y", "0");
        w->endElement();
        w->endElementNS(p, "cViewPr");
        w->endElementNS(p, "notesTextViewPr");
        w->startElementNS(p, "gridSpacing");
        w->writeAttribute("cx", "78028800");
        w->writeAttribute("cy", "78028800");
        w->endElement();
        w->endElementNS(p, "viewPr");
    });
    // Collects the failures since presentation.xml that did not return with a reason of their own.
    if (!ok)
        return fail("A presentation part could not be written.");
    return true;
}

// Writes the remaining parts, packs the work folder and puts the archive at the output path. The
// slides must be in the folder already. After success the work folder is gone; after a failure it
// stays and the output path is left as it was.
bool QVPPTXDocument::packetZipFileIfNeed(const char** error)
{
    if (!workFolder || !outputPath) {
        if (error)
            *error = "The presentation has no output path.";
        return false;
    }
    // The reason has been stored in error by then.
    if (!writePackageParts(error))
        return false;
    QVAutoreleaseScope pool;
    // Must go before zipping, or leftover pictures would be packed as files that no part refers
    // to. The registered ones have been moved to ppt/media by now.
    qv_removePath(workFolderPath("/tempMedia"));
    // The archive is made beside the output and put in its place only when
    // whole, so a failed zip leaves an earlier output as it was.
    QVString* archive = workFolderPath(".zip");
    std::string zipFailure;
    if (!qv_zipFolder(workFolder, archive, &zipFailure)) {
        // A failed zip may leave part of an archive behind.
        qv_removePath(archive);
        if (error) {
            // The text is built at run time, so it is kept in a member: the pointer given out
            // stays valid after return, until the member changes or the document goes.
            m_zipFailure = "The presentation could not be zipped into the output file (" + zipFailure + ").";
            *error = m_zipFailure.c_str();
        }
        return false;
    }
    // On POSIX systems rename replaces an existing output in one step. It cannot cross file
    // systems, so the work folder has to be on the same one as the output.
    if (std::rename(archive->bytes, outputPath->bytes) != 0) {
        // Read before the archive is removed, since that call may set errno itself.
        const int renameError = errno;
        qv_removePath(archive);
        if (error) {
            m_zipFailure = std::string("The presentation could not be put at the output path (")
                           + std::strerror(renameError) + ").";
            *error = m_zipFailure.c_str();
        }
        return false;
    }
    // Only now, with the archive in its place, are the parts no longer needed.
    qv_removePath(workFolder);
    return true;
}

} // namespace qv
