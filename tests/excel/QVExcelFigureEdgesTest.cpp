// What stands at a figure's cell edges: accounting signs and currencies
// joined to their figures, and a scanned rule read as "|" left out beside
// figures; runs placed by their edges as the parsers make them.
#include "ExcelTestSupport.h"

#include "excel/QVExcelFigureEdges.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A run of a line: its text and edges, and the gaps (left and right x) of
// the blanks between its words, one per blank of the text.
struct PlacedRun {
    const char* text;
    float left;
    float right;
    float top = 100.0f;
    std::vector<std::pair<float, float>> breaks = {};
    // Read by recognition.
    bool recognised = false;
};

qv::QVArray* runsOf(const std::vector<PlacedRun>& placed)
{
    auto* runs = new qv::QVArray();
    for (const PlacedRun& p : placed) {
        qv::QVExcelRunText* run = exceltest::makeRun(p.text, p.left, p.right, p.top);
        const std::string text = p.text;
        size_t at = 0;
        for (const auto& [leftX, rightX] : p.breaks) {
            at = text.find(' ', at);
            qv::QVExcelRunText::WordBreak b;
            b.offset = static_cast<int32_t>(at);
            b.resume = static_cast<int32_t>(++at);
            b.leftX = leftX;
            b.rightX = rightX;
            run->wordBreaks.push_back(b);
        }
        run->isRecognisedText = p.recognised;
        runs->addObject(run);
        run->release();
    }
    return runs;
}

// The texts of the runs, a run that stays apart from the one on its left
// marked with "|" before it.
std::vector<std::string> textsOf(const qv::QVArray* runs)
{
    std::vector<std::string> texts;
    for (int32_t i = 0; i < runs->count(); ++i) {
        const qv::QVExcelRunText* run = exceltest::runAt(runs, i);
        std::string text = run->isPartedFromTheLeft ? "|" : "";
        text += run->text->bytes;
        texts.push_back(text);
    }
    return texts;
}

struct EdgeCase {
    const char* what;
    std::vector<PlacedRun> runs;
    std::vector<std::string> texts;
};

