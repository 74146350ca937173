#include "pdf/QVJPEGStream.h"

#include <Object.h>
#include <Dict.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <Error.h>

#include <jerror.h>
#include <jpeglib.h>

namespace qv {

namespace {

// The second byte of the start-of-image marker, FF D8.
constexpr int kStartOfImage = 0xD8;
// Coded bytes read from the stream at a time.
constexpr size_t kSourceBlockBytes = 4096;

struct ErrorManager {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

struct SourceManager {
    jpeg_source_mgr manager;
    Stream* coded;
    // The start-of-image marker that reset() found, given first.
    bool startPending;
    JOCTET block[kSourceBlockBytes];
};

// The library ends a JPEG it cannot read here: it says why, as it says what
// it could read past, and the row being read is given up.
[[noreturn]] void errorExit(j_common_ptr cinfo)
{
    (*cinfo->err->output_message)(cinfo);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void initSource(j_decompress_ptr) {}

void termSource(j_decompress_ptr) {}

// Never suspends: past the end of the coded bytes the decoder gets an
// end-of-image marker each time it asks, which ends any marker segment or
// scan it was in.
boolean fillInputBuffer(j_decompress_ptr cinfo)
{
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    size_t count = 0;
    if (source->startPending) {
        source->startPending = false;
        source->block[count++] = 0xFF;
        source->block[count++] = kStartOfImage;
    }
    const int read = source->coded->doGetChars(static_cast<int>(kSourceBlockBytes - count), source->block + count);
    if (read > 0)
        count += static_cast<size_t>(read);
    if (count == 0) {
        source->block[count++] = 0xFF;
        source->block[count++] = JPEG_EOI;
    }
    source->manager.next_input_byte = source->block;
    source->manager.bytes_in_buffer = count;
    return TRUE;
}

void skipInputData(j_decompress_ptr cinfo, long count)
{
    auto* source = reinterpret_cast<SourceManager*>(cinfo->src);
    if (count <= 0)
        return;
    // Each fill gives at least one byte: the loop ends.
    while (count > static_cast<long>(source->manager.bytes_in_buffer)) {
        count -= static_cast<long>(source->manager.bytes_in_buffer);
        fillInputBuffer(cinfo);
    }
    source->manager.next_input_byte += count;
    source->manager.bytes_in_buffer -= static_cast<size_t>(count);
}

// The colour transform the DCT filter's parameters give, -1 without one.
// The filter is the last one the dictionary names (the decoder read last).
int colorTransformOf(Dict* dict)
{
    if (!dict)
        return -1;
    Object filter = dict->lookup("Filter");
    if (filter.isNull())
        filter = dict->lookup("F");
    Object params = dict->lookup("DecodeParms");
    if (params.isNull())
        params = dict->lookup("DP");
    if (filter.isArray() && params.isArray()) {
        const int last = filter.arrayGetLength() - 1;
        params = last >= 0 && last < params.arrayGetLength() ? params.arrayGet(last) : Object(objNull);
    }
    if (!params.isDict())
        return -1;
    Object transform = params.dictLookup("ColorTransform");
    return transform.isInt() ? transform.getInt() : -1;
}

} // namespace

struct QVJPEGStream::Decoder {
    jpeg_decompress_struct cinfo;
    ErrorManager error;
    SourceManager source;
    bool created = false;
    // Rows can be read: the header was read and decompression started.
    bool started = false;
    std::vector<unsigned char> row;

