/*
 * Checks two things. searchOutput finds non-overlapping hits of a query, with or without case
 * folding, in text split at line feeds, and reports each as a line, start byte and length.
 * SearchHits searches a Terminal's history and screen and maps hits back to rows and columns. A
 * table pins the edge cases, and a random test compares searchOutput with plainSearch, a direct
 * restatement of the rule using std::string::find. The fixture tests build a SearchHits, then
 * write more output or switch screens, to show hits following their text, wrapped rows joining,
 * and buffers staying apart.
 */
#include "core/terminal/output_search.h"
#include "core/terminal/search_hits.h"
#include "core/terminal/terminal.h"

#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace ot = otterterm::terminal;

namespace {

struct SearchCase {
    const char* name;
    std::string text;
    std::string query;
    bool matchCase;
    std::vector<ot::OutputMatch> matches; // line, start byte, length
};

// Lets gtest print a failing parameter by its name alone rather than as raw bytes.
void PrintTo(const SearchCase& c, std::ostream* os) {
    *os << c.name;
}

class SearchOutputTable : public ::testing::TestWithParam<SearchCase> {};

TEST_P(SearchOutputTable, FindsEveryHit) {
    const auto& c = GetParam();
    EXPECT_EQ(ot::searchOutput(c.text, c.query, c.matchCase), c.matches);
}

// An empty query finds nothing, and a query holding a line feed never matches. After a hit the
// search resumes at its end, so "aa" gives two hits in "aaaa" and one in "aaa". Offsets are bytes,
// so the second "日本" starts at byte 12. The Cyrillic and Greek case is one 25-byte hit: six
// two-byte letters, a space, and six two-byte letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchOutputTable,
    ::testing::Values(
        SearchCase{"empty_query", "abc\nabc", "", false, {}}, SearchCase{"empty_text", "", "a", false, {}},
        SearchCase{"hits_do_not_overlap", "abab", "ab", true, {{0, 0, 2}, {0, 2, 2}}},
        SearchCase{"aa_in_aaaa_is_two", "aaaa", "aa", true, {{0, 0, 2}, {0, 2, 2}}},
        SearchCase{"odd_run_leaves_the_rest", "aaa", "aa", true, {{0, 0, 2}}},
        SearchCase{"three_on_one_line", "x x x", "x", true, {{0, 0, 1}, {0, 2, 1}, {0, 4, 1}}},
        SearchCase{
            "line_numbers_and_offsets", "no\n\nan error\nerror", "error", true, {{2, 3, 5}, {3, 0, 5}}},
        SearchCase{"ignoring_case",
                   "Error\nerror\nERROR\neRRor",
                   "Error",
                   false,
                   {{0, 0, 5}, {1, 0, 5}, {2, 0, 5}, {3, 0, 5}}},
        SearchCase{"matching_case", "Error\nerror\nERROR", "Error", true, {{0, 0, 5}}},
        SearchCase{"never_across_lines", "ab\ncd", "b\nc", false, {}},
        SearchCase{"hit_at_the_very_end", "xx\nend", "end", true, {{1, 0, 3}}},
        SearchCase{"latin_letters_fold", "GRÜN grün", "grün", false, {{0, 0, 5}, {0, 6, 5}}},
        SearchCase{"cyrillic_and_greek_fold", "ОШИБКА ΣΦΑΛΜΑ", "ошибка σφαλμα", false, {{0, 0, 25}}},
        SearchCase{"wide_text_offsets_in_bytes", "日本語の日本", "日本", true, {{0, 0, 6}, {0, 12, 6}}},
        // Longer than the sixteen bytes looked at together: hits across the block edges.
        SearchCase{"runs_across_blocks",
                   std::string(35, 'a'),
                   "aa",
                   true,
                   {{0, 0, 2},
                    {0, 2, 2},
                    {0, 4, 2},
                    {0, 6, 2},
                    {0, 8, 2},
                    {0, 10, 2},
                    {0, 12, 2},
                    {0, 14, 2},
                    {0, 16, 2},
                    {0, 18, 2},
                    {0, 20, 2},
                    {0, 22, 2},
                    {0, 24, 2},
                    {0, 26, 2},
                    {0, 28, 2},
                    {0, 30, 2},
                    {0, 32, 2}}},
        SearchCase{"lines_across_blocks",
                   std::string(14, '-') + "Error" + std::string(20, '-') + "\n" + std::string(30, '.') +
                       "error",
                   "error",
                   false,
                   {{0, 14, 5}, {1, 30, 5}}}),
    [](const auto& info) { return std::string(info.param.name); });

