// MoshClient's socket and timers against a scripted server of our own on 127.0.0.1.
#include "core/error.h"
#include "core/mosh/mosh_client.h"
#include "core/run_blocking.h"
#include "mosh_peer.h"

#include <QNetworkDatagram>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUdpSocket>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sched.h>

namespace otterterm::mosh {
namespace {

const Bytes kKey = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

struct Seen {
    std::int64_t oldNum = 0, newNum = 0, ackNum = 0;
    std::size_t events = 0;
};

// A mosh-server of our own on a UDP socket; records every instruction the client sends.
class ScriptedServer {
public:
    explicit ScriptedServer(const QHostAddress& address = QHostAddress::LocalHost) {
        m_socket.bind(address, 0);
        QObject::connect(&m_socket, &QUdpSocket::readyRead, [this] {
            while (m_socket.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_socket.receiveDatagram();
                m_clientAddress = d.senderAddress();
                m_clientPort = static_cast<quint16>(d.senderPort());
                const QByteArray data = d.data();
                const auto bytes =
                    m_peer.open(ByteView(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
                if (!bytes) {
                    continue;
                }
                const auto instruction = parseServerInstruction(*bytes);
                Seen seen{instruction->oldNum, instruction->newNum, instruction->ackNum, 0};
                if (instruction->diff) {
                    seen.events = parseProto(*instruction->diff).size();
                }
                received.push_back(seen);
            }
        });
    }

    quint16 port() const { return m_socket.localPort(); }

    void send(std::int64_t oldNum, std::int64_t newNum, std::int64_t ackNum, const Bytes& diff = {}) {
        for (const Bytes& d : m_peer.seal(oldNum, newNum, ackNum, diff)) {
            m_socket.writeDatagram(reinterpret_cast<const char*>(d.data()), d.size(), m_clientAddress,
                                   m_clientPort);
        }
    }

    std::vector<Seen> received;

private:
    QUdpSocket m_socket;
    test::MoshPeer m_peer{kKey};
    QHostAddress m_clientAddress;
    quint16 m_clientPort = 0;
};

class MoshClientTest : public ::testing::Test {
protected:
    std::unique_ptr<MoshClient> makeClient(const QString& host, int port) {
        return std::make_unique<MoshClient>(
            host, kKey,
            [this](const std::optional<QString>& reason) {
                ++closeCalls;
                closeReason = reason.value_or("(none)");
            },
            [this](QByteArrayView bytes) { output.append(bytes.data(), bytes.size()); }, port);
    }

    ScriptedServer server;
    QByteArray output;
    int closeCalls = 0;
    QString closeReason;
};

TEST_F(MoshClientTest, StartsByNameAndSendsTheFirstResize) {
    auto client = makeClient("localhost", server.port());
    runBlocking(client->start(24, 80));
    EXPECT_NE(client->localPort(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 5000));
    EXPECT_EQ(server.received[0].oldNum, 0);
    EXPECT_EQ(server.received[0].newNum, 1);
    EXPECT_EQ(server.received[0].events, 1u);

    server.send(0, 1, 1, test::hostDiff({"hello"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return output == "hello"; }, 5000));
    EXPECT_EQ(client->state().remoteState(), 1);
    EXPECT_EQ(client->state().acknowledgedState(), 1);
}

TEST_F(MoshClientTest, UnknownHostFailsTheStart) {
    auto client = makeClient("no-such-host.invalid", server.port());
    EXPECT_THROW(runBlocking(client->start(24, 80)), Error);
}

TEST_F(MoshClientTest, RetransmitsUnacknowledgedEventsAndSendsHeartbeats) {
    auto client = makeClient("127.0.0.1", server.port());
    runBlocking(client->start(24, 80));
    // Nothing acknowledged: the resize goes out again about every second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() >= 3; }, 5000));
    for (const Seen& seen : server.received) {
        EXPECT_EQ(seen.newNum, 1);
        EXPECT_EQ(seen.events, 1u);
    }
    server.send(0, 1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client->state().acknowledgedState() == 1; }, 5000));
    QTest::qWait(100);
    const std::size_t afterAck = server.received.size();
    EXPECT_EQ(server.received.back().ackNum, 1);
    EXPECT_EQ(server.received.back().events, 0u);
    // Only the heartbeat remains, with an empty diff.
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() > afterAck; }, 5000));
    EXPECT_EQ(server.received.size(), afterAck + 1);
    EXPECT_EQ(server.received.back().events, 0u);
}

