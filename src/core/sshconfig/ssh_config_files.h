#pragma once

#include <optional>
#include <string>
#include <vector>

namespace otterterm::sshconfig {

// Where the configuration reader gets its files: the disk, or a table in tests and fuzzers.
class SshConfigFiles {
public:
    virtual ~SshConfigFiles() = default;
    // The file's text, or none with the reason in why.
    virtual std::optional<std::string> read(const std::string& path, std::string& why) = 0;
    // The files a glob pattern names, in lexical order, each as one stable name for the file (so
    // that a file reached twice is recognised).
    virtual std::vector<std::string> glob(const std::string& pattern) = 0;
};

// The local file system. Reads only regular files up to kMaxFileSize bytes.
class SshConfigDiskFiles : public SshConfigFiles {
public:
    static constexpr long kMaxFileSize = 1 << 20;
    std::optional<std::string> read(const std::string& path, std::string& why) override;
    std::vector<std::string> glob(const std::string& pattern) override;
};

} // namespace otterterm::sshconfig
