// A tiny content-stream walker for the tests of the graphics-state extension:
// just enough operators (q Q cm, path building, W W* n, painting, gs with ca,
// Do of forms) to drive a GfxStateExtension over real page content. It is
// not the interpreter; it records what a scanner callback would have seen.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <Gfx.h>
#include <GfxState.h>
#include <Object.h>
#include <PDFDoc.h>
#include <Page.h>
#include <Parser.h>

#include "pdf/GfxStateExtension.h"

namespace pdftest {

// A copy of the state at one painting operator, taken before the path is cleared, so a test can
// check it after the driver has moved on.
struct PaintSeen {
    std::string op;
    int clipPathCount = 0;
    float formFillOpacity = 1.0f;
    int formDepth = 0;
    std::string objectName;
    // Points of each subpath of the painted path, and its closed flags.
    std::vector<int> subpathPoints;
    // Runs parallel to subpathPoints: index i in both is the same subpath.
    std::vector<bool> subpathClosed;
};

// Parsed operators change the current state in m_ext, and painting operators copy what they see of
// it into paints. Save and restore return the state to go on with, so each call's result must be
// stored back in m_ext.
class ContentDriver {
public:
    // Pages count from 1, and the page must exist because it is used at once. The document is
    // borrowed and must outlive the driver. At 72 by 72 dpi one default PDF unit is one device
    // unit.
    ContentDriver(PDFDoc* doc, int pageNumber) : m_doc(doc), m_page(doc->getPage(pageNumber))
    {
        m_ext = qv::GfxStateExtension::createPageState(72, 72, m_page->getCropBox(),
                                                       m_page->getRotate(), false);
    }
    ~ContentDriver()
    {
        // Content may end with more q than Q, so the remaining saves are unwound before the base
        // state is deleted.
        while (m_ext->hasSaves())
            m_ext = m_ext->restore();
        delete m_ext;
    }
    ContentDriver(const ContentDriver&) = delete;
    ContentDriver& operator=(const ContentDriver&) = delete;

    void run()
    {
        GfxResources resources(m_doc->getXRef(), m_page->getResourceDict(), nullptr);
        Object contents = m_page->getContents();
        execute(&contents, &resources);
    }

    // The driver keeps ownership. Fetch the pointer again after a run, since q, Q and forms
    // replace the current state.
    qv::GfxStateExtension* ext() const { return m_ext; }
    std::vector<PaintSeen> paints;
    // Called at each painting operator, before the path is cleared, as a
    // scanner callback would be.
    std::function<void(const qv::GfxStateExtension&)> onPaint;
    std::vector<int> clipCountAfterN;  // clipPathCount after each n
    // Counts nesting by q alone; the save drawForm makes for a form is not included.
    int maxSaveDepth = 0;

private:
    // A missing or non-numeric operand reads as 0, so short operand lists never index past the
    // end.
    static double num(const std::vector<Object>& args, size_t i)
    {
        return i < args.size() && args[i].isNum() ? args[i].getNum() : 0.0;
    }

    // Operands pile up until an operator arrives, which uses them and empties the list, even if
    // operate ignores that operator. A form runs through here again with its own parser and list,
    // so the caller's operands stay untouched.
    void execute(Object* contents, GfxResources* resources)
    {
        Parser parser(m_doc->getXRef(), contents, false);
        std::vector<Object> args;
        for (Object obj = parser.getObj(); !obj.isEOF(); obj = parser.getObj()) {
            if (obj.isCmd()) {
                operate(obj.getCmd(), args, resources);
                args.clear();
            } else {
                args.push_back(std::move(obj));
            }
        }
    }

    void operate(const std::string& op, const std::vector<Object>& args, GfxResources* resources)
    {
        if (op == "q") {
            m_ext = m_ext->save();
            ++m_depth;
            maxSaveDepth = std::max(maxSaveDepth, m_depth);
        } else if (op == "Q") {
            // Asked before the restore, which may use up the last save; a Q without a matching
            // save leaves the depth alone.
            if (m_ext->hasSaves())
                --m_depth;
            m_ext = m_ext->restore();
        } else if (op == "cm") {
            m_ext->concatCTM(num(args, 0), num(args, 1), num(args, 2), num(args, 3), num(args, 4),
                             num(args, 5));
        } else if (op == "m") {
            m_ext->moveTo(num(args, 0), num(args, 1));
        } else if (op == "l") {
            // A segment needs a current point, so one that comes before any moveTo is dropped.
            if (m_ext->isCurPt())
                m_ext->lineTo(num(args, 0), num(args, 1));
        } else if (op == "c") {
            if (m_ext->isCurPt())
                m_ext->curveTo(num(args, 0), num(args, 1), num(args, 2), num(args, 3), num(args, 4),
                               num(args, 5));
        } else if (op == "h") {
            if (m_ext->isCurPt())
                m_ext->closePath();
        } else if (op == "re") {
            // For example, 10 20 30 40 re gives the corners (10,20), (40,20), (40,60) and (10,60),
            // then closes.
            const double x = num(args, 0), y = num(args, 1), w = num(args, 2), h = num(args, 3);
            m_ext->moveTo(x, y);
            m_ext->lineTo(x + w, y);
            m_ext->lineTo(x + w, y + h);
            m_ext->lineTo(x, y + h);
            m_ext->closePath();
        } else if (op == "W") {
            // W only notes the rule, because the path is still needed by the operator that ends
            // it; the clip is made there.
            m_pendingClip = qv::kGfxFillRuleNonZero;
        } else if (op == "W*") {
            m_pendingClip = qv::kGfxFillRuleEvenOdd;
        } else if (op == "n") {
            // Both clip calls work on the current path, so they come before clearPath. The count
            // is logged for every n, with or without a pending clip.
            if (m_pendingClip != qv::kGfxFillRuleNone) {
                m_ext->clip();
                m_ext->saveClipPath(m_pendingClip);
            }
            m_pendingClip = qv::kGfxFillRuleNone;
            clipCountAfterN.push_back(m_ext->clipPathCount());
            m_ext->clearPath();
        } else if (op == "f" || op == "f*" || op == "F" || op == "S" || op == "s" || op == "B" ||
                   op == "B*" || op == "b" || op == "b*") {
            if (m_pendingClip != qv::kGfxFillRuleNone)
                m_ext->clip();  // clips the state, but is not recorded
            // Reset so that one W clips with one path only.
            m_pendingClip = qv::kGfxFillRuleNone;
            recordPaint(op);
            m_ext->clearPath();
        } else if (op == "gs" && !args.empty() && args[0].isName()) {
            Object params = resources->lookupGState(args[0].getName());
            if (params.isDict()) {
                Object ca = params.dictLookup("ca");
                // Other graphics-state entries are ignored, and without a numeric ca the opacity
                // stays as it was.
                if (ca.isNum())
                    m_ext->state()->setFillOpacity(ca.getNum());
            }
        } else if (op == "Do" && !args.empty() && args[0].isName()) {
            Object xobject = resources->lookupXObject(args[0].getName());
            if (xobject.isStream()) {
                Object subtype = xobject.streamGetDict()->lookup("Subtype");
                if (subtype.isName("Form"))
                    drawForm(&xobject, resources, args[0].getName());
            }
        }
    }

