// The corpus tests' view of the shared corpus: its PDFs (the hostile set
// left out) and opening one, the encrypted sample with its password.
#pragma once

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <Error.h>
#include <PDFDoc.h>
#include <goo/GooString.h>

namespace corpustest {

// The password of the corpus's encrypted sample.
inline const char* const kCorpusPassword = "openpassword";

inline void ignoreError(ErrorCategory, Goffset, const char*) {}

// The PDF files under folder, sorted, without the hostile folder's.
inline std::vector<std::string> pdfsUnder(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<std::string> files;
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return files;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        std::string ext = it->path().extension().string();
        std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
        if (it->is_directory(ec) && it->path().filename() == "hostile") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file(ec) && ext == ".pdf")
            files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

inline std::unique_ptr<PDFDoc> openDocument(const std::string& path)
{
    auto doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path));
    if (!doc->isOk() && doc->getErrorCode() == errEncrypted) {
        const std::optional<GooString> password = GooString(kCorpusPassword);
        doc = std::make_unique<PDFDoc>(std::make_unique<GooString>(path), password, password);
    }
    return doc;
}

} // namespace corpustest
