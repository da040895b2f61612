// The client against a real mosh-server on 127.0.0.1, directly and through a relay of our own that
// can change its outgoing port (roaming) and drop datagrams (loss).
#include "core/mosh/mosh_bootstrap.h"
#include "core/mosh/mosh_client.h"
#include "core/run_blocking.h"
#include "mosh_peer.h"

#include <QDir>
#include <QFile>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <csignal>
#include <gtest/gtest.h>
#include <random>

namespace otterterm::mosh {
namespace {

quint16 freeUdpPort() {
    QUdpSocket probe;
    probe.bind(QHostAddress::LocalHost, 0);
    return probe.localPort();
}

// Sits between the client and mosh-server: the client talks to listenPort(); datagrams go on to
// the server from an outward socket whose port can change, and may be dropped at random.
class UdpRelay : public QObject {
public:
    explicit UdpRelay(quint16 serverPort)
        : m_serverPort(serverPort) {
        m_inward.bind(QHostAddress::LocalHost, 0);
        connect(&m_inward, &QUdpSocket::readyRead, this, [this] {
            while (m_inward.hasPendingDatagrams()) {
                const QNetworkDatagram d = m_inward.receiveDatagram();
                m_clientAddress = d.senderAddress();
                m_clientPort = static_cast<quint16>(d.senderPort());
                if (onClientDatagram) {
                    onClientDatagram(d.data());
                }
                if (!dropped() && m_outward) {
                    m_outward->writeDatagram(d.data(), QHostAddress::LocalHost, m_serverPort);
                }
            }
        });
        rebindOutward();
    }

    quint16 listenPort() const { return m_inward.localPort(); }
    quint16 outwardPort() const { return m_outward->localPort(); }

    // The client's traffic now reaches the server from a new port, as after a network change.
    void rebindOutward() {
        auto outward = std::make_unique<QUdpSocket>();
        outward->bind(QHostAddress::LocalHost, 0);
        connect(outward.get(), &QUdpSocket::readyRead, this, [this, socket = outward.get()] {
            while (socket->hasPendingDatagrams()) {
                const QNetworkDatagram d = socket->receiveDatagram();
                if (socket == m_outward.get() && !dropped() && m_clientPort != 0) {
                    m_inward.writeDatagram(d.data(), m_clientAddress, m_clientPort);
                }
            }
        });
        m_outward = std::move(outward);
    }

    double dropRate = 0;
    int droppedCount = 0;
    std::function<void(const QByteArray&)> onClientDatagram;

private:
    bool dropped() {
        const bool drop = dropRate > 0 && std::uniform_real_distribution<>(0, 1)(m_rng) < dropRate;
        droppedCount += drop;
        return drop;
    }

    quint16 m_serverPort;
    QUdpSocket m_inward;
    std::unique_ptr<QUdpSocket> m_outward;
    QHostAddress m_clientAddress;
    quint16 m_clientPort = 0;
    std::mt19937 m_rng{12345};
};

class MoshServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_home.isValid());
        QProcess server;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "en_US.UTF-8");
        env.insert("HOME", m_home.path());
        env.insert("PS1", "$ ");
        env.remove("ENV");
        server.setProcessEnvironment(env);
        server.start("mosh-server", {"new", "-i", "127.0.0.1", "-p", QString::number(freeUdpPort()), "-c",
                                     "256", "--", "/bin/sh"});
        ASSERT_TRUE(server.waitForFinished(20000)) << "mosh-server did not return";
        const QByteArray out = server.readAllStandardOutput();
        const QByteArray err = server.readAllStandardError();
        const auto pid = QRegularExpression(R"(pid = (\d+))").match(QString::fromUtf8(err));
        if (pid.hasMatch()) {
            m_serverPid = pid.captured(1).toInt();
        }
        try {
            m_bootstrap = parseMoshConnect(out.toStdString());
        } catch (const MoshException& e) {
            FAIL() << e.what() << "\nstdout: " << out.toStdString() << "\nstderr: " << err.toStdString();
        }
    }

    void TearDown() override {
        m_client.reset();
        if (m_serverPid > 0) {
            ::kill(m_serverPid, SIGTERM);
        }
    }

    void startClient(int port, int rows = 24, int columns = 80) {
        m_client = std::make_unique<MoshClient>(
            "127.0.0.1", m_bootstrap.key,
            [this](const std::optional<QString>& reason) {
                ++m_closeCalls;
                m_closeReason = reason.value_or("(none)");
            },
            [this](QByteArrayView bytes) { m_output.append(bytes.data(), bytes.size()); }, port);
        runBlocking(m_client->start(rows, columns));
    }

    bool waitForOutput(const QByteArray& text, int timeoutMs = 15000) {
        return QTest::qWaitFor([&] { return m_output.contains(text); }, timeoutMs);
    }

    void type(const QByteArray& keys) { m_client->sendKeys(keys); }

    QTemporaryDir m_home;
    MoshBootstrapResult m_bootstrap;
    qint64 m_serverPid = 0;
    std::unique_ptr<MoshClient> m_client;
    QByteArray m_output;
    int m_closeCalls = 0;
    QString m_closeReason;
};

