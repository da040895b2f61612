#include "core/sshconfig/ssh_config_files.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

namespace otterterm::sshconfig {

std::optional<std::string> SshConfigDiskFiles::read(const std::string& path, std::string& why) {
    // O_NONBLOCK: a FIFO put in place of the file must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> text;
    if (::fstat(fd, &info) != 0) {
        why = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        why = "not a regular file";
    } else if (info.st_size > kMaxFileSize) {
        why = "larger than 1 MiB";
    } else {
        std::string content;
        char buffer[8192];
        ssize_t n = 0;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 && content.size() <= size_t(kMaxFileSize))
            content.append(buffer, size_t(n));
        if (n < 0)
            why = std::strerror(errno);
        else
            text = std::move(content);
    }
    ::close(fd);
    return text;
}

std::vector<std::string> SshConfigDiskFiles::glob(const std::string& pattern) {
    std::vector<std::string> paths;
    glob_t found{};
    if (::glob(pattern.c_str(), 0, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            char resolved[PATH_MAX];
            paths.emplace_back(::realpath(found.gl_pathv[i], resolved) ? resolved : found.gl_pathv[i]);
        }
    }
    ::globfree(&found);
    return paths;
}

} // namespace otterterm::sshconfig