TEST_F(MoshClientTest, ServerShutdownClosesOnceAndSilencesTheClient) {
    auto client = makeClient("127.0.0.1", server.port());
    runBlocking(client->start(24, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 5000));
    server.send(0, -1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeCalls == 1; }, 5000));
    EXPECT_EQ(closeReason, "server closed the connection");
    const std::size_t before = server.received.size();
    client->sendKeys("x");
    client->resize(100, 40);
    client->close();
    QTest::qWait(1200);
    EXPECT_EQ(server.received.size(), before);
    EXPECT_EQ(closeCalls, 1);
}

TEST_F(MoshClientTest, CloseActionMayDestroyTheClient) {
    MoshClient* client = nullptr;
    client = new MoshClient(
        "127.0.0.1", kKey,
        [&](const std::optional<QString>&) {
            ++closeCalls;
            delete client;
            client = nullptr;
        },
        nullptr, server.port());
    runBlocking(client->start(24, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 5000));
    server.send(0, -1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return closeCalls == 1; }, 5000));
    EXPECT_EQ(client, nullptr);
    QTest::qWait(50);
}

// Hundreds of instructions of 256 KiB each (they compress to a few hundred bytes) arrive while
// nobody consumes the output: the client stops reading a little past the high mark, and takes up
// the rest once the output is consumed.
TEST_F(MoshClientTest, StopsReadingWhileItsOutputIsNotConsumed) {
    auto client = makeClient("127.0.0.1", server.port());
    runBlocking(client->start(24, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 5000));
    const std::string chunk(256 * 1024, 'x');
    constexpr int kInstructions = 40; // 10 MiB in all
    for (int i = 1; i <= kInstructions; ++i) {
        server.send(0, i, 1, test::hostDiff({chunk}));
    }
    QTest::qWait(500);
    EXPECT_GE(output.size(), MoshClient::kOutputHighWater);
    EXPECT_LE(output.size(), MoshClient::kOutputHighWater + qsizetype(chunk.size()));
    EXPECT_FALSE(client->isClosed());

    const qsizetype total = qsizetype(chunk.size()) * kInstructions;
    qsizetype consumed = 0;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            client->consumed(output.size() - consumed);
            consumed = output.size();
            return output.size() == total;
        },
        10000))
        << output.size();
    EXPECT_EQ(client->state().remoteState(), kInstructions);
}

bool runIp(const QStringList& arguments) {
    QProcess ip;
    ip.start("ip", arguments);
    return ip.waitForFinished(5000) && ip.exitStatus() == QProcess::NormalExit && ip.exitCode() == 0;
}

// Moves this thread into a network namespace of its own, where a routing rule can make every send
// to 127.0.0.2 fail (as while the network changes) and be removed again.
bool enterPrivateNetwork(std::string& why) {
    if (::unshare(CLONE_NEWNET) != 0) {
        why = std::string("no network namespace: ") + std::strerror(errno);
        return false;
    }
    // The local routes move behind the blocking rule's place in the rule list.
    if (!runIp({"link", "set", "lo", "up"}) || !runIp({"rule", "add", "pref", "100", "lookup", "local"}) ||
        !runIp({"rule", "del", "pref", "0", "lookup", "local"})) {
        why = "the ip tool (iproute2) could not set up the namespace";
        return false;
    }
    return true;
}

bool blockSends(const QString& kind, bool on) {
    return runIp({"rule", on ? "add" : "del", "pref", "50", "to", "127.0.0.2", kind});
}

TEST(MoshClientNetwork, FailedSendsAreLostDatagramsAndTheSessionGoesOn) {
    std::string why;
    if (!enterPrivateNetwork(why)) {
        GTEST_SKIP() << why;
    }
    ScriptedServer server(QHostAddress("127.0.0.2"));
    int closeCalls = 0;
    MoshClient client(
        "127.0.0.2", kKey, [&](const std::optional<QString>&) { ++closeCalls; }, nullptr, server.port());
    runBlocking(client.start(24, 80));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.received.empty(); }, 5000));
    server.send(0, 1, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return client.state().acknowledgedState() == 1; }, 5000));

    // "unreachable" fails sends with ENETUNREACH, "prohibit" with EACCES.
    const QString kinds[] = {"unreachable", "prohibit"};
    for (const QString& kind : kinds) {
        SCOPED_TRACE(kind.toStdString());
        ASSERT_TRUE(blockSends(kind, true));
        QTest::qWait(100); // what was sent before arrives first
        const std::size_t before = server.received.size();
        client.sendKeys("k");
        QTest::qWait(1500); // the retransmit fails as well
        EXPECT_EQ(server.received.size(), before);
        ASSERT_TRUE(blockSends(kind, false));
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.received.size() > before; }, 5000));
        EXPECT_FALSE(client.isClosed());
        EXPECT_EQ(closeCalls, 0);
    }
    // Both keystrokes reach the server with the next sends.
    EXPECT_EQ(server.received.back().newNum, 3);
    EXPECT_EQ(server.received.back().events, 2u);
}

