// The process-wide record through which the Word, text and HTML code reads
// the options of the running conversion.
//
// The creator of the exporter replaces it before every converted file
// (releaseSharedContext, then sharedContext, then sets options) and keeps
// the options alive and unchanged until convertPDFEnd has returned. Page
// workers only read it.
#pragma once

namespace qv {

class QVPDFOptions;

class QVDocxSharedContext {
public:
    // The record, made (with options null) on first use.
    static QVDocxSharedContext* sharedContext();
    // Frees the record, if any; the options it points to are not touched.
    static void releaseSharedContext();

    // Not owned.
    QVPDFOptions* options = nullptr;
};

// The Word option of the running conversion that drops blank runs from
// lines (false without options).
bool qv_docxTrimBlankSpace();

} // namespace qv