    ~Decoder()
    {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

namespace {

// Reads the header and starts decompression; false when the image cannot be
// read. Kept apart from C++ objects: a longjmp passes through here.
bool startDecoder(jpeg_decompress_struct* cinfo, ErrorManager* error, int colorTransform)
{
    if (setjmp(error->jump))
        return false;
    jpeg_read_header(cinfo, TRUE);
    // Whether three or four components are coded as luma and chroma: the
    // filter says, else an Adobe marker, else JFIF (or components not
    // named R, G, B) means they are.
    int transform = colorTransform;
    if (cinfo->saw_Adobe_marker && transform == -1) {
        transform = cinfo->Adobe_transform;
    } else if (transform == -1) {
        transform = 0;
        if (cinfo->num_components == 3) {
            const bool namedRGB = cinfo->comp_info[0].component_id == 'R' &&
                                  cinfo->comp_info[1].component_id == 'G' &&
                                  cinfo->comp_info[2].component_id == 'B';
            transform = cinfo->saw_JFIF_marker || !namedRGB ? 1 : 0;
        }
    }
    if (cinfo->num_components == 3)
        cinfo->jpeg_color_space = transform ? JCS_YCbCr : JCS_RGB;
    else if (cinfo->num_components == 4)
        cinfo->jpeg_color_space = transform ? JCS_YCCK : JCS_CMYK;
    jpeg_start_decompress(cinfo);
    return cinfo->output_width > 0 && cinfo->output_components > 0;
}

// Reads one row into row; false when it cannot be read.
bool readDecoderRow(jpeg_decompress_struct* cinfo, ErrorManager* error, unsigned char* row)
{
    if (setjmp(error->jump))
        return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(cinfo, rows, 1) == 1;
}

bool createDecoder(jpeg_decompress_struct* cinfo, ErrorManager* error)
{
    if (setjmp(error->jump))
        return false;
    jpeg_create_decompress(cinfo);
    return true;
}

} // namespace

QVJPEGStream::QVJPEGStream(Stream* encoded, int colorTransform)
    : m_coded(encoded)
    , m_colorTransform(colorTransform)
{
}

QVJPEGStream::~QVJPEGStream() = default;

void QVJPEGStream::reset()
{
    m_decoder.reset();
    m_current = m_limit = nullptr;
    m_coded->reset();
    // Some producers write bytes before the start-of-image marker.
    int previous = 0;
    for (;;) {
        const int c = m_coded->getChar();
        if (c == EOF) {
            error(errSyntaxError, -1, "Could not find start of jpeg data");
            return;
        }
        if (previous == 0xFF && c == kStartOfImage)
            break;
        previous = c;
    }
    auto decoder = std::make_unique<Decoder>();
    decoder->cinfo.err = jpeg_std_error(&decoder->error.manager);
    decoder->error.manager.error_exit = errorExit;
    if (!createDecoder(&decoder->cinfo, &decoder->error))
        return;
    decoder->created = true;
    SourceManager& source = decoder->source;
    source.manager.init_source = initSource;
    source.manager.fill_input_buffer = fillInputBuffer;
    source.manager.skip_input_data = skipInputData;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = termSource;
    source.manager.bytes_in_buffer = 0;
    source.manager.next_input_byte = nullptr;
    source.coded = m_coded;
    source.startPending = true;
    decoder->cinfo.src = &source.manager;
    if (!startDecoder(&decoder->cinfo, &decoder->error, m_colorTransform))
        return;
    decoder->row.resize(static_cast<size_t>(decoder->cinfo.output_width) *
                        static_cast<size_t>(decoder->cinfo.output_components));
    decoder->started = true;
    m_decoder = std::move(decoder);
}

void QVJPEGStream::close()
{
    m_decoder.reset();
    m_current = m_limit = nullptr;
    m_coded->close();
}

bool QVJPEGStream::readRow()
{
    if (!m_decoder || !m_decoder->started)
        return false;
    jpeg_decompress_struct& cinfo = m_decoder->cinfo;
    if (cinfo.output_scanline >= cinfo.output_height ||
        !readDecoderRow(&cinfo, &m_decoder->error, m_decoder->row.data())) {
        // Nothing more comes from this image.
        m_decoder->started = false;
        return false;
    }
    m_current = m_decoder->row.data();
    m_limit = m_current + m_decoder->row.size();
    return true;
}

int QVJPEGStream::getChar()
{
    if (m_current == m_limit && !readRow())
        return EOF;
    return *m_current++;
}

int QVJPEGStream::lookChar()
{
    if (m_current == m_limit && !readRow())
        return EOF;
    return *m_current;
}

int QVJPEGStream::getChars(int count, unsigned char* buffer)
{
    int done = 0;
    while (done < count) {
        if (m_current == m_limit && !readRow())
            break;
        const int left = static_cast<int>(m_limit - m_current);
        const int take = left < count - done ? left : count - done;
        std::memcpy(buffer + done, m_current, static_cast<size_t>(take));
        m_current += take;
        done += take;
    }
    return done;
}

Stream* qv_imageSampleStream(Stream* str, std::unique_ptr<Stream>* holder)
{
    if (!str || str->getKind() != strDCT || !str->getNextStream())
        return str;
    holder->reset(new QVJPEGStream(str->getNextStream(), colorTransformOf(str->getDict())));
    return holder->get();
}

} // namespace qv
