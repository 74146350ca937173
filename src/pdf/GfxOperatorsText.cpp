// Text and image operators. Text showing, the text state and the image
// XObjects and inline images are handled later: for now each handler takes
// its operands and changes nothing, except that an inline image's data is
// skipped so that its bytes are never read as operators.
#include <Object.h>
#include <Dict.h>
#include <Error.h>
#include <Parser.h>
#include <Stream.h>

#include "foundation/QVObject.h"
#include "pdf/Gfx.h"

namespace qv {

void Gfx::opBeginText(Object*, int)
{
    // Handled later.
}

void Gfx::opEndText(Object*, int)
{
    // Handled later.
}

void Gfx::opSetCharSpacing(Object*, int)
{
    // Handled later.
}

void Gfx::opSetFont(Object*, int)
{
    // Handled later.
}

void Gfx::opSetTextLeading(Object*, int)
{
    // Handled later.
}

void Gfx::opSetTextRender(Object*, int)
{
    // Handled later.
}

void Gfx::opSetTextRise(Object*, int)
{
    // Handled later.
}

void Gfx::opSetWordSpacing(Object*, int)
{
    // Handled later.
}

void Gfx::opSetHorizScaling(Object*, int)
{
    // Handled later.
}

void Gfx::opTextMove(Object*, int)
{
    // Handled later.
}

void Gfx::opTextMoveSet(Object*, int)
{
    // Handled later.
}

void Gfx::opSetTextMatrix(Object*, int)
{
    // Handled later.
}

void Gfx::opTextNextLine(Object*, int)
{
    // Handled later.
}

void Gfx::opShowText(Object*, int)
{
    // Handled later.
}

void Gfx::opMoveShowText(Object*, int)
{
    // Handled later.
}

void Gfx::opMoveSetShowText(Object*, int)
{
    // Handled later.
}

void Gfx::opShowSpaceText(Object*, int)
{
    // Handled later.
}

void Gfx::opXObject(Object*, int)
{
    // Image and form XObjects are handled later.
}

void Gfx::opBeginImage(Object*, int)
{
    // The inline image itself is handled later. Its dictionary runs up to
    // ID; the data that follows is skipped up to EI, so that no byte of it
    // is taken for an operator.
    for (;;) {
        Object obj = m_parser->getObj();
        if (obj.isEOF() || obj.isError())
            return;
        if (obj.isCmd("ID"))
            break;
        if (checkAbort())
            return;
    }
    Stream* str = m_parser->getStream();
    if (!str)
        return;
    int c1 = str->getChar();
    int c2 = str->getChar();
    while (c2 != EOF && !(c1 == 'E' && c2 == 'I')) {
        c1 = c2;
        c2 = str->getChar();
    }
}

void Gfx::opImageData(Object*, int)
{
    error(errInternal, errorPos(), "Got 'ID' operator");
}

void Gfx::opEndImage(Object*, int)
{
    error(errInternal, errorPos(), "Got 'EI' operator");
}

} // namespace qv
