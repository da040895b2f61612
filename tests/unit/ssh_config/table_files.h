#pragma once

#include "core/sshconfig/ssh_config_files.h"

#include <fnmatch.h>
#include <map>

namespace otterterm::test {

// Configuration files from a table of names and texts; glob matches the table's names.
class TableFiles : public sshconfig::SshConfigFiles {
public:
    explicit TableFiles(std::map<std::string, std::string> files)
        : m_files(std::move(files)) {}

    std::optional<std::string> read(const std::string& path, std::string& why) override {
        const auto it = m_files.find(path);
        if (it == m_files.end()) {
            why = "No such file or directory";
            return std::nullopt;
        }
        return it->second;
    }

    std::vector<std::string> glob(const std::string& pattern) override {
        std::vector<std::string> found;
        for (const auto& entry : m_files) {
            if (::fnmatch(pattern.c_str(), entry.first.c_str(), FNM_PATHNAME) == 0)
                found.push_back(entry.first);
        }
        return found;
    }

private:
    std::map<std::string, std::string> m_files;
};

} // namespace otterterm::test
