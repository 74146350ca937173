/*
 * Collects the slides and images of one presentation while several page workers run. A worker
 * reports its page size, registers the page's images and hands over the slide, which is written
 * into the work folder; counters and the set of written positions record the outcome. Two mutexes
 * split the shared state, one for page counts and size and one for media, and no method here holds
 * both at once. beginDocument resets both groups and must come before the workers.
 */
#include "pptx/QVPPTXDocument.h"

#include "foundation/QVArray.h"
#include "foundation/QVCString.h"
#include "foundation/QVDictionary.h"
#include "foundation/QVFileUtil.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"
#include "pptx/QVPPTXPage.h"

#include <algorithm>
#include <cstring>
#include <cmath>

namespace qv {

namespace {

const char* const kMediaNameKey = "KMediaSrcNameKey";
const char* const kMediaIdKey = "KMediaRelationIDKey";
const char* const kMediaPathKey = "KMediaSrcPathKey";

// Converts points to EMU, 12700 to the point, and clamps to the allowed range: 612 points give
// 7772400, while 10 points give 127000 and are raised to 914400. The negated test sends NaN to
// whenZero along with zero and negative sizes. The cap of 1e12 keeps the cast to int64_t defined
// for huge or infinite input.
int64_t slideSideEMU(float points, int64_t whenZero)
{
    if (!(points > 0.0f))
        return whenZero;
    const double emu = std::trunc(static_cast<double>(points) * 12700.0);
    return std::clamp(static_cast<int64_t>(std::min(emu, 1e12)), QVPPTXDocument::kSmallestSlideSide,
                      QVPPTXDocument::kLargestSlideSide);
}

// A string's bytes, as the lists compare them.
std::string textOf(const QVString* text)
{
    return text && text->length > 0 && text->bytes ? std::string(text->bytes, static_cast<size_t>(text->length))
                                                    : std::string();
}

} // namespace

QVPPTXDocument::QVPPTXDocument(QVString* output, int32_t count) : pageCount(count)
{
    QVAutoreleaseScope pool;
    outputPath = qv_retain(output);
    // A fresh folder of its own, never an entry that is there already.
    int error = 0;
    workFolder = qv_newWorkFolderFor(output, &error);
    if (!workFolder)
        setupError = "cannot make a work folder beside " + std::string(output && output->bytes ? output->bytes : "")
                     + ": " + std::strerror(error);
    mediaList = new QVArray();
    slideRelationshipIds = new QVArray();
}

QVPPTXDocument::~QVPPTXDocument()
{
    qv_release(outputPath);
    qv_release(workFolder);
    qv_release(mediaList);
    qv_release(slideRelationshipIds);
}

void QVPPTXDocument::beginDocument()
{
    {
        std::lock_guard<std::mutex> lock(m_mediaMutex);
        qv_release(mediaList);
        mediaList = new QVArray();
        // The lookup tables go together with the list: m_mediaIdsByName holds bare pointers to the
        // ids and takes no retain of its own.
        m_mediaIdsByName.clear();
        m_mediaIds.clear();
    }
    std::lock_guard<std::mutex> lock(m_pageMutex);
    m_pageCounter = 0;
    m_slidesWritten = 0;
    m_writtenSlides.clear();
}

QVString* QVPPTXDocument::workFolderPath(const char* suffix) const
{
    return QVString::stringByAppendingCString(workFolder, suffix);
}

void QVPPTXDocument::setPageSize(float width, float height)
{
    std::lock_guard<std::mutex> lock(m_pageMutex);
    QVPDFOutputWriter::setPageSize(width, height);
    ++m_pageCounter;
}

bool QVPPTXDocument::writeDocumentPage(QVPPTXPage* page)
{
    if (!page) {
        qv_log("Error: writeDocumentPage - currentPageA is null");
        return false;
    }
    // The slide is written before the lock is taken, so workers write in parallel. m_slidesWritten
    // then counts the attempt even if it failed, while m_writtenSlides takes successes alone.
    const bool written = page->writeSlideXML();
    std::lock_guard<std::mutex> lock(m_pageMutex);
    ++m_slidesWritten;
    if (written)
        m_writtenSlides.insert(page->slideNumber);
    return written;
}

int32_t QVPPTXDocument::pageCounter() const
{
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_pageCounter;
}

int32_t QVPPTXDocument::slidesWritten() const
{
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_slidesWritten;
}

std::set<int32_t> QVPPTXDocument::writtenSlideNumbers() const
{
    std::lock_guard<std::mutex> lock(m_pageMutex);
    return m_writtenSlides;
}

int64_t QVPPTXDocument::slideWidthEMU() const
{
    return slideSideEMU(pageWidth, 9144000);
}

int64_t QVPPTXDocument::slideHeightEMU() const
{
    return slideSideEMU(pageHeight, 6858000);
}

QVString* QVPPTXDocument::collectImageWithPath(QVString* imagePath, QVPPTXPage* page)
{
    if (!imagePath || imagePath->length == 0 || !page)
        return nullptr;
    QVString* name = imagePath->lastPathComponent();
    // Held to the end, so two workers bringing the same image cannot both miss the lookup and
    // register it twice. The key is the last path component: a second path with the same file name
    // gets the first one's id, and its own path is not recorded.
    std::lock_guard<std::mutex> lock(m_mediaMutex);
    const auto known = m_mediaIdsByName.find(textOf(name));
    if (known != m_mediaIdsByName.end()) {
        QVString* id = known->second;
        if (!page->hasRelationshipId(id))
            page->addImageRelationship(name, id);
        return id;
    }
    // A new id, drawn again while it repeats one given already: ids must be
    // unique within every slide that uses them.
    char random[8];
    QVString* id = nullptr;
    for (;;) {
        qv_randomAlphanumericString(random, 4);
        id = QVString::stringWithFormat("rId_%s", random);
        // The page is asked as well as the document, because a slide's relationships may include
        // ids that are not in m_mediaIds.
        const bool taken = m_mediaIds.count(textOf(id)) > 0;
        if (!taken && !page->hasRelationshipId(id))
            break;
    }
    QVDictionary* entry = new QVDictionary();
    entry->setObjectForKey(name, kMediaNameKey);
    entry->setObjectForKey(id, kMediaIdKey);
    entry->setObjectForKey(imagePath, kMediaPathKey);
    mediaList->addObject(entry);
    // Gives up the creator's count, leaving the entry to mediaList.
    entry->release();
    m_mediaIdsByName.emplace(textOf(name), id);
    m_mediaIds.insert(textOf(id));
    page->addImageRelationship(name, id);
    return id;
}

} // namespace qv