// Plays the command: output pieces and the end, as the test script says, after the exec is up.
struct ScriptedCommand {
    QStringList commands{};
    std::vector<QByteArray> pieces{};
    bool ends = true;
    bool refuse = false;
    int stops = 0;
    std::vector<QByteArray> errorPieces{};
    std::optional<int> exitStatus{};
};

MoshExec execFor(ScriptedCommand& script) {
    return [&script](QString command, MoshCommandEvents events) -> QCoro::Task<std::function<void()>> {
        script.commands.push_back(command);
        if (script.refuse) {
            throw Error("exec request refused");
        }
        QTimer::singleShot(0, [&script, events] {
            for (const QByteArray& piece : script.pieces) {
                events.output(piece);
            }
            for (const QByteArray& piece : script.errorPieces) {
                events.errorOutput(piece);
            }
            if (script.ends) {
                events.end(script.exitStatus);
            }
        });
        co_return [&script] { ++script.stops; };
    };
}

TEST(MoshBootstrap, RunsTheCommandAndReadsPortAndKey) {
    ScriptedCommand script;
    script.pieces = {"\r\nMOSH CONNECT 600", "04 AAECAwQFBgcICQoLDA0ODw\r\n"};
    const auto result = runBlocking(bootstrapMoshServer(execFor(script)));
    EXPECT_EQ(script.commands, QStringList{"mosh-server new -c 256 -l LANG=en_US.UTF-8"});
    EXPECT_EQ(result.port, 60004);
    EXPECT_EQ(result.key.size(), 16u);
    EXPECT_EQ(script.stops, 1);
}

TEST(MoshBootstrap, FailuresSayWhatWentWrong) {
    const QByteArray connect = "MOSH CONNECT 60004 AAECAwQFBgcICQoLDA0ODw\r\n";
    struct Case {
        const char* name;
        ScriptedCommand script;
        const char* text;
    };
    Case cases[] = {
        {"refused", {{}, {}, true, true}, "Failed to launch mosh-server: exec request refused"},
        {"no connect line",
         {{}, {"MOSH CONNECT 1 short"}},
         "mosh-server did not start (is mosh installed on the server?)"},
        {"not installed",
         {.errorPieces = {"bash: line 1: mosh-server: command not found\n"}, .exitStatus = 127},
         "mosh-server did not start (is mosh installed on the server?): mosh-server is not installed on the "
         "host; "
         "install mosh there or turn Mosh off for this host"},
        // The complaint arrives in pieces and after other lines.
        {"no UTF-8 locale",
         {.errorPieces =
              {"The locale requested by LANG=en_US.UTF-8 isn't available here.\n\nmosh-server needs a UTF",
               "-8 native locale to run.\n"},
          .exitStatus = 1},
         "mosh-server did not start (is mosh installed on the server?): the host has no UTF-8 locale; "
         "generate "
         "en_US.UTF-8 there (for example with locale-gen)"},
        {"other failure",
         {.errorPieces = {"Segmentation fault\n"}, .exitStatus = 139},
         "mosh-server did not start (is mosh installed on the server?)"},
        // A server that never stops talking is cut off, even after a valid line.
        {"endless output",
         {.pieces = {connect, QByteArray(kMaxBootstrapOutput, 'y')}, .ends = false},
         "Failed to launch mosh-server: more than 64 KiB of output"},
        {"never ends", {.pieces = {connect}, .ends = false}, "Failed to launch mosh-server: timed out"},
    };
    for (Case& c : cases) {
        try {
            runBlocking(bootstrapMoshServer(execFor(c.script), std::chrono::milliseconds(200)));
            ADD_FAILURE() << c.name;
        } catch (const MoshException& e) {
            EXPECT_STREQ(e.what(), c.text) << c.name;
        }
        EXPECT_EQ(c.script.stops, c.script.refuse ? 0 : 1) << c.name;
    }
}

} // namespace
} // namespace otterterm::mosh
