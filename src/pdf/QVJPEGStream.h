// The decoder of JPEG-coded (DCTDecode) images that the interpreter hands to
// the scanner, in place of the PDF library's own.
//
// The library's decoder feeds the JPEG library through a source that, at the
// end of the data, neither gives bytes nor stops the reader: data cut off
// inside a marker segment (a comment, a table) leaves the JPEG library
// skipping that segment for ever. This one reads the coded bytes in blocks
// and, past their end, gives the decoder an end-of-image marker each time it
// asks, as the JPEG library's own file reader does: a cut or damaged image
// ends, with what could be decoded, and the JPEG library says what was wrong
// (through the message sink, "A JPEG image is damaged: ...").
//
// Rows come out as the library's decoder gives them: gray, RGB or CMYK
// samples of 8 bits, the colour transform taken from the filter's
// ColorTransform parameter or, without one, from the image's own markers.
#pragma once

#include <memory>

#include <Object.h>
#include <Stream.h>

namespace qv {

class QVJPEGStream : public Stream {
public:
    // Decodes the bytes of encoded, which it does not own and which must
    // outlive it. colorTransform: the filter's ColorTransform, -1 when the
    // parameters give none.
    QVJPEGStream(Stream* encoded, int colorTransform);
    ~QVJPEGStream() override;

    StreamKind getKind() const override { return strDCT; }
    void reset() override;
    void close() override;
    int getChar() override;
    int lookChar() override;
    GooString* getPSFilter(int, const char*) override { return nullptr; }
    bool isBinary(bool) const override { return true; }
    // The coded bytes' stream, as a filter of the PDF library answers.
    Stream* getNextStream() const override { return m_coded; }
    BaseStream* getBaseStream() override { return m_coded->getBaseStream(); }
    Stream* getUndecodedStream() override { return m_coded->getUndecodedStream(); }
    Dict* getDict() override { return m_coded->getDict(); }
    Object* getDictObject() override { return m_coded->getDictObject(); }
    Goffset getPos() override { return m_coded->getPos(); }
    void setPos(Goffset, int) override {}
    int getUnfilteredChar() override { return m_coded->getUnfilteredChar(); }
    void unfilteredReset() override { m_coded->unfilteredReset(); }

private:
    struct Decoder;

    bool hasGetChars() override { return true; }
    int getChars(int count, unsigned char* buffer) override;
    // Decodes the next row into the row buffer; false at the end of the
    // image or when it cannot be read on.
    bool readRow();

    Stream* m_coded;
    int m_colorTransform;
    std::unique_ptr<Decoder> m_decoder;
    const unsigned char* m_current = nullptr;
    const unsigned char* m_limit = nullptr;
};

// The stream to read an image's samples from: str itself, or, when str ends
// in the JPEG decoder, a QVJPEGStream over the same coded bytes, kept in
// holder (which must live as long as the stream is read).
Stream* qv_imageSampleStream(Stream* str, std::unique_ptr<Stream>* holder);

} // namespace qv
