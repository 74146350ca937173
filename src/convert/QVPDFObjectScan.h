// Finding a PDF's objects by scanning its bytes, as a reader repairs a file
// whose cross-reference is wrong: every "N G obj" header, and the objects
// that the object streams among them hold.
//
// Two uses: a document whose cross-reference is a stream (which the parser
// never rebuilds) gets the entries that point at some other object pointed
// at the object's own header instead; and a file that cannot be opened at
// all gets a rebuilt copy: its own bytes with a new cross-reference stream
// after them that lists every object found, those inside object streams
// too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class PDFDoc;

namespace qv {

struct QVScannedObject {
    int num = 0;
    int gen = 0;
    // Where the object's number starts.
    int64_t offset = 0;
};

// Every "N G obj" header in bytes, in the order of the file, but those
// inside a stream's data (between "stream" and its "endstream") and those
// of numbers no file reaches.
std::vector<QVScannedObject> qv_scanObjectHeaders(const char* bytes, size_t length);

// For a document opened from path whose cross-reference is a stream: every
// entry whose offset holds no header of its own object (two objects that
// traded places, an offset gone wrong) is pointed at the last header of that
// object the file holds, when there is one. The count of entries mended.
int qv_mendMisplacedObjects(PDFDoc* doc, const char* path);

// Writes to copyPath the file at path followed by a new cross-reference
// stream and trailer that list every object a scan finds, those inside
// object streams included (the later definition of a number wins, as in an
// update). False, with the reason in why, when no catalog is found, the file
// is encrypted without a trailer that says how, or the copy cannot be
// written.
bool qv_writeRebuiltPDFCopy(const char* path, const char* copyPath, std::string* why);

} // namespace qv