// A sign or currency alone joins the figure after it on its line, a sign
// alone only one that carries its currency after the digits, a currency
// digits alone only in a column of such currencies, a zero only where it
// ends with its column's figures; the joined run opens a cell. A minus or a
// bracket touching a currency takes it with the figure it opens, a sign the
// digit groups drawn after its figure up to the column's edge, and a dash
// ending with its column's figures signs nothing after it.
TEST(AccountingSigns, JoinTheFigureTheyOpen)
{
    const EdgeCase cases[] = {
        {"floated signed currency", {{"-$", 100, 112}, {"120.75", 160, 190}}, {"|-$ 120.75"}},
        {"true minus and currency", {{"\xE2\x88\x92$", 100, 114}, {"9,876.54", 150, 190}}, {"|\xE2\x88\x92$ 9,876.54"}},
        {"currency and a dash: zero, ending with its column's figures",
         {{"$", 100, 106, 80}, {"879.25", 150, 184, 80}, {"$", 100, 106}, {"-", 180, 184}},
         {"|$ 879.25", "|$ -"}},
        {"currency and a dash apart from figures", {{"$", 100, 106}, {"-", 180, 184}}, {"$", "-"}},
        {"sign, then the figure and its currency", {{"- ", 100, 106}, {"120,75 \xE2\x82\xAC", 150, 190}},
         {"|- 120,75 \xE2\x82\xAC"}},
        {"sign, then the currency: zero, ending with its column's figures",
         {{"45,00 \xE2\x82\xAC", 150, 190, 80}, {"-", 100, 104}, {"\xE2\x82\xAC", 180, 189}},
         {"45,00 \xE2\x82\xAC", "|- \xE2\x82\xAC"}},
        {"a dash and a currency apart from figures", {{"-", 100, 104}, {"\xE2\x82\xAC", 180, 188}},
         {"-", "\xE2\x82\xAC"}},
        {"a character beside its code", {{"$", 100, 106}, {"36", 120, 130}}, {"$", "36"}},
        {"a column of currencies before whole amounts",
         {{"$", 100, 106, 80}, {"500", 150, 168, 80}, {"$", 100, 106}, {"36", 150, 162}}, {"|$ 500", "|$ 36"}},
        {"a dash for nothing before a figure", {{"-", 100, 104}, {"1,200", 150, 180}}, {"-", "1,200"}},
        {"a currency before a word", {{"$", 100, 106}, {"Total", 150, 180}}, {"$", "Total"}},
        {"a figure on the next line", {{"$", 100, 106}, {"12.00", 150, 180, 120}}, {"$", "12.00"}},
        {"the figure's own currency", {{"45,00 \xE2\x82\xAC", 100, 140, 100, {{128, 131}}}, {"12", 180, 192}},
         {"45,00 \xE2\x82\xAC", "12"}},
        {"the next cell's currency read after a figure",
         {{"1,234.50 \xC2\xA3", 100, 160, 100, {{140, 152}}}, {"99.00", 190, 220}},
         {"1,234.50", "|\xC2\xA3 99.00"}},
        {"a floated sign read after a label", {{"Opening $", 40, 100, 100, {{80, 94}}}, {"1,000.00", 150, 190}},
         {"Opening", "|$ 1,000.00"}},
        {"a larger minus touching its currency", {{"\xE2\x88\x92", 94, 100}, {"$ ", 100, 107}, {"494.91", 107, 135}},
         {"|\xE2\x88\x92$ 494.91"}},
        {"a bracket touching a currency of another face",
         {{"(", 100, 103}, {"\xE2\x82\xAC", 103, 108}, {"17,35)", 108, 135}}, {"(\xE2\x82\xAC" "17,35)"}},
        {"a larger minus touching a figure its currency opens", {{"-", 148, 152}, {"\xC2\xA3" "13,71", 152, 180}},
         {"|-\xC2\xA3" "13,71"}},
        {"a zero's dash ending with its column's figures, then the next column's figure",
         {{"134.700,09", 193, 238, 80}, {"-", 234.5f, 238.2f}, {"75,59\xE2\x82\xAC", 253, 281}},
         {"134.700,09", "-", "75,59\xE2\x82\xAC"}},
        {"a figure whose minus trails it", {{"$", 100, 106}, {"16.73-", 150, 180}}, {"|$ 16.73-"}},
        {"a zero's dash ending with its column's figures, then the next column's currency",
         {{"12.50", 80, 104, 80}, {"- \xC2\xA3 ", 100, 118, 100, {{104, 107}}}, {"28.50", 130, 160}},
         {"12.50", "-", "|\xC2\xA3 28.50"}},
        {"a sign and digit groups drawn apart, ending with the column's figures",
         {{"1 058.46", 120, 160, 80, {{128, 133}}}, {"-\xC2\xA3 ", 100, 115}, {"8 ", 120, 128}, {"313.24", 133, 160}},
         {"1 058.46", "|-\xC2\xA3 8 313.24"}},
        {"a sign and digits a column apart", {{"-\xC2\xA3 ", 100, 115}, {"8", 120, 126}, {"313", 140, 158}},
         {"|-\xC2\xA3 8", "313"}},
        {"a currency on both sides of a figure",
         {{"-\xC2\xA3", 100, 110}, {"45.00 \xC2\xA3", 130, 170, 100, {{155, 158}}}, {"2.50", 200, 220}},
         {"|-\xC2\xA3 45.00", "|\xC2\xA3 2.50"}},
    };
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.what);
        qv::QVAutoreleaseScope pool;
        qv::QVArray* runs = runsOf(c.runs);
        qv::qv_excelJoinAccountingSigns(runs);
        EXPECT_EQ(textsOf(runs), c.texts);
        runs->release();
    }
}

TEST(AccountingSigns, JoinedRunSpansSignAndFigure)
{
    qv::QVAutoreleaseScope pool;
    qv::QVArray* runs = runsOf({{"-$", 100, 112}, {"120.75", 160, 190}});
    qv::qv_excelJoinAccountingSigns(runs);
    ASSERT_EQ(runs->count(), 1);
    const qv::QVExcelRunText* run = exceltest::runAt(runs, 0);
    EXPECT_FLOAT_EQ(run->left(), 100.0f);
    EXPECT_FLOAT_EQ(run->right(), 190.0f);
    runs->release();
}

