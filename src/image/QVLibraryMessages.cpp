// The JPEG library's own messages ("Corrupt JPEG data: bad Huffman code"),
// which it writes straight to stderr unless the caller says otherwise, go
// through the message sink with the file and page they belong to. Poppler
// and MuPDF decode JPEG images with the system's library and leave its
// default message writer in place: every error manager the library hands
// out in this process gets ours instead. The programs export this
// definition, so the shared libraries that call the library meet it first.

#include "platform/QVMessageSink.h"

#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include <jpeglib.h>

namespace qv {
namespace {

void jpegLibraryMessage(j_common_ptr cinfo)
{
    char text[JMSG_LENGTH_MAX];
    cinfo->err->format_message(cinfo, text);
    qv_showMessage(std::string("A JPEG image is damaged: ") + text + ".");
}

using JpegStdError = jpeg_error_mgr* (*)(jpeg_error_mgr*);

JpegStdError libraryJpegStdError()
{
    static const JpegStdError library = reinterpret_cast<JpegStdError>(dlsym(RTLD_NEXT, "jpeg_std_error"));
    return library;
}

} // namespace
} // namespace qv

extern "C" jpeg_error_mgr* jpeg_std_error(jpeg_error_mgr* err)
{
    // The library is linked into every program that reaches here.
    const qv::JpegStdError library = qv::libraryJpegStdError();
    if (!library)
        std::abort();
    jpeg_error_mgr* result = library(err);
    if (result)
        result->output_message = qv::jpegLibraryMessage;
    return result;
}
