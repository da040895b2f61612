#include "core/forward_request.h"
#include "core/socks5.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace otterterm {
namespace {

std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values)
        out += static_cast<char>(v);
    return out;
}

// Feeds the chunks one by one as the proxy does: every result in order, then what is left over.
struct Fed {
    std::vector<Socks5Result> results;
    std::string rest;
};

Fed feed(const std::vector<std::string>& chunks) {
    Fed run;
    Socks5Handshake handshake;
    for (const auto& chunk : chunks) {
        handshake.buffer += chunk;
        while (true) {
            const Socks5Result result = consume(handshake);
            if (std::holds_alternative<std::monostate>(result))
                break;
            run.results.push_back(result);
            if (!std::holds_alternative<Socks5Greeting>(result)) {
                run.rest = handshake.buffer;
                return run;
            }
        }
    }
    run.rest = handshake.buffer;
    return run;
}

const std::string kGreeting = bytes({5, 1, 0});
const std::string kConnectIpv4 = bytes({5, 1, 0, 1, 127, 0, 0, 1, 0x1f, 0x90});

TEST(Socks5Test, ConsumeTable) {
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<Socks5Result> results;
        std::string rest;
    };
    const std::string name = "example.com";
    const Case cases[] = {
        {"empty", {""}, {}, ""},
        {"greeting", {kGreeting}, {Socks5Greeting{}}, ""},
        {"greeting split across chunks", {bytes({5}), bytes({1, 0})}, {Socks5Greeting{}}, ""},
        {"greeting offering several methods", {bytes({5, 3, 0, 1, 2})}, {Socks5Greeting{}}, ""},
        {"greeting and connect in one chunk",
         {kGreeting + kConnectIpv4},
         {Socks5Greeting{}, Socks5Connect{"127.0.0.1", 8080}},
         ""},
        {"connect split byte by byte",
         {kGreeting, bytes({5}), bytes({1}), bytes({0}), bytes({1, 10, 1}), bytes({2, 3, 0}), bytes({80})},
         {Socks5Greeting{}, Socks5Connect{"10.1.2.3", 80}},
         ""},
        {"domain name",
         {kGreeting + bytes({5, 1, 0, 3, 11}) + name + bytes({0x01, 0xbb})},
         {Socks5Greeting{}, Socks5Connect{"example.com", 443}},
         ""},
        {"domain name waits for its port",
         {kGreeting + bytes({5, 1, 0, 3, 11}) + name + bytes({0x01})},
         {Socks5Greeting{}},
         bytes({5, 1, 0, 3, 11}) + name + bytes({0x01})},
        {"ipv6 loopback",
         {kGreeting + bytes({5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 22})},
         {Socks5Greeting{}, Socks5Connect{"0:0:0:0:0:0:0:1", 22}},
         ""},
        {"ipv6 groups without leading zeros, never shortened",
         {kGreeting +
          bytes({5, 1, 0, 4, 0x20, 0x01, 0x0d, 0xb8, 0, 0, 0, 0, 0, 0, 0, 0, 0x0a, 0xbc, 0, 0x0f, 1, 0})},
         {Socks5Greeting{}, Socks5Connect{"2001:db8:0:0:0:0:abc:f", 256}},
         ""},
        {"early data after the request is kept in order",
         {kGreeting + kConnectIpv4 + "GET / HTTP/1.0\r\n"},
         {Socks5Greeting{}, Socks5Connect{"127.0.0.1", 8080}},
         "GET / HTTP/1.0\r\n"},
        {"bind refused",
         {kGreeting + bytes({5, 2, 0, 1, 127, 0, 0, 1, 0, 80})},
         {Socks5Greeting{}, Socks5Error{}},
         ""},
        {"udp associate refused",
         {kGreeting + bytes({5, 3, 0, 1, 127, 0, 0, 1, 0, 80})},
         {Socks5Greeting{}, Socks5Error{}},
         ""},
        {"version 4 greeting refused", {bytes({4, 1, 0, 80, 127, 0, 0, 1, 0})}, {Socks5Error{}}, ""},
        {"version 4 request after the greeting refused",
         {kGreeting + bytes({4, 1, 0, 1, 127, 0, 0, 1, 0, 80})},
         {Socks5Greeting{}, Socks5Error{}},
         ""},
        {"unknown address type refused",
         {kGreeting + bytes({5, 1, 0, 2, 0, 0})},
         {Socks5Greeting{}, Socks5Error{}},
         ""},
    };
    for (const auto& c : cases) {
        const Fed run = feed(c.chunks);
        EXPECT_EQ(run.results, c.results) << c.name;
        const bool refused = !c.results.empty() && std::holds_alternative<Socks5Error>(c.results.back());
        if (!refused) {
            EXPECT_EQ(run.rest, c.rest) << c.name;
        }
    }
}

TEST(ForwardSpecTest, Describe) {
    struct Case {
        ForwardSpec spec;
        std::string text;
    };
    const Case cases[] = {
        {{ForwardKind::local, 8080, "localhost", 80}, "L 8080 \u2192 localhost:80"},
        {{ForwardKind::remote, 9000, "10.0.0.5", 22}, "R 9000 \u2192 10.0.0.5:22"},
        {{ForwardKind::dynamic, 1080, "", 0}, "D 1080 (SOCKS5)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.spec.describe(), c.text);
}

} // namespace
} // namespace otterterm
