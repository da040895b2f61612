// MoshClient's socket and timers against a scripted server of our own on 127.0.0.1.
#include "core/error.h"
#include "core/mosh/mosh_client.h"
#include "core/run_blocking.h"
#include "mosh_peer.h"

#include <QNetworkDatagram>
#include <QTest>
#include <QUdpSocket>
#include <gtest/gtest.h>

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
    ScriptedServer() {
        m_socket.bind(QHostAddress::LocalHost, 0);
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

QCoro::Task<QByteArray> answer(QByteArray output, bool fail) {
    if (fail) {
        throw Error("exec request refused");
    }
    co_return output;
}

TEST(MoshBootstrap, RunsTheCommandAndReadsPortAndKey) {
    QString command;
    const auto result = runBlocking(bootstrapMoshServer([&](QString c) {
        command = c;
        return answer("\r\nMOSH CONNECT 60004 AAECAwQFBgcICQoLDA0ODw\r\n", false);
    }));
    EXPECT_EQ(command, "mosh-server new -c 256 -l LANG=en_US.UTF-8");
    EXPECT_EQ(result.port, 60004);
    EXPECT_EQ(result.key.size(), 16u);

    const std::pair<bool, const char*> failures[] = {
        {true, "Failed to launch mosh-server: exec request refused"},
        {false, "mosh-server did not start (is mosh installed on the server?)"},
    };
    for (const auto& [refuse, text] : failures) {
        try {
            runBlocking(bootstrapMoshServer(
                [refuse = refuse](QString) { return answer("bash: mosh-server: not found", refuse); }));
            ADD_FAILURE() << text;
        } catch (const MoshException& e) {
            EXPECT_STREQ(e.what(), text);
        }
    }
}

} // namespace
} // namespace otterterm::mosh