TEST_F(MoshServerTest, RunsACommandAndShowsItsOutput) {
    startClient(m_bootstrap.port);
    type("echo OT$((6*7))X\r");
    EXPECT_TRUE(waitForOutput("OT42X")) << m_output.toStdString();
    EXPECT_EQ(m_closeCalls, 0);
}

TEST_F(MoshServerTest, ResizeReachesTheRemoteTerminal) {
    startClient(m_bootstrap.port);
    m_client->resize(101, 33);
    type("stty size | tr ' ' x\r");
    EXPECT_TRUE(waitForOutput("33x101")) << m_output.toStdString();
}

TEST_F(MoshServerTest, RemoteExitClosesTheClient) {
    startClient(m_bootstrap.port);
    type("exit\r");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_closeCalls > 0; }, 20000));
    EXPECT_EQ(m_closeReason, "server closed the connection");
    EXPECT_TRUE(m_client->isClosed());
    QTest::qWait(300);
    EXPECT_EQ(m_closeCalls, 1);
}

// Opens the client's datagrams with the session key and counts shutdown instructions.
struct ShutdownCounter {
    explicit ShutdownCounter(const Bytes& key)
        : peer(key) {}

    void operator()(const QByteArray& datagram) {
        const auto bytes =
            peer.open(ByteView(reinterpret_cast<const std::uint8_t*>(datagram.data()), datagram.size()));
        if (!bytes) {
            return;
        }
        const auto instruction = parseServerInstruction(*bytes);
        if (instruction && instruction->newNum == -1) {
            ++shutdowns;
            emptyDiffs += !instruction->diff || instruction->diff->empty();
        }
    }

    test::MoshPeer peer;
    int shutdowns = 0;
    int emptyDiffs = 0;
};

TEST_F(MoshServerTest, CloseSendsExactlyThreeShutdownInstructions) {
    UdpRelay relay(static_cast<quint16>(m_bootstrap.port));
    auto counter = std::make_shared<ShutdownCounter>(m_bootstrap.key);
    relay.onClientDatagram = [counter](const QByteArray& d) { (*counter)(d); };
    startClient(relay.listenPort());
    type("echo READY$((1+1))\r");
    ASSERT_TRUE(waitForOutput("READY2"));
    EXPECT_EQ(counter->shutdowns, 0);

    m_client->close();
    QTest::qWait(1500);
    EXPECT_EQ(counter->shutdowns, 3);
    EXPECT_EQ(counter->emptyDiffs, 3);
    EXPECT_EQ(m_closeCalls, 0) << "close() does not call the close action";
    EXPECT_TRUE(m_client->isClosed());
    m_client->sendKeys("ignored");
    m_client->close();
    QTest::qWait(300);
    EXPECT_EQ(counter->shutdowns, 3);
}

TEST_F(MoshServerTest, SessionSurvivesAChangeOfSourcePort) {
    UdpRelay relay(static_cast<quint16>(m_bootstrap.port));
    startClient(relay.listenPort());
    type("echo BEFORE$((2+3))Z\r");
    ASSERT_TRUE(waitForOutput("BEFORE5Z")) << m_output.toStdString();

    const quint16 oldPort = relay.outwardPort();
    relay.rebindOutward();
    ASSERT_NE(relay.outwardPort(), oldPort);
    type("echo AFTER$((3+4))Z\r");
    EXPECT_TRUE(waitForOutput("AFTER7Z")) << m_output.toStdString();
    EXPECT_EQ(m_closeCalls, 0);
}

TEST_F(MoshServerTest, EveryCharacterArrivesOnceAndInOrderDespiteLoss) {
    UdpRelay relay(static_cast<quint16>(m_bootstrap.port));
    startClient(relay.listenPort());
    type("echo UP$((4+4))\r");
    ASSERT_TRUE(waitForOutput("UP8"));

    relay.dropRate = 0.3;
    const QString file = QDir(m_home.path()).filePath("typed.txt");
    type(("cat > " + file + "\r").toUtf8());
    const QByteArray text = "The quick brown fox jumps over 13 lazy dogs; 0123456789 ~!@#%^&*()_+";
    for (char c : text) {
        type(QByteArray(1, c));
        QTest::qWait(15);
    }
    type("\r");
    type("\x04");
    type("echo DONE$((5+5))\r");
    ASSERT_TRUE(waitForOutput("DONE10", 60000)) << m_output.toStdString();
    QFile typed(file);
    ASSERT_TRUE(typed.open(QIODevice::ReadOnly));
    EXPECT_EQ(typed.readAll(), text + "\n");
    EXPECT_GT(relay.droppedCount, 20);
}

} // namespace
} // namespace otterterm::mosh
