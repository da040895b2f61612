#pragma once

#include "core/sshconfig/ssh_config_files.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace otterterm::sshconfig {

// The words of one configuration line: the keyword in lower case and its arguments with quotes
// removed; none for a blank line or a comment. A bad line (an unterminated quote) gives a
// keyword and sets bad.
struct SshConfigLine {
    std::string keyword;
    std::vector<std::string> args;
    bool bad = false;
};
std::optional<SshConfigLine> splitSshConfigLine(std::string_view line);

// One setting, with the Host line it depends on.
struct SshConfigEntry {
    std::string keyword; // lower case
    std::vector<std::string> args;
    int block = -1; // index into SshConfig::hostPatterns; -1: before any Host line, for every host
};

// An OpenSSH client configuration with its Include files read, as far as we use it: the settings
// we know in file order (others are left out), the patterns of each Host line, and notes about
// what was skipped.
struct SshConfig {
    std::vector<SshConfigEntry> entries;
    std::vector<std::vector<std::string>> hostPatterns;
    std::vector<std::string> notes;
    // Set when the top file itself could not be read.
    std::optional<std::string> error;

    // The names of Host lines that are plain names (no wildcard, no negation), in file order,
    // each once.
    std::vector<std::string> aliases() const;
    bool hasAlias(std::string_view name) const;
};

// Where the files are: home for "~", configDir for relative Include paths (~/.ssh).
struct SshConfigPlaces {
    std::string home;
    std::string configDir;
};

// Reads path and every file it includes (relative to configDir, with globs, at most
// kMaxIncludeDepth deep, never a file that is already being read).
constexpr int kMaxIncludeDepth = 16;
SshConfig readSshConfig(const std::string& path, const SshConfigPlaces& places, SshConfigFiles& files);

// Whether a Host line's patterns take name: one pattern matches ("*" and "?" wildcards, case
// ignored) and no negated one ("!pattern") does.
bool hostPatternsMatch(const std::vector<std::string>& patterns, std::string_view name);

// "~" or "~/..." with the home directory put in; other text unchanged.
std::string expandTilde(const std::string& path, const std::string& home);

} // namespace otterterm::sshconfig
