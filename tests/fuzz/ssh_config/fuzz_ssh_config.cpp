// ~/.ssh/config and the files it includes are outside input: reading them and resolving every
// alias's route must never crash or loop. The input is up to four files separated by NUL bytes:
// the config, then ~/.ssh/a, ~/.ssh/b and ~/.ssh/c.d/x for it to include.
#include "core/sshconfig/ssh_config.h"
#include "core/sshconfig/ssh_config_host.h"
#include "table_files.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace otterterm::sshconfig;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const char* names[] = {"/h/.ssh/config", "/h/.ssh/a", "/h/.ssh/b", "/h/.ssh/c.d/x"};
    std::map<std::string, std::string> files;
    size_t start = 0;
    for (const char* name : names) {
        const size_t end = std::min(input.find('\0', start), input.size());
        files[name] = std::string(input.substr(start, end - start));
        if (end == input.size())
            break;
        start = end + 1;
    }
    otterterm::test::TableFiles table(files);
    const SshConfig config = readSshConfig(names[0], {"/h", "/h/.ssh"}, table);
    const SshLocalUser local{"u", "/h"};
    for (const std::string& alias : config.aliases())
        resolveSshRoute(config, alias, local);
    resolveSshRoute(config, "not-an-alias", local);
    parseProxyJump(input);
    return 0;
}
