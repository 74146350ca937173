// A font source with a fixed list of faces, so catalogue and mapping tests do
// not depend on the fonts of the machine.
#pragma once

#include "foundation/QVString.h"
#include "pdf/QVInstalledFonts.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class FixedFontSource : public QVFontSource {
public:
    explicit FixedFontSource(std::vector<std::string> faces) : m_faces(std::move(faces)) {}

    void enumerateFaces(const std::function<void(const std::string&, int)>& report) override
    {
        for (const std::string& face : m_faces)
            report(face, 400);
    }
    // Every character half an em wide, bold ones 0.6.
    float measureText(const std::string&, float fontSize, bool bold, const std::string& text) override
    {
        QVString string(static_cast<int>(text.size()), text.c_str());
        return string.characterLength() * fontSize * (bold ? 0.6f : 0.5f);
    }

private:
    std::vector<std::string> m_faces;
};

inline std::shared_ptr<QVInstalledFontCatalog> makeCatalog(std::vector<std::string> faces)
{
    return std::make_shared<QVInstalledFontCatalog>(std::make_shared<FixedFontSource>(std::move(faces)));
}

inline void installFixedFonts(std::vector<std::string> faces)
{
    qv_setInstalledFontSource(std::make_shared<FixedFontSource>(std::move(faces)));
}

// The answer's text ("" for null); releases the answer.
inline std::string takeText(QVString* answer)
{
    if (!answer)
        return "";
    std::string text(answer->bytes, static_cast<size_t>(answer->length));
    answer->release();
    return text;
}

} // namespace qv::test