// A recognised "|" a fifth of an em or more from a figure, running through
// a table's rows, is a rule: it is left out and the figure after it stays
// apart; touching digits, between words, printed, or in a scan's prose it is
// text.
TEST(ScannedRules, LeaveNoBarBesideAFigure)
{
    // The next row of a table (cells on both sides of every bar), or a
    // line of prose (words over the bars), under the line of each case.
    const std::vector<PlacedRun> tableRow = {{"Total", 40, 95, 130, {}, true}, {"17.5", 175, 220, 130, {}, true}};
    const std::vector<PlacedRun> proseLine = {
        {"the pipe joins the commands", 40, 220, 130, {{62, 65}, {90, 93}, {114, 117}, {138, 141}}, true}};
    const std::vector<PlacedRun> noLine;
    struct RuleCase {
        const char* what;
        std::vector<PlacedRun> runs;
        const std::vector<PlacedRun>& below;
        std::vector<std::string> texts;
    };
    const RuleCase cases[] = {
        {"between figures", {{"7", 100, 106, 100, {}, true}, {"|", 112, 114, 100, {}, true},
                             {"-100.0%", 120, 160, 100, {}, true}}, tableRow, {"7", "|-100.0%"}},
        {"after a figure, before a word", {{"250", 100, 118, 100, {}, true}, {"|", 124, 126, 100, {}, true},
                                           {"Change", 132, 170, 100, {}, true}}, tableRow, {"250", "|Change"}},
        {"touching digits", {{"100", 100, 118, 100, {}, true}, {"|", 118, 121, 100, {}, true},
                             {"101", 121, 139, 100, {}, true}}, tableRow, {"100", "|", "101"}},
        {"between words", {{"Units", 100, 130, 100, {}, true}, {"|", 136, 138, 100, {}, true},
                           {"Change", 144, 180, 100, {}, true}}, tableRow, {"Units", "|", "Change"}},
        {"a word of a run", {{"4,500.00 | (1,250.75)", 100, 200, 100, {{150, 156}, {158, 164}}, true}}, tableRow,
         {"4,500.00", "|(1,250.75)"}},
        {"a word of a run touching", {{"100 | 101", 100, 140, 100, {{118, 118.5f}, {121, 121.5f}}, true}}, tableRow,
         {"100 | 101"}},
        {"printed, not recognised", {{"307", 100, 118}, {"|", 124, 126}, {"ppmtogif", 132, 170}}, tableRow,
         {"307", "|", "ppmtogif"}},
        // A searchable scan's prose: "307 | ppmtogif" lost its bar and was
        // cut in two cells at it.
        {"in prose", {{"307", 100, 118, 100, {}, true}, {"|", 124, 126, 100, {}, true},
                      {"ppmtogif", 132, 170, 100, {}, true}}, proseLine, {"307", "|", "ppmtogif"}},
        {"a word of a run in prose", {{"in 307 | ppmtogif", 80, 170, 100, {{92, 100}, {118, 124}, {126, 132}}, true}},
         proseLine, {"in 307 | ppmtogif"}},
        // Ending a line with no line beside it reaching past it.
        {"alone at a line's end", {{"0.5", 100, 118, 100, {}, true}, {"|", 124, 126, 100, {}, true}}, noLine,
         {"0.5", "|"}},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.what);
        qv::QVAutoreleaseScope pool;
        std::vector<PlacedRun> placed = c.runs;
        placed.insert(placed.end(), c.below.begin(), c.below.end());
        qv::QVArray* runs = runsOf(placed);
        qv::qv_excelLeaveOutRulesBesideFigures(runs);
        std::vector<std::string> texts = textsOf(runs);
        texts.resize(texts.size() - c.below.size());
        EXPECT_EQ(texts, c.texts);
        runs->release();
    }
}

TEST(FigureWords, AreDigitsWithSignsMarksAndCurrencies)
{
    for (const char* figure : {"120.75", "(45,210)", "\xE2\x88\x92" "310.40", "-$ 120.75", "12.5%", "1 000.00"})
        EXPECT_TRUE(qv::qv_excelIsFigureWord(figure)) << figure;
    for (const char* other : {"|", "$", "-", "2-", "Total 12", "1.2.3a", "(", ""})
        EXPECT_FALSE(qv::qv_excelIsFigureWord(other)) << other;
}

} // namespace
