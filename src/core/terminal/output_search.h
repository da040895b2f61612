#pragma once

#include <string_view>
#include <vector>

namespace otterterm::terminal {

// One occurrence of the query: the 0-based text line it lies in, and where in that line (UTF-8
// bytes) so a view can mark it.
struct OutputMatch {
    int line = 0;
    int start = 0;
    int length = 0;
    bool operator==(const OutputMatch&) const = default;
};

// Every occurrence of query in text, line by line ("\n" separates lines), left to right; after a
// hit the search goes on behind it, so hits never overlap. Without matchCase both sides are
// compared lower-cased. An empty query finds nothing.
std::vector<OutputMatch> searchOutput(std::string_view text, std::string_view query, bool matchCase);

// Lower-cases UTF-8 text for comparing without case: ASCII, and the letters of the two-byte range
// (Latin-1, Latin Extended-A, Greek, Cyrillic, Armenian) whose lower case keeps the byte length, so
// byte offsets in the result are offsets in the original.
void foldCase(std::string_view text, std::string& out);

} // namespace otterterm::terminal
