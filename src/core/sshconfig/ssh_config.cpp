/*
 * Reads an OpenSSH-style client config into an SshConfig. It keeps six keywords as entries, each
 * tagged with the Host block it falls in, and records every Host line's patterns. Lines it drops
 * are described in readable notes. Reader goes through the text line by line through
 * SshConfigFiles. It follows Include through glob, with a depth limit and a stack of open paths
 * that stops loops. hostPatternsMatch later decides which Host blocks apply to a name.
 */
#include "core/sshconfig/ssh_config.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace otterterm::sshconfig {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative char values
    // other than EOF.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// The settings we read; every other keyword is left out.
bool isUsedKeyword(const std::string& keyword) {
    static const std::set<std::string> used = {"hostname",     "user",      "port",
                                               "identityfile", "proxyjump", "proxycommand"};
    return used.contains(keyword);
}

bool wildcardMatch(std::string_view pattern, std::string_view text) {
    // Greedy matching with backtracking: starP is the last '*' seen and starT the text position it
    // was last tried from. For example, with "a*c" against "abc", '*' first matches nothing, 'c'
    // fails against 'b', then '*' takes 'b' and 'c' matches.
    size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p, ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++, starT = t;
        } else if (starP != std::string_view::npos) {
            p = starP + 1, t = ++starT;
        } else {
            return false;
        }
    }
    // Stars left at the end of the pattern match the empty rest.
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

class Reader {
public:
    Reader(const SshConfigPlaces& places, SshConfigFiles& files, SshConfig& config)
        : m_places(places)
        , m_files(files)
        , m_config(config) {}

    // Reads one file; block is the Host line in force where it is included. Returns false when
    // the file could not be read (why says why).
    bool readFile(const std::string& path, int block, int depth, std::string& why) {
        const std::optional<std::string> text = m_files.read(path, why);
        if (!text)
            return false;
        // m_reading holds the files open right now, from the top file down to this one. include
        // checks it so that a file is not read again inside itself.
        m_reading.push_back(path);
        size_t start = 0;
        int lineNumber = 0;
        // Each file starts outside Match, so a Match in an included file does not carry over to
        // the file that includes it.
        bool inMatch = false;
        // The `<=` lets a last line without a newline be read. After a final newline it reads one
        // empty piece, which splitSshConfigLine drops.
        while (start <= text->size()) {
            size_t end = text->find('\n', start);
            if (end == std::string::npos)
                end = text->size();
            ++lineNumber;
            const std::string where = path + " line " + std::to_string(lineNumber);
            if (std::optional<SshConfigLine> line =
                    splitSshConfigLine(std::string_view(*text).substr(start, end - start)))
                take(*line, where, block, inMatch, depth);
            start = end + 1;
        }
        m_reading.pop_back();
        return true;
    }

private:
    void note(const std::string& text) { m_config.notes.push_back(text); }

    void take(SshConfigLine& line, const std::string& where, int& block, bool& inMatch, int depth) {
        // take is declared void, so `return note(...)` records the note and leaves the line.
        if (line.bad)
            return note(where + ": unterminated quote, line ignored");
        if (line.keyword == "host") {
            inMatch = false;
            m_config.hostPatterns.push_back(line.args);
            // block is the index into hostPatterns, or -1 before any Host line. It is a reference
            // here but a copy in readFile, so a Host inside an included file moves the block only
            // for the rest of that file.
            block = int(m_config.hostPatterns.size()) - 1;
            if (line.args.empty())
                note(where + ": Host without a name");
            return;
        }
        if (line.keyword == "match") {
            // Only the first Match of a run is noted. Everything up to the next Host is skipped,
            // Include lines too.
            if (!inMatch)
                note(where + ": Match block skipped (Match is not supported)");
            inMatch = true;
            return;
        }
        if (inMatch)
            return;
        if (line.keyword == "include")
            return include(line.args, where, block, depth);
        if (!isUsedKeyword(line.keyword))
            return;
        if (line.args.empty())
            return note(where + ": " + line.keyword + " without a value");
        m_config.entries.push_back({line.keyword, std::move(line.args), block});
    }