    // Must run before clearPath, as it reads the live path. The record is stored before onPaint is
    // called, so the callback can already find it at paints.back().
    void recordPaint(const std::string& op)
    {
        PaintSeen seen;
        seen.op = op;
        seen.clipPathCount = m_ext->clipPathCount();
        seen.formFillOpacity = m_ext->formFillOpacity;
        seen.formDepth = m_ext->formDepth;
        seen.objectName = m_ext->objectName;
        const qv::GfxPath* path = m_ext->path();
        for (int i = 0; i < path->getNumSubpaths(); ++i) {
            seen.subpathPoints.push_back(path->getSubpath(i)->getNumPoints());
            seen.subpathClosed.push_back(path->getSubpath(i)->isClosed());
        }
        paints.push_back(seen);
        if (onPaint)
            onPaint(*m_ext);
    }

    void drawForm(Object* form, GfxResources* resources, const char* name)
    {
        Dict* dict = form->streamGetDict();
        // Identity unless Matrix has six entries; a non-numeric entry keeps its identity value.
        double matrix[6] = {1, 0, 0, 1, 0, 0};
        Object matrixObj = dict->lookup("Matrix");
        if (matrixObj.isArray() && matrixObj.arrayGetLength() == 6) {
            for (int i = 0; i < 6; ++i) {
                Object value = matrixObj.arrayGet(i);
                if (value.isNum())
                    matrix[i] = value.getNum();
            }
        }
        double bbox[4] = {0, 0, 0, 0};
        Object bboxObj = dict->lookup("BBox");
        if (bboxObj.isArray() && bboxObj.arrayGetLength() == 4) {
            for (int i = 0; i < 4; ++i) {
                Object value = bboxObj.arrayGet(i);
                if (value.isNum())
                    bbox[i] = value.getNum();
            }
        }
        Object resourcesObj = dict->lookup("Resources");
        std::unique_ptr<GfxResources> formResources;
        // The form's resources are chained to the caller's for names they lack; a form without its
        // own uses the caller's directly.
        if (resourcesObj.isDict())
            formResources =
                std::make_unique<GfxResources>(m_doc->getXRef(), resourcesObj.getDict(), resources);

        // The save keeps the form's changes from the caller. The matrix is applied before the box
        // is built, because BBox is given in form space.
        m_ext = m_ext->save();
        m_ext->concatCTM(matrix[0], matrix[1], matrix[2], matrix[3], matrix[4], matrix[5]);
        m_ext->clearPath();
        m_ext->moveTo(bbox[0], bbox[1]);
        m_ext->lineTo(bbox[2], bbox[1]);
        m_ext->lineTo(bbox[2], bbox[3]);
        m_ext->lineTo(bbox[0], bbox[3]);
        m_ext->closePath();
        m_ext->clip();
        // Recorded like a W n clip, so paints inside the form count its box too.
        m_ext->saveClipPath(qv::kGfxFillRuleNonZero);
        m_ext->clearPath();
        // Takes the opacity in force at the Do: with ca 0.5 set beforehand, a factor of 1.0
        // becomes 0.5.
        m_ext->formFillOpacity *= static_cast<float>(m_ext->state()->getFillOpacity());
        // 1 for a form drawn by the page, 2 for a form inside that one.
        m_ext->formDepth = ++m_formDepth;
        m_ext->setObjectName(name);
        execute(form, formResources ? formResources.get() : resources);
        m_ext = m_ext->restore();
        --m_formDepth;
    }

    PDFDoc* m_doc;
    Page* m_page;
    qv::GfxStateExtension* m_ext = nullptr;
    // The rule of a W or W* still waiting for the operator that ends its path.
    int m_pendingClip = qv::kGfxFillRuleNone;
    int m_depth = 0;
    int m_formDepth = 0;
};

} // namespace pdftest
