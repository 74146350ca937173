// Reads content with Poppler's parser and with the fast content reader and
// compares the objects, for the tests of the reader.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <Array.h>
#include <Dict.h>
#include <Object.h>
#include <Parser.h>
#include <goo/GooString.h>

#include "pdf/GfxContentReader.h"

namespace pdftest {

// Every object Poppler's parser reads from contents (a stream or an array
// of streams), as the interpreter reads it.
inline std::vector<Object> parsedByPoppler(XRef* xref, Object* contents)
{
    std::vector<Object> objects;
    Parser parser(xref, contents, false);
    for (Object obj = parser.getObj(); !obj.isEOF(); obj = parser.getObj())
        objects.push_back(std::move(obj));
    return objects;
}

// The same objects, the same numbers to the bit.
inline bool sameObject(const Object& a, const Object& b)
{
    if (a.getType() != b.getType())
        return false;
    switch (a.getType()) {
    case objBool:
        return a.getBool() == b.getBool();
    case objInt:
        return a.getInt() == b.getInt();
    case objInt64:
        return a.getInt64() == b.getInt64();
    case objReal: {
        const double x = a.getReal();
        const double y = b.getReal();
        return std::memcmp(&x, &y, sizeof x) == 0;
    }
    case objString:
        return a.getString()->cmp(b.getString()) == 0 && a.getString()->getLength() == b.getString()->getLength();
    case objName:
        return std::strcmp(a.getName(), b.getName()) == 0;
    case objCmd:
        return std::strcmp(a.getCmd(), b.getCmd()) == 0;
    case objArray: {
        if (a.arrayGetLength() != b.arrayGetLength())
            return false;
        for (int i = 0; i < a.arrayGetLength(); ++i)
            if (!sameObject(a.arrayGetNF(i), b.arrayGetNF(i)))
                return false;
        return true;
    }
    case objDict: {
        Dict* x = a.getDict();
        Dict* y = b.getDict();
        if (x->getLength() != y->getLength())
            return false;
        for (int i = 0; i < x->getLength(); ++i)
            if (std::strcmp(x->getKey(i), y->getKey(i)) != 0 || !sameObject(x->getValNF(i), y->getValNF(i)))
                return false;
        return true;
    }
    case objRef:
        return a.getRefNum() == b.getRefNum() && a.getRefGen() == b.getRefGen();
    default:
        return true;
    }
}

// What the fast reader made of contents: "refused", "same" or where it
// differs from Poppler's parser.
inline std::string compareReaders(XRef* xref, Object* contents)
{
    qv::GfxContentReader reader;
    if (!reader.read(contents, xref))
        return "refused";
    const std::vector<Object> expected = parsedByPoppler(xref, contents);
    for (size_t i = 0; i < expected.size(); ++i) {
        Object got = reader.next();
        if (!sameObject(got, expected[i]))
            return "object " + std::to_string(i) + " differs (" + got.getTypeName() + " for " +
                   expected[i].getTypeName() + ")";
    }
    if (!reader.next().isEOF())
        return "more objects than Poppler's parser";
    return "same";
}

} // namespace pdftest