    void include(const std::vector<std::string>& args, const std::string& where, int block, int depth) {
        // The top file is read at depth 0.
        if (depth + 1 > kMaxIncludeDepth)
            return note(where + ": Include nested too deeply, skipped");
        for (const std::string& arg : args) {
            std::string pattern = expandTilde(arg, m_places.home);
            // A relative path (after tilde expansion) is taken from configDir.
            if (!pattern.starts_with('/'))
                pattern = m_places.configDir + "/" + pattern;
            for (const std::string& path : m_files.glob(pattern)) {
                if (std::find(m_reading.begin(), m_reading.end(), path) != m_reading.end()) {
                    note(where + ": Include of " + path + " skipped (it includes itself)");
                    continue;
                }
                std::string why;
                if (!readFile(path, block, depth + 1, why))
                    note(where + ": cannot read " + path + ": " + why);
            }
        }
    }

    const SshConfigPlaces& m_places;
    SshConfigFiles& m_files;
    SshConfig& m_config;
    std::vector<std::string> m_reading;
};

} // namespace

std::optional<SshConfigLine> splitSshConfigLine(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i == text.size() || text[i] == '#')
        return std::nullopt;
    SshConfigLine line;
    const size_t keywordStart = i;
    // The keyword ends at a blank or '=', so "Port=22", "Port 22" and "Port = 22" all give keyword
    // "port" with args {"22"}.
    while (i < text.size() && !isBlank(text[i]) && text[i] != '=')
        ++i;
    line.keyword = lower(text.substr(keywordStart, i - keywordStart));
    while (i < text.size() && isBlank(text[i]))
        ++i;
    if (i < text.size() && text[i] == '=')
        ++i;
    while (i < text.size()) {
        while (i < text.size() && isBlank(text[i]))
            ++i;
        if (i == text.size() || text[i] == '#')
            break;
        std::string arg;
        char quote = 0;
        for (; i < text.size() && (quote || !isBlank(text[i])); ++i) {
            const char c = text[i];
            if (c == '\\' && i + 1 < text.size() &&
                (text[i + 1] == '\\' || text[i + 1] == '"' || text[i + 1] == '\'' ||
                 (!quote && text[i + 1] == ' '))) {
                arg += text[++i];
            } else if (quote && c == quote) {
                quote = 0;
            } else if (!quote && (c == '"' || c == '\'')) {
                quote = c;
            } else {
                arg += c;
            }
        }
        // An unclosed quote returns the line marked bad, with the args read so far. take ignores
        // that line.
        if (quote) {
            line.bad = true;
            return line;
        }
        line.args.push_back(std::move(arg));
    }
    return line;
}

std::vector<std::string> SshConfig::aliases() const {
    std::vector<std::string> names;
    std::set<std::string> seen;
    for (const std::vector<std::string>& patterns : hostPatterns) {
        for (const std::string& pattern : patterns) {
            // Only names without '*', '?' or '!' count. Duplicates are dropped case-insensitively,
            // and the first spelling is kept.
            const bool concrete = !pattern.empty() && pattern.find_first_of("*?!") == std::string::npos;
            if (concrete && seen.insert(lower(pattern)).second)
                names.push_back(pattern);
        }
    }
    return names;
}

bool SshConfig::hasAlias(std::string_view name) const {
    const std::string wanted = lower(name);
    // Rebuilds the whole alias list on every call.
    const std::vector<std::string> names = aliases();
    return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return lower(n) == wanted; });
}

SshConfig readSshConfig(const std::string& path, const SshConfigPlaces& places, SshConfigFiles& files) {
    SshConfig config;
    Reader reader(places, files, config);
    std::string why;
    // Only the top file failing sets error; an unreadable included file is only a note.
    if (!reader.readFile(path, -1, 0, why))
        config.error = "Cannot read " + path + ": " + why;
    return config;
}

bool hostPatternsMatch(const std::vector<std::string>& patterns, std::string_view name) {
    const std::string host = lower(name);
    bool matched = false;
    for (const std::string& pattern : patterns) {
        // A matching negated pattern rejects the name whatever its position. At least one positive
        // pattern must match. For example, {"*.lan", "!db.lan"} gives false for "db.lan" and true
        // for "web.lan".
        if (pattern.starts_with('!')) {
            if (wildcardMatch(lower(pattern.substr(1)), host))
                return false;
        } else if (wildcardMatch(lower(pattern), host)) {
            matched = true;
        }
    }
    return matched;
}

std::string expandTilde(const std::string& path, const std::string& home) {
    // Only a lone "~" and a "~/" prefix are expanded. "~user/x" stays unchanged.
    if (path == "~")
        return home;
    if (path.starts_with("~/"))
        return home + path.substr(1);
    return path;
}

} // namespace otterterm::sshconfig
