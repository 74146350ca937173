// A bounded mutation run over content streams: damaged operators, operands,
// arrays, dictionaries, inline images and marked content must never crash
// the interpreter or the scanner; every scan answers with its status.
//
// The run is deterministic (fixed seed) and bounded by a count and a time
// budget. The page being scanned is written to the scratch folder first, so
// after a crash the last input is still on disk (its path is printed).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "RecordingDelegate.h"

namespace {

// Resources that give the mutated content something to find.
const char* const kResources =
    "<< /ExtGState << /G0 << /ca 0.5 /CA 0.2 /LW 3 /D [[2 1] 0] /BM /Multiply /TR /Identity "
    "/SMask << /S /Alpha /G 3 0 R >> >> /G1 << /SMask /None /TR [1 2] /FL 2.7 >> >> "
    "/ColorSpace << /CS0 [/Separation /None /DeviceGray << /FunctionType 2 /Domain [0 1] /C0 [0] /C1 [1] /N 1 >>] "
    "/CS1 [/Indexed /DeviceRGB 1 <FF000000FF00>] /CS2 [/Pattern /DeviceRGB] >> "
    "/Pattern << /P0 << /PatternType 2 /Shading << /ShadingType 2 /ColorSpace /DeviceRGB /Coords [0 0 100 0] "
    "/Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> >> >> >> "
    "/Properties << /OC0 4 0 R /MC0 << /MCID 1 >> >> >>";

const char* const kSeeds[] = {
    "q 1 0 0 RG 2 w 10 10 m 100 10 l S Q 0 0 1 rg 20 20 50 50 re f",
    "q 0 0 100 100 re W n 1 0 0 1 5 5 cm 0 0 m 10 0 10 10 20 0 c 30 30 40 v 50 50 60 60 y h B* Q",
    "/G0 gs /G1 gs /CS0 cs 0.5 scn /CS1 CS 1 SCN 10 10 30 30 re b /CS2 cs 1 0 0 /P0 scn 0 0 9 9 re B",
    "/OC /OC0 BDC 0 0 5 5 re f /Span << /ActualText (fi) /MCID 2 >> BDC EMC EMC EMC /P /MC0 BDC EMC",
    "BX 1 2 zork EX BI /W 2 /H 2 /BPC 8 /CS /G ID\nabcd\nEI 3 4 m 5 6 l s",
    "[1 2] 0 d 1 J 2 j 10 M 50 i /Perceptual ri 0.1 0.2 0.3 0.4 k 0.1 0.2 0.3 0.4 K 0.5 g 0.5 G",
    "BT /F1 12 Tf 1 0 0 1 10 10 Tm (Hello) Tj [(a) -20 (b)] TJ 0 -14 Td (x) ' 1 2 (y) \" ET /X Do /S sh",
    "0 0 0 0 10 10 d1 1 0 0 rg 0 0 d0 /DeviceRGB cs 1 0 0 sc 1 0 0 0 0 sc /Bad cs q q q Q Q Q Q",
};

const char* const kTokens[] = {
    "q", "Q", "cm", "re", "m", "l", "c", "v", "y", "h", "S", "s", "f", "F", "f*", "B", "B*", "b", "b*", "n",
    "W", "W*", "gs", "cs", "CS", "sc", "scn", "SC", "SCN", "g", "G", "rg", "RG", "k", "K", "d", "d0", "d1",
    "BDC", "BMC", "EMC", "MP", "DP", "BX", "EX", "BI", "ID", "EI", "Do", "sh", "BT", "ET", "Tj", "TJ",
    "1", "-1", "0.5", "1e30", "-99999999999", "/G0", "/CS2", "/P0", "/OC", "/OC0", "/Span", "(str)", "<FEFF>",
    "[", "]", "<<", ">>", "{", "}", "%", "\n", "()", "/", "<<", "null", "true", "1 0 R",
};

std::string mutate(const std::string& input, std::mt19937& rng)
{
    std::string out = input;
    const int steps = 1 + static_cast<int>(rng() % 4);
    for (int step = 0; step < steps; ++step) {
        const size_t at = out.empty() ? 0 : rng() % (out.size() + 1);
        switch (rng() % 6) {
        case 0:  // flip a byte
            if (!out.empty())
                out[rng() % out.size()] = static_cast<char>(rng() % 256);
            break;
        case 1:  // insert a token
            out.insert(at, std::string(" ") + kTokens[rng() % (sizeof(kTokens) / sizeof(kTokens[0]))] + " ");
            break;
        case 2:  // delete a range
            if (!out.empty())
                out.erase(at, rng() % 16);
            break;
        case 3:  // duplicate a range
            if (!out.empty()) {
                const size_t from = rng() % out.size();
                out.insert(at, out.substr(from, rng() % 40));
            }
            break;
        case 4:  // truncate
            out.resize(at);
            break;
        default: {  // many operands at once
            std::string operands = " ";
            for (unsigned i = rng() % 60; i > 0; --i)
                operands += "7 ";
            out.insert(at, operands);
            break;
        }
        }
    }
    return out;
}

TEST(InterpreterFuzz, MutatedContentStreamsNeverCrashTheScan)
{
    pdftest::ensureGlobalParams();
    scantest::ErrorLog quiet;  // collect, don't print
    pdftest::ScratchFolder folder;
    const std::string path = folder.file("fuzz.pdf");
    std::printf("fuzz input: %s\n", path.c_str());
    std::mt19937 rng(20261213);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::vector<std::string> corpus(std::begin(kSeeds), std::end(kSeeds));
    int runs = 0;
    for (; runs < 3000 && std::chrono::steady_clock::now() < deadline; ++runs) {
        std::string content = mutate(corpus[rng() % corpus.size()], rng);
        if (content.size() > 4096)
            content.resize(4096);
        scantest::PdfWriter writer;
        writer.add("<< /Subtype /Form /BBox [0 0 10 10] /Group << /S /Transparency >> /Length 0 >>\nstream\n\n"
                   "endstream");                   // 3: a soft-mask group
        writer.add("<< /Type /OCG /Name (L) >>");  // 4
        writer.catalogExtra = "/OCProperties << /OCGs [4 0 R] /D << /OFF [4 0 R] >> >>";
        writer.addPage(content, kResources);
        ASSERT_TRUE(writer.write(path));
        scantest::ScanRun run;
        const int status = scantest::scanFile(run, path, folder.file("out"));
        ASSERT_EQ(status, qv::kXPDFScanDone) << content;
        // Keep some inputs that still paint as parents of later ones.
        if (!run.delegate.events.empty() && corpus.size() < 64)
            corpus.push_back(content);
    }
    EXPECT_GT(runs, 100);
}

} // namespace