// The rule written the plain way: split at line feeds, lower-case ASCII, find from where the last
// hit ended.
std::vector<ot::OutputMatch> plainSearch(const std::string& text, std::string query, bool matchCase) {
    std::vector<ot::OutputMatch> out;
    if (query.empty())
        return out;
    auto lower = [](std::string s) {
        for (char& c : s)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    if (!matchCase)
        query = lower(query);
    std::size_t from = 0;
    for (int line = 0;; ++line) {
        // find returns npos when no line feed is left, and min turns that into the text's end, so
        // the last line runs to the end.
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string lineText =
            matchCase ? text.substr(from, end - from) : lower(text.substr(from, end - from));
        // Restarting at at + query.size() skips past each hit, so hits never overlap.
        for (auto at = lineText.find(query); at != std::string::npos;
             at = lineText.find(query, at + query.size()))
            out.push_back({line, int(at), int(query.size())});
        // Text ending in a line feed still gets an empty last line; it is searched but can never
        // match, since the query is not empty.
        if (end == text.size())
            return out;
        from = end + 1;
    }
}

TEST(SearchOutput, AgreesWithThePlainRuleOnRandomText) {
    std::mt19937 rng(15);
    const std::string alphabet = "aAbB \n";
    for (int round = 0; round < 3000; ++round) {
        // Text is up to 119 characters of letters, spaces and line feeds. The query takes one to
        // three characters from the four letters only, so case folding is exercised on both sides.
        std::string text(rng() % 120, ' ');
        for (char& c : text)
            c = alphabet[rng() % alphabet.size()];
        std::string query(1 + rng() % 3, ' ');
        for (char& c : query)
            c = alphabet[rng() % 4];
        const bool matchCase = rng() % 2;
        ASSERT_EQ(ot::searchOutput(text, query, matchCase), plainSearch(text, query, matchCase))
            << "text \"" << text << "\" query \"" << query << "\" match case " << matchCase;
    }
}

TEST(FoldCase, KeepsByteOffsetsAndLeavesOtherTextAlone) {
    std::string out;
    const std::string text = "AbC ÀÉÎ Ÿ Ǆ 日本 \xff\xc3";
    ot::foldCase(text, out);
    // Folding keeps each character's byte length, so offsets found in the folded copy hold for the
    // original text.
    EXPECT_EQ(out.size(), text.size());
    // Ǆ (U+01C4) lies outside the listed ranges; a stray byte and a cut sequence pass unchanged.
    EXPECT_EQ(out, "abc àéî ÿ Ǆ 日本 \xff\xc3");
}

// A terminal with text written into it, searched through SearchHits.
struct HitsFixture : ::testing::Test {
    // Ten columns, four screen rows and room for 100 history rows.
    ot::Terminal term{10, 4, 100};
    std::vector<ot::HitSpan> all(const ot::SearchHits& hits, std::size_t current = 0) const {
        // Covers every row, from the oldest history row (negative numbers) to the last screen row.
        // current is the index of the hit to mark.
        return hits.spansIn(term, -term.historySize(), term.rows() - 1, current);
    }
};

TEST_F(HitsFixture, AWrappedLineIsOneTextLineAndItsHitsSpanRows) {
    // "0123456789abcdef" wraps after ten columns; the hit "89ab" crosses the wrap.
    term.write("x\r\n0123456789abcdef\r\nlast");
    const ot::SearchHits hits(term, "89ab", true);
    ASSERT_EQ(hits.matches(), (std::vector<ot::OutputMatch>{{1, 8, 4}}));
    EXPECT_EQ(hits.textLines(), 3); // x, the wrapped line, last
    EXPECT_EQ(hits.linesOf(term, 0), (std::pair{1, 2}));
    EXPECT_EQ(all(hits), (std::vector<ot::HitSpan>{{1, 8, 10, true}, {2, 0, 2, true}}));
}

TEST_F(HitsFixture, HitsFollowTheirTextAsOutputScrollsIt) {
    term.write("find me\r\nb\r\nc");
    const ot::SearchHits hits(term, "me", true);
    term.write("\r\nd\r\ne\r\nf\r\ng"); // three more lines push "find me" into the history
    ASSERT_EQ(term.historySize(), 3);
    EXPECT_EQ(term.lineText(-3), "find me");
    // The hit found before the scroll now reports history row -3, columns 5 to 7.
    EXPECT_EQ(hits.linesOf(term, 0), (std::pair{-3, -3}));
    EXPECT_EQ(all(hits), (std::vector<ot::HitSpan>{{-3, 5, 7, true}}));
}

TEST_F(HitsFixture, OnlyTheCurrentHitIsMarkedAndWideCharactersCoverTwoCells) {
    term.write("a日本a日本");
    const ot::SearchHits hits(term, "日本", true);
    ASSERT_EQ(hits.matches().size(), 2u);
    // a=col 0, 日=1-2, 本=3-4, a=5, 日=6-7, 本=8-9.
    EXPECT_EQ(all(hits, 1), (std::vector<ot::HitSpan>{{0, 1, 5, false}, {0, 6, 10, true}}));
    // Only the rows asked for.
    EXPECT_EQ(hits.spansIn(term, 1, 3, 0), std::vector<ot::HitSpan>{});
}

TEST_F(HitsFixture, TheAlternateScreenIsSearchedAloneAndHitsStayWithTheirBuffer) {
    term.write("main error\r\n");
    term.write("\x1b[?1049h"
               "alt error");
    const ot::SearchHits altHits(term, "error", true);
    // The cursor keeps its row when the screens switch.
    EXPECT_EQ(altHits.matches(), (std::vector<ot::OutputMatch>{{1, 4, 5}}));
    term.write("\x1b[?1049l");
    // With the main screen back, hits made on the alternate screen have no rows and give no spans.
    EXPECT_EQ(altHits.linesOf(term, 0), std::nullopt);
    EXPECT_TRUE(all(altHits).empty());
}

} // namespace
