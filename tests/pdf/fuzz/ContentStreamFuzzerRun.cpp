// Builds the libFuzzer target over the content-stream interpreter
// (tests/pdf/fuzz/ContentStreamFuzzer.cpp) with clang and runs it for a
// bounded time: the interpreter and scanner sources are compiled with
// coverage and AddressSanitizer, the rest of the project comes from the
// libraries this build made. Skipped when clang or its fuzzer runtime is not
// installed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "pdf/PdfTestSupport.h"

namespace fs = std::filesystem;

namespace {

// Seconds the fuzzer runs.
constexpr int kFuzzSeconds = 20;

using qvtest::quoted;

std::string tail(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    const std::string all = text.str();
    return all.size() > 4000 ? all.substr(all.size() - 4000) : all;
}

TEST(InterpreterLibFuzzer, ContentStreamFuzzerRunsWithoutACrash)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "this build's libraries carry GCC's sanitizer and cannot go into a clang fuzzer";
#endif
    if (qvtest::runCommand("command -v clang++ >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "clang++ is not installed";
    pdftest::ScratchFolder folder;
    const std::string work = folder.file("");
    const std::string log = folder.file("fuzz.log");
    // Can clang link a fuzzer at all (the runtime comes with libclang-rt)?
    {
        std::ofstream probe(folder.file("probe.cpp"));
        probe << "#include <cstdint>\n#include <cstddef>\n"
                 "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n";
    }
    if (qvtest::runCommand("clang++ -fsanitize=fuzzer " + quoted(folder.file("probe.cpp")) + " -o " +
                           quoted(folder.file("probe")) + " >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "clang's fuzzer runtime is not installed";

    const fs::path source = PAPERLANE_SOURCE_DIR;
    const fs::path lib = fs::path(PAPERLANE_BIN_DIR).parent_path() / "lib";
    std::vector<std::string> sources = {(source / "tests/pdf/fuzz/ContentStreamFuzzer.cpp").string()};
    // The interpreter's dispatch and state machine and the scanner get
    // coverage; everything else comes from the libraries as built.
    for (const char* name : {"Gfx.cpp", "GfxOperatorTable.cpp", "GfxOperatorsState.cpp", "GfxOperatorsPath.cpp",
                             "GfxOperatorsMarked.cpp", "XPDFScanner.cpp", "XPDFScannerPage.cpp"}) {
        if (fs::exists(source / "src/pdf" / name))
            sources.push_back((source / "src/pdf" / name).string());
    }
    ASSERT_GT(sources.size(), 5u);

    // Compile (two at a time), then link against this build's libraries.
    std::string script = "set -e\ncd " + quoted(work) + "\nCFLAGS=\"$(pkg-config --cflags poppler)\"\n";
    script += "printf '%s\\n'";
    for (const std::string& file : sources) {
        script += ' ';
        script += quoted(file);
    }
    script += " | xargs -P2 -I{} sh -c 'clang++ -std=c++20 -O1 -g -fsanitize=fuzzer-no-link,address -I" +
              (source / "src").string() + " '\"$CFLAGS\"' -c {} -o \"$(basename {} .cpp).o\"'\n";
    script += "clang++ -fsanitize=fuzzer,address *.o " + quoted((lib / "libpaperlane_pdf.a").string()) + " " +
              quoted((lib / "libpaperlane_foundation.a").string()) + " " +
              quoted((lib / "libpaperlane_platform.a").string()) +
              " $(pkg-config --libs poppler fontconfig freetype2 pugixml) -o content-fuzzer\n";
    // A few seeds of real content.
    script += "mkdir -p corpus out\n";
    script += "printf 'q 1 0 0 RG 2 w 10 10 m 100 10 l S Q 0 0 1 rg 20 20 50 50 re W n f' > corpus/paths\n";
    script += "printf '/OC /OC0 BDC 0 0 5 5 re f /Span << /ActualText (fi) >> BDC EMC EMC "
              "/G0 gs /CS2 cs 1 0 0 /P0 scn 0 0 9 9 re B BX zork EX' > corpus/marked\n";
    script += "printf 'BI /W 2 /H 1 /BPC 8 /CS /G ID\\nab\\nEI /CS0 cs 1 scn 0 0 m 1 1 2 2 3 3 c h f*' > corpus/inline\n";
    script += "printf 'BT /F1 12 Tf 10 20 Td (Hi) Tj [(a) -20 (b)] TJ T* (c) \\x27 ET /Fm0 Do /Im1 Do "
              "BI /W 2 /H 1 /BPC 8 /CS /G ID\\nEI\\nEI' > corpus/text-forms\n";
    // Leaks that are not ours (fontconfig's configuration) are suppressed.
    script += "LSAN_OPTIONS=suppressions=" + quoted((source / "tests/sanitizers/lsan.supp").string()) +
              " FUZZ_OUTPUT_FOLDER=" + quoted(folder.file("out")) + " ./content-fuzzer -max_total_time=" +
              std::to_string(kFuzzSeconds) + " -seed=1 -rss_limit_mb=2048 -timeout=10 corpus\n";
    {
        std::ofstream file(folder.file("fuzz.sh"));
        file << script;
    }
    const int status = qvtest::runCommand("bash " + quoted(folder.file("fuzz.sh")) + " >" + quoted(log) + " 2>&1");
    EXPECT_EQ(status, 0) << tail(log);
}

} // namespace
