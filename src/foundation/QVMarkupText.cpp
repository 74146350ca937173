#include "foundation/QVMarkupText.h"

#include "foundation/QVOutputSpace.h"
#include "foundation/QVObject.h"
#include "foundation/QVString.h"

#include <cerrno>
#include <clocale>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <mutex>
#include <unordered_map>

namespace qv {
namespace {

// Length of the well-formed UTF-8 sequence at `s` (lead byte >= 0x80) within
// `available` bytes, or 0 when it is not one. *allowed is false for U+FFFE and
// U+FFFF, which XML 1.0 forbids although they are well-formed.
size_t utf8SequenceLength(const unsigned char* s, size_t available, bool* allowed)
{
    *allowed = true;
    const unsigned char lead = s[0];
    size_t length;
    unsigned char low = 0x80, high = 0xBF; // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0; // overlong below U+0800
        else if (lead == 0xED)
            high = 0x9F; // U+D800..U+DFFF are surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90; // overlong below U+10000
        else if (lead == 0xF4)
            high = 0x8F; // above U+10FFFF
    } else {
        return 0;
    }
    if (available < length || s[1] < low || s[1] > high)
        return 0;
    for (size_t i = 2; i < length; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF)
            return 0;
    if (length == 3 && lead == 0xEF && s[1] == 0xBF && (s[2] == 0xBE || s[2] == 0xBF))
        *allowed = false;
    return length;
}

// The system's reason for the first failed write of each open file: a stream
// in error keeps the failure but not its errno, which later calls overwrite.
// Files are written from more than one thread (the page workers take turns
// on a document's main file), so the table is shared.
std::mutex g_writeErrorsMutex;
std::unordered_map<const FILE*, int> g_writeErrors;

void noteWriteError(const FILE* file, int error)
{
    if (error == 0)
        return;
    std::lock_guard<std::mutex> lock(g_writeErrorsMutex);
    g_writeErrors.emplace(file, error);
}

// The error noted for file, forgotten once taken; 0 when there is none.
int takeWriteError(const FILE* file)
{
    std::lock_guard<std::mutex> lock(g_writeErrorsMutex);
    const auto found = g_writeErrors.find(file);
    if (found == g_writeErrors.end())
        return 0;
    const int error = found->second;
    g_writeErrors.erase(found);
    return error;
}

locale_t cLocale()
{
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

} // namespace

void qv_writeMarkupBytes(FILE* file, const char* bytes, size_t length, bool* failed)
{
    if (!file || !bytes || length == 0)
        return;
    if (std::fwrite(bytes, 1, length, file) != length) {
        const int error = errno;
        if (failed && !*failed)
            noteWriteError(file, error);
        qv_noteFailedWrite(error);
        if (failed)
            *failed = true;
    }
}

void qv_writeEscapedMarkup(FILE* file, const char* text, size_t length, bool* failed)
{
    if (!file || !text)
        return;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    size_t runStart = 0;
    size_t i = 0;
    auto flush = [&](size_t end) {
        qv_writeMarkupBytes(file, text + runStart, end - runStart, failed);
    };
    while (i < length) {
        const unsigned char c = bytes[i];
        const char* entity = nullptr;
        size_t skip = 0; // bytes dropped from the output
        if (c < 0x80) {
            switch (c) {
            case '"': entity = "&quot;"; break;
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '\t':
            case '\n':
            case '\r': break;
            default:
                if (c < 0x20)
                    skip = 1;
                break;
            }
            if (!entity && !skip) {
                ++i;
                continue;
            }
        } else {
            bool allowed;
            const size_t sequence = utf8SequenceLength(bytes + i, length - i, &allowed);
            if (sequence && allowed) {
                i += sequence;
                continue;
            }
            skip = sequence ? sequence : 1;
        }
        flush(i);
        if (entity) {
            qv_writeMarkupBytes(file, entity, std::char_traits<char>::length(entity), failed);
            ++i;
        } else {
            i += skip;
        }
        runStart = i;
    }
    flush(length);
}

std::string qv_formatMarkupText(const char* format, va_list args)
{
    std::string text;
    if (!format)
        return text;
    const locale_t previous = uselocale(cLocale());
    va_list measure;
    va_copy(measure, args);
    const int needed = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (needed > 0) {
        text.resize(static_cast<size_t>(needed));
        std::vsnprintf(text.data(), text.size() + 1, format, args);
    }
    uselocale(previous);
    return text;
}

FILE* qv_openMarkupFile(const QVString* path, bool writeBOM, const char* writerName, bool* failed)
{
    const char* pathText = path && path->bytes ? path->bytes : "";
    FILE* file = pathText[0] ? std::fopen(pathText, "wb") : nullptr;
    if (!file) {
        const int error = pathText[0] ? errno : ENOENT;
        qv_noteFailedWrite(error);
        qv_log("%s: Couldn't open file '%s'", writerName, pathText);
        errno = error;
        return nullptr;
    }
    if (writeBOM)
        qv_writeMarkupBytes(file, "\xEF\xBB\xBF", 3, failed);
    return file;
}

bool qv_closeMarkupFile(FILE*& file, bool failed, int* error)
{
    if (!file)
        return false;
    bool ok = !failed;
    int firstError = takeWriteError(file);
    errno = 0;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        ok = false;
        if (firstError == 0)
            firstError = errno;
    }
    errno = 0;
    if (file != stdout && std::fclose(file) != 0) {
        ok = false;
        if (firstError == 0)
            firstError = errno;
    }
    file = nullptr;
    if (!ok)
        qv_noteFailedWrite(firstError);
    if (error)
        *error = ok ? 0 : firstError;
    // Callers that only see false find the reason where the C library
    // leaves it.
    if (!ok && firstError != 0)
        errno = firstError;
    return ok;
}

std::string qv_writeFailureText(const char* path, int error)
{
    std::string text = std::string("cannot write ") + (path ? path : "a file");
    return error != 0 ? text + ": " + std::strerror(error) : text + " whole";
}

} // namespace qv
