// The SFTP client on a session's connection against real servers: OpenSSH's sshd with its sftp code,
// and dropbear handing the subsystem to OpenSSH's sftp-server.
#include "core/known_hosts.h"
#include "core/ssh_session.h"
#include "sshd_fixture.h"
#include "temp_app_dirs.h"
#include "test_logins.h"

#include <QCryptographicHash>
#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <pwd.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

using namespace otterterm;
using otterterm::test::SshServer;
using otterterm::test::TempDir;

namespace {

// The outcome of one asynchronous call: its value, or the error's text.
template <typename T> struct Outcome {
    std::optional<T> value;
    std::string error;
};

template <typename T> Outcome<T> await(ssh::AsyncResult<T> pending, int timeoutMs = 60000) {
    Outcome<T> outcome;
    bool done = false;
    auto task = [&]() -> QCoro::Task<> {
        try {
            outcome.value = co_await pending;
        } catch (const std::exception& e) {
            outcome.error = e.what();
        }
        done = true;
    };
    task();
    EXPECT_TRUE(test::waitUntil([&] { return done; }, timeoutMs));
    return outcome;
}

std::string randomBytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (auto& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

QByteArray sha256OfFile(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result().toHex();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> names(const std::vector<sftp::NameEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) {
        if (e.name != "." && e.name != "..")
            out.push_back(e.name);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// A connected session on one server, its SFTP client, and a remote folder the test user owns.
class SftpFixture {
public:
    explicit SftpFixture(SshServer& server) {
        m_knownHosts = KnownHosts::load(m_dataDirs.root());
        m_manager = std::make_unique<SshSessionManager>(m_knownHosts.get());
        session = m_manager->open(test::passwordLogin(server), test::trustHostKey, false);
        test::waitUntil([&] { return session->state() != SessionState::connecting; }, 15000);
        // The server runs as the test user: the remote folder is theirs.
        const passwd* pw = ::getpwnam(server.user().c_str());
        if (pw)
            ::chown(remoteDir.path().c_str(), pw->pw_uid, pw->pw_gid);
    }

    std::shared_ptr<ssh::SftpClient> open() {
        std::shared_ptr<ssh::SftpClient> client;
        std::string error;
        auto task = [&]() -> QCoro::Task<> {
            try {
                client = co_await session->sftp();
            } catch (const std::exception& e) {
                error = e.what();
            }
        };
        task();
        test::waitUntil([&] { return client || !error.empty(); }, 15000);
        EXPECT_EQ(error, "");
        return client;
    }

    std::string remote(const std::string& name) const { return remoteDir.path() + "/" + name; }

    SshSession* session = nullptr;
    TempDir remoteDir; // on this machine, reached through the server
    TempDir localDir;

private:
    test::TempAppDirs m_dataDirs;
    std::unique_ptr<KnownHosts> m_knownHosts;
    std::unique_ptr<SshSessionManager> m_manager;
};

class SftpTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new SshServer();
        server->start();
    }
    static void TearDownTestSuite() { delete server; }

    void SetUp() override {
        fixture = std::make_unique<SftpFixture>(*server);
        ASSERT_EQ(fixture->session->state(), SessionState::connected);
        client = fixture->open();
        ASSERT_TRUE(client);
    }

    static SshServer* server;
    std::unique_ptr<SftpFixture> fixture;
    std::shared_ptr<ssh::SftpClient> client;
};

SshServer* SftpTest::server = nullptr;

TEST_F(SftpTest, ResolvesTheStartingDirectoryAndKeepsOneClientPerSession) {
    const auto home = await(client->realPath("."));
    ASSERT_EQ(home.error, "");
    EXPECT_EQ(*home.value, test::TestUser::home());
    EXPECT_EQ(fixture->open(), client);
}

TEST_F(SftpTest, ListsMakesRenamesAndDeletes) {
    writeFile(fixture->remote("a.txt"), "hello");
    ASSERT_EQ(await(client->makeDirectory(fixture->remote("sub"))).error, "");
    ASSERT_EQ(await(client->rename(fixture->remote("a.txt"), fixture->remote("b.txt"))).error, "");

    const auto listing = await(client->list(fixture->remoteDir.path()));
    ASSERT_EQ(listing.error, "");
    EXPECT_EQ(names(*listing.value), (std::vector<std::string>{"b.txt", "sub"}));
    for (const auto& entry : *listing.value) {
        if (entry.name == "b.txt") {
            EXPECT_EQ(entry.attributes.size, 5u);
            ASSERT_TRUE(entry.attributes.permissions);
            EXPECT_EQ(*entry.attributes.permissions & 0170000, 0100000u);
            EXPECT_TRUE(entry.attributes.mtime);
        } else if (entry.name == "sub") {
            EXPECT_EQ(*entry.attributes.permissions & 0170000, 0040000u);
        }
    }

    EXPECT_EQ(await(client->removeFile(fixture->remote("b.txt"))).error, "");
    EXPECT_EQ(await(client->removeDirectory(fixture->remote("sub"))).error, "");
    EXPECT_EQ(names(*await(client->list(fixture->remoteDir.path())).value), std::vector<std::string>{});
}

TEST_F(SftpTest, ListsADirectoryOfManyEntriesReadInSeveralBatches) {
    for (int i = 0; i < 300; ++i)
        writeFile(fixture->remote("f" + std::to_string(i)), "");
    const auto listing = await(client->list(fixture->remoteDir.path()));
    ASSERT_EQ(listing.error, "");
    EXPECT_EQ(names(*listing.value).size(), 300u);
}

TEST_F(SftpTest, FailuresCarryTheServersText) {
    ::mkdir(fixture->remote("full").c_str(), 0777);
    writeFile(fixture->remote("full/x"), "x");
    struct Case {
        const char* what;
        ssh::AsyncResult<ssh::Unit> result;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"a directory that is not empty", client->removeDirectory(fixture->remote("full")), "Failure"},
        {"a folder where nobody may make one", client->makeDirectory("/sys/otterterm-test"),
         "Permission denied"},
        {"a file that is not there", client->removeFile(fixture->remote("missing")), "No such file"},
        {"a rename of a file that is not there",
         client->rename(fixture->remote("missing"), fixture->remote("other")), "No such file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(await(c.result).error, c.error) << c.what;
    EXPECT_EQ(await(client->list(fixture->remote("missing"))).error, "No such file");
}

TEST_F(SftpTest, UploadsAndDownloadsByteForByteWithProgress) {
    // Sizes around the request size and the in-flight window, and an empty file.
    for (const size_t size :
         {size_t{0}, size_t{1}, size_t{65536}, size_t{65537}, size_t{9 * 1024 * 1024 + 13}}) {
        const std::string local = fixture->localDir.path() + "/up.bin";
        const std::string back = fixture->localDir.path() + "/down.bin";
        writeFile(local, randomBytes(size, static_cast<unsigned>(size)));
        uint64_t lastDone = 0, lastTotal = 0;
        auto progress = [&](uint64_t done, uint64_t total) {
            EXPECT_GE(done, lastDone);
            lastDone = done;
            lastTotal = total;
        };
        const auto up = await(client->upload(local, fixture->remote("file.bin"), progress).done);
        ASSERT_EQ(up.error, "") << size;
        EXPECT_EQ(*up.value, size);
        EXPECT_EQ(sha256OfFile(fixture->remote("file.bin")), sha256OfFile(local)) << size;

        lastDone = 0;
        const auto down = await(client->download(fixture->remote("file.bin"), back, progress).done);
        ASSERT_EQ(down.error, "") << size;
        EXPECT_EQ(*down.value, size);
        EXPECT_EQ(sha256OfFile(back), sha256OfFile(local)) << size;
        test::waitUntil([&] { return lastDone == size; }, 2000);
        EXPECT_EQ(lastDone, size);
        EXPECT_EQ(lastTotal, size);
    }
}

TEST_F(SftpTest, UploadOverwritesAnExistingFile) {
    const std::string local = fixture->localDir.path() + "/f";
    writeFile(local, std::string(100000, 'x'));
    ASSERT_EQ(await(client->upload(local, fixture->remote("f"), nullptr).done).error, "");
    writeFile(local, "short");
    ASSERT_EQ(await(client->upload(local, fixture->remote("f"), nullptr).done).error, "");
    EXPECT_EQ(test::readFile(fixture->remote("f")), "short");
}

TEST_F(SftpTest, ReadsAWholeFileIntoMemoryUpToALimit) {
    const std::string bytes = randomBytes(300000, 3);
    writeFile(fixture->remote("img"), bytes);
    const auto all = await(client->readAll(fixture->remote("img"), bytes.size(), nullptr).done);
    ASSERT_EQ(all.error, "");
    EXPECT_EQ(all.value->toStdString(), bytes);
    EXPECT_EQ(await(client->readAll(fixture->remote("img"), bytes.size() - 1, nullptr).done).error,
              "file is larger than its reported size");
}

TEST_F(SftpTest, TransferFailuresNameTheCause) {
    const std::string local = fixture->localDir.path() + "/x";
    writeFile(local, "x");
    EXPECT_EQ(await(client->download(fixture->remote("missing"), local, nullptr).done).error, "No such file");
    EXPECT_EQ(test::readFile(local), "x"); // the local file is only opened once the remote one is
    EXPECT_EQ(await(client->upload(local, "/sys/otterterm-test", nullptr).done).error, "Permission denied");
    EXPECT_EQ(await(client->upload(fixture->localDir.path() + "/missing", fixture->remote("y"), nullptr).done)
                  .error,
              "Cannot read " + fixture->localDir.path() + "/missing: No such file or directory");
}

TEST_F(SftpTest, ATransferCancelledHalfWayStopsAndLeavesThePartWritten) {
    const size_t size = 64 * 1024 * 1024;
    const std::string local = fixture->localDir.path() + "/big";
    writeFile(local, randomBytes(size, 5));
    for (const bool upload : {true, false}) {
        const std::string target = upload ? fixture->remote("big") : fixture->localDir.path() + "/big-down";
        uint64_t seen = 0;
        std::optional<ssh::SftpClient::Transfer<uint64_t>> transfer;
        auto progress = [&](uint64_t done, uint64_t) {
            seen = done;
            if (done >= size / 2 && transfer)
                client->cancel(transfer->id);
        };
        transfer = upload ? client->upload(local, target, progress)
                          : client->download(fixture->remote("big"), target, progress);
        const auto outcome = await(transfer->done);
        EXPECT_EQ(outcome.error, "Transfer cancelled") << upload;
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_GE(static_cast<size_t>(st.st_size), size / 2) << upload;
        EXPECT_LT(static_cast<size_t>(st.st_size), size) << upload;
        EXPECT_LT(seen, size);
    }
    // The channel goes on serving requests.
    EXPECT_EQ(await(client->realPath(".")).error, "");
}

TEST_F(SftpTest, PendingRequestsFailAndTheSessionReopensWhenTheChannelEnds) {
    // The server's open of a named pipe waits for a writer, so the read is still pending when the
    // session goes, however fast the server is.
    const std::string pipe = fixture->remote("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(pipe.c_str(), 0666), 0); // whatever the umask: the server runs as another user
    auto reading = client->readAll(pipe, 100, nullptr);
    fixture->session->dispose();
    EXPECT_EQ(await(reading.done).error, "The connection is closed");
    EXPECT_TRUE(test::waitUntil([&] { return !client->isOpen(); }, 5000));
    // Lets the server's open return, so it sees its channel gone and ends.
    if (const int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0)
        ::close(writer);
    std::string error;
    auto task = [&]() -> QCoro::Task<> {
        try {
            co_await fixture->session->sftp();
        } catch (const std::exception& e) {
            error = e.what();
        }
    };
    task();
    test::waitUntil([&] { return !error.empty(); });
    EXPECT_EQ(error, "Session is not connected");
}

TEST(SftpDropbearTest, DropbearHandsTheSubsystemToOpenSshsSftpServer) {
    SshServer server(SshServer::Kind::Dropbear);
    server.start();
    SftpFixture fixture(server);
    ASSERT_EQ(fixture.session->state(), SessionState::connected);
    auto client = fixture.open();
    ASSERT_TRUE(client);
    const std::string local = fixture.localDir.path() + "/up.bin";
    const std::string back = fixture.localDir.path() + "/down.bin";
    writeFile(local, randomBytes(3 * 1024 * 1024 + 5, 9));
    ASSERT_EQ(await(client->upload(local, fixture.remote("f"), nullptr).done).error, "");
    ASSERT_EQ(await(client->download(fixture.remote("f"), back, nullptr).done).error, "");
    EXPECT_EQ(sha256OfFile(back), sha256OfFile(local));
    EXPECT_EQ(names(*await(client->list(fixture.remoteDir.path())).value), std::vector<std::string>{"f"});
}

} // namespace
