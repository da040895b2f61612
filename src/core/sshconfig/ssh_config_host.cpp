#include "core/sshconfig/ssh_config_host.h"

#include <algorithm>
#include <charconv>

namespace otterterm::sshconfig {

namespace {

std::optional<int> parsePortText(std::string_view text) {
    int port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<SshJumpAddress> parseJumpEntry(std::string_view text) {
    if (text.starts_with("ssh://")) {
        text.remove_prefix(6);
        if (text.ends_with('/'))
            text.remove_suffix(1);
    }
    SshJumpAddress address;
    if (const size_t at = text.rfind('@'); at != std::string_view::npos) {
        if (at == 0)
            return std::nullopt;
        address.user = std::string(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    std::string_view host = text;
    std::optional<std::string_view> port;
    if (text.starts_with('[')) {
        const size_t close = text.find(']');
        if (close == std::string_view::npos)
            return std::nullopt;
        host = text.substr(1, close - 1);
        const std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (!rest.starts_with(':'))
                return std::nullopt;
            port = rest.substr(1);
        }
    } else if (const size_t colon = text.find(':'); colon != std::string_view::npos) {
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of("/ \t") != std::string_view::npos)
        return std::nullopt;
    address.host = std::string(host);
    if (port) {
        address.port = parsePortText(*port);
        if (!address.port)
            return std::nullopt;
    }
    return address;
}

const SshConfigEntry* firstEntry(const std::vector<const SshConfigEntry*>& applying,
                                 std::string_view keyword) {
    const auto it = std::find_if(applying.begin(), applying.end(),
                                 [&](const SshConfigEntry* e) { return e->keyword == keyword; });
    return it == applying.end() ? nullptr : *it;
}

} // namespace

std::optional<std::vector<SshJumpAddress>> parseProxyJump(std::string_view value) {
    std::vector<SshJumpAddress> hops;
    if (value == "none")
        return hops;
    size_t start = 0;
    while (true) {
        const size_t comma = value.find(',', start);
        const std::optional<SshJumpAddress> hop = parseJumpEntry(value.substr(start, comma - start));
        if (!hop)
            return std::nullopt;
        hops.push_back(*hop);
        if (comma == std::string_view::npos)
            return hops;
        start = comma + 1;
    }
}

std::optional<std::string> expandSshTokens(std::string_view text, const std::vector<SshToken>& tokens) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        if (text[i] == '%') {
            out += '%';
            continue;
        }
        const auto token = std::find_if(tokens.begin(), tokens.end(),
                                        [&](const SshToken& t) { return t.letter == text[i]; });
        if (token == tokens.end())
            return std::nullopt;
        out += token->value;
    }
    return out;
}

SshConfigHost resolveSshHost(const SshConfig& config, const std::string& name, const SshLocalUser& local,
                             const std::optional<std::string>& user, const std::optional<int>& port) {
    std::vector<const SshConfigEntry*> applying;
    for (const SshConfigEntry& entry : config.entries) {
        if (entry.block < 0 || hostPatternsMatch(config.hostPatterns[size_t(entry.block)], name))
            applying.push_back(&entry);
    }
    SshConfigHost host;
    host.name = name;
    auto problem = [&](const std::string& text) { host.problems.push_back(name + ": " + text); };

    host.hostName = name;
    if (const SshConfigEntry* e = firstEntry(applying, "hostname")) {
        if (std::optional<std::string> expanded = expandSshTokens(e->args[0], {{'h', name}}))
            host.hostName = *expanded;
        else
            problem("HostName " + e->args[0] + " has an unknown %-token");
    }
    host.user = local.name;
    if (user)
        host.user = *user;
    else if (const SshConfigEntry* e = firstEntry(applying, "user"))
        host.user = e->args[0];
    if (port) {
        host.port = *port;
    } else if (const SshConfigEntry* e = firstEntry(applying, "port")) {
        if (std::optional<int> parsed = parsePortText(e->args[0]))
            host.port = *parsed;
        else
            problem("Port " + e->args[0] + " is not a port number");
    }

    const std::vector<SshToken> fileTokens = {
        {'d', local.home}, {'h', host.hostName}, {'k', name}, {'n', name}, {'p', std::to_string(host.port)},
        {'r', host.user},  {'u', local.name},
    };
    for (const SshConfigEntry* e : applying) {
        if (e->keyword != "identityfile")
            continue;
        std::optional<std::string> path = expandSshTokens(expandTilde(e->args[0], local.home), fileTokens);
        if (!path) {
            problem("IdentityFile " + e->args[0] + " has an unsupported %-token");
            continue;
        }
        // A relative path is taken from the home directory, where ssh is usually started.
        if (!path->starts_with('/'))
            path = local.home + "/" + *path;
        if (std::find(host.identityFiles.begin(), host.identityFiles.end(), *path) ==
            host.identityFiles.end())
            host.identityFiles.push_back(*path);
    }

    // ProxyJump and ProxyCommand exclude each other: the first one met wins.
    const auto proxy = std::find_if(applying.begin(), applying.end(), [](const SshConfigEntry* e) {
        return e->keyword == "proxyjump" || e->keyword == "proxycommand";
    });
    if (proxy != applying.end() && (*proxy)->keyword == "proxycommand") {
        if ((*proxy)->args[0] != "none")
            problem("ProxyCommand is not supported (ProxyJump is)");
    } else if (const SshConfigEntry* e = firstEntry(applying, "proxyjump")) {
        const std::vector<SshToken> jumpTokens = {
            {'h', host.hostName}, {'n', name}, {'p', std::to_string(host.port)}, {'r', host.user}};
        const std::optional<std::string> value = expandSshTokens(e->args[0], jumpTokens);
        const auto hops = value ? parseProxyJump(*value) : std::nullopt;
        if (hops)
            host.proxyJump = *hops;
        else
            problem("ProxyJump " + e->args[0] + " is not a list of [user@]host[:port]");
    }
    return host;
}

namespace {

void addJumps(const SshConfig& config, const std::vector<SshJumpAddress>& list, const SshLocalUser& local,
              std::vector<std::string>& path, SshRoute& route) {
    if (list.empty())
        return;
    if (int(path.size()) > kMaxJumpDepth) {
        route.problems.push_back(path.front() + ": ProxyJump chain is longer than " +
                                 std::to_string(kMaxJumpDepth) + " hops");
        return;
    }
    for (size_t i = 0; i < list.size(); ++i) {
        const SshJumpAddress& address = list[i];
        SshConfigHost hop = resolveSshHost(config, address.host, local, address.user, address.port);
        route.problems.insert(route.problems.end(), hop.problems.begin(), hop.problems.end());
        // Only the first entry of a list is reached with its own ProxyJump; the others through the
        // entry before them.
        if (i == 0) {
            if (std::find(path.begin(), path.end(), address.host) != path.end()) {
                route.problems.push_back(path.front() + ": ProxyJump loops back to \"" + address.host + "\"");
                return;
            }
            path.push_back(address.host);
            addJumps(config, hop.proxyJump, local, path, route);
            path.pop_back();
        }
        hop.proxyJump.clear();
        route.jumps.push_back(std::move(hop));
    }
}

} // namespace

SshRoute resolveSshRoute(const SshConfig& config, const std::string& name, const SshLocalUser& local,
                         const std::optional<std::string>& user, const std::optional<int>& port) {
    SshRoute route;
    route.target = resolveSshHost(config, name, local, user, port);
    route.problems = route.target.problems;
    std::vector<std::string> path = {name};
    addJumps(config, route.target.proxyJump, local, path, route);
    return route;
}

} // namespace otterterm::sshconfig
