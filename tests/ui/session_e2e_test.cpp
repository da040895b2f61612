/*
 * End-to-end tests that drive the home window against real sshd servers provided by the SshdUiTest
 * fixture. Hosts are saved through the repositories or the editor; the tests answer the password
 * and host-key dialogs, type into the terminal view and check the session's buffered output. Some
 * tests start a second server to show that host-key questions from different tabs are queued and
 * shown one at a time, and that closing a tab drops its waiting question. Others end the remote
 * shell and reconnect in the same tab, checking that the old output, a separator and the new
 * output appear in that order. One plain test checks that a SessionTerminal view lets go of a
 * terminal its session releases.
 */
#include "connected_session_fixture.h"
#include "core/run_blocking.h"
#include "features/terminal/session_terminal.h"

#include <QTest>

namespace otterterm::test {
namespace {

// A saved host opened from the home window against a real sshd: password prompt, host-key prompt,
// then the remote shell in the session's terminal.
class SessionEndToEndTest : public SshdUiTest {
protected:
    // The saved host has no identity, so opening it asks for the password.
    qint64 saveHost() {
        ServersCompanion row;
        row.label = "test sshd";
        row.host = QString::fromStdString(server.host());
        row.port = server.port();
        row.username = QString::fromStdString(server.user());
        return runBlocking(providers->serversRepoProvider().add(row));
    }

    // A host on this server that logs in with the test user's password from an identity, so
    // opening it asks nothing but the host key.
    qint64 saveHostWithIdentity(const SshServer& on, const QString& label) {
        // The identity is made on the first call, with the password of that call's server, and
        // every later host in the test reuses it whatever server it points at.
        if (!m_identity) {
            IdentitiesCompanion identity;
            identity.label = "test password";
            identity.kind = "password";
            m_identity = runBlocking(
                providers->identitiesRepoProvider().add(identity, QString::fromStdString(on.password())));
        }
        ServersCompanion row;
        row.label = label;
        row.host = QString::fromStdString(on.host());
        row.port = on.port();
        row.username = QString::fromStdString(on.user());
        row.identityId = m_identity;
        return runBlocking(providers->serversRepoProvider().add(row));
    }
    static QString addressOf(const SshServer& on) {
        // Built in host:port form, the same form the host-key dialog's address label shows.
        return QString::fromStdString(on.host()) + ":" + QString::number(on.port());
    }
    QString shownAddress() {
        // Empty when no host-key dialog is shown.
        return item("hostKeyAddress") ? item("hostKeyAddress")->property("text").toString() : QString();
    }
    // value() returns null for an index with no session yet, so these helpers can be polled before
    // a tab opens.
    SshSession* sessionAt(int index) { return providers->sessionManagerProvider().sessions().value(index); }
    bool connectedAt(int index) {
        return sessionAt(index) && sessionAt(index)->state() == SessionState::connected;
    }
    // Typed into the focused terminal view and run, as a user would.
    void run(const QString& command) {
        typeText(command);
        // typeText sends only characters, so Return is sent as its own key press.
        QTest::keyClick(window(), Qt::Key_Return);
    }
    // Ends the remote shell of the first tab and waits for the tab's Reconnect offer.
    void endRemoteShell() {
        SshSession* session = sessionAt(0);
        run("exit");
        // The longer time-out allows for the remote shell to close; on failure the buffer shows
        // what the shell printed.
        ASSERT_TRUE(waitFor([&] { return session->state() == SessionState::disconnected; }, 20000))
            << session->bufferText().toStdString();
        ASSERT_TRUE(waitFor([&] { return item("reconnectButton") != nullptr; }));
    }
    // The first tab's whole output holds these texts in this order.
    void expectInOrder(const QStringList& texts) {
        const QString output = sessionAt(0)->bufferText();
        qsizetype from = 0;
        for (const QString& text : texts) {
            // Each text is searched from the end of the previous match, so a text listed twice
            // must occur twice; for example a 2-character match found at offset 10 moves the
            // search start to 12.
            const qsizetype at = output.indexOf(text, from);
            ASSERT_GE(at, 0) << text.toStdString() << " not after offset " << from << " in:\n"
                             << output.toStdString();
            from = at + text.size();
        }
    }

private:
    std::optional<qint64> m_identity;
};

TEST_F(SessionEndToEndTest, OpensASavedHostAndShowsTheRemoteShell) {
    // connectToServer takes the id of the saved row.
    ui->connectToServer(saveHost());

    ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
    item("passwordField")->forceActiveFocus();
    typeText(QString::fromStdString(server.password()));
    click(item("passwordConnect"));

    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
    EXPECT_EQ(item("hostKeyTitle")->property("text").toString(), "Unknown host");
    click(item("hostKeyAccept"));

    SshSessionManager& sessions = providers->sessionManagerProvider();
    // One session exists once the host key is accepted, before it has finished connecting.
    ASSERT_EQ(sessions.sessions().size(), 1);
    SshSession* session = sessions.sessions().first();
    ASSERT_TRUE(waitFor([&] { return session->state() == SessionState::connected; }, 20000))
        << session->bufferText().toStdString();
    // Accepting the dialog stored the server's ed25519 key as known.
    EXPECT_EQ(knownHosts->check(QString::fromStdString(server.host()), server.port(),
                                QString::fromStdString(server.ed25519Fingerprint())),
              HostKeyStatus::known);

    // Typed into the terminal view, as a user would.
    ASSERT_TRUE(waitFor([&] { return item("terminal") != nullptr; }));
    item("terminal")->forceActiveFocus();
    // The arithmetic expansion means "otter-42" appears only in the shell's output, not in the
    // echoed command line.
    typeText("echo otter-$((6*7))");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return session->bufferText().contains("otter-42"); }, 20000))
        << session->bufferText().toStdString();
    EXPECT_EQ(item("tabTitle")->property("text").toString(), session->title());
    // The files action is enabled for the connected session.
    EXPECT_TRUE(item("files")->isEnabled());

    // The first row in a fresh database has id 1; opening the host recorded when it was last used.
    const Server host = runBlocking(providers->serversRepoProvider().getById(1));
    EXPECT_TRUE(host.lastUsedAt.has_value());
}

TEST_F(SessionEndToEndTest, AHostAddedInTheEditorOpensWithAClick) {
    click(item("sidebarAdd"));
    ASSERT_TRUE(waitFor([&] { return item("editorSave") != nullptr; }));
    typeInto("editorLabelInput", "lab");
    typeInto("editorHostInput", QString::fromStdString(server.host()));
    typeInto("editorPortInput", QString::number(server.port()));
    typeInto("editorUsernameInput", QString::fromStdString(server.user()));
    click(item("editorSave"));
    ASSERT_TRUE(waitFor([&] { return item("host_lab") != nullptr; }));

    click(item("host_lab"));
    ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
    item("passwordField")->forceActiveFocus();
    typeText(QString::fromStdString(server.password()));
    // Return in the password field submits it, like the Connect button.
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
    click(item("hostKeyAccept"));

    SshSession* session = nullptr;
    ASSERT_TRUE(waitFor(
        [&] {
            // The list is read again on each poll, because the session appears only after the
            // dialogs have been answered.
            const auto& open = providers->sessionManagerProvider().sessions();
            session = open.isEmpty() ? nullptr : open.first();
            return session && session->state() == SessionState::connected;
        },
        20000));
    session->sendText("echo from-editor-$((40+2))", true);
    ASSERT_TRUE(waitFor([&] { return session->bufferText().contains("from-editor-42"); }, 20000))
        << session->bufferText().toStdString();
}

// Two tabs whose hosts have unknown keys ask one after the other; neither waits for ever.
TEST_F(SessionEndToEndTest, TwoTabsAskingAboutHostKeysAreAnsweredInTurn) {
    // The second server lives until the end of the test.
    SshServer other;
    other.start();
    ui->connectToServer(saveHostWithIdentity(server, "first"));
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }, 20000));
    EXPECT_EQ(shownAddress(), addressOf(server));
    ui->connectToServer(saveHostWithIdentity(other, "second"));
    // The second tab's question waits in the queue while the first one is still shown.
    ASSERT_TRUE(waitFor([&] { return ui->prompts().queue().waitingCount() == 1; }, 20000));
    EXPECT_EQ(shownAddress(), addressOf(server));

    click(item("hostKeyAccept"));
    // Answering the first question brings up the queued one, for the other server's address.
    ASSERT_TRUE(waitFor([&] { return shownAddress() == addressOf(other); }));
    click(item("hostKeyAccept"));
    for (int i : {0, 1}) {
        ASSERT_TRUE(
            waitFor([&] { return sessionAt(i) && sessionAt(i)->state() == SessionState::connected; }, 20000))
            << "tab " << i << ": " << sessionAt(i)->bufferText().toStdString();
    }
}

// Closing a tab takes its waiting host-key question with it: it is never shown.
TEST_F(SessionEndToEndTest, AClosedTabsHostKeyQuestionIsNeverShown) {
    SshServer other;
    other.start();
    QStringList shown;
    HostKeyTrustPrompt& prompt = ui->prompts().hostKeyPrompt();
    // Records each address the host-key prompt shows while it is open, each address once.
    QObject::connect(&prompt, &BoundPrompt::changed, [&] {
        if (prompt.isOpen() && !shown.contains(prompt.address()))
            shown << prompt.address();
    });
    ui->connectToServer(saveHostWithIdentity(server, "first"));
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }, 20000));
    ui->connectToServer(saveHostWithIdentity(other, "second"));
    ASSERT_TRUE(waitFor([&] { return ui->prompts().queue().waitingCount() == 1; }, 20000));

    // The dialog is modal: the tab is closed the way its close button does it.
    providers->sessionManagerProvider().close(sessionAt(1));
    // Closing the tab removes its question from the queue.
    ASSERT_TRUE(waitFor([&] { return ui->prompts().queue().waitingCount() == 0; }));
    EXPECT_EQ(shownAddress(), addressOf(server));
    click(item("hostKeyAccept"));
    ASSERT_TRUE(waitFor([&] { return sessionAt(0)->state() == SessionState::connected; }, 20000))
        << sessionAt(0)->bufferText().toStdString();
    // The pause gives a kept question time to appear, so the checks below would catch it.
    QTest::qWait(500);
    EXPECT_EQ(item("hostKeyAccept"), nullptr);
    EXPECT_EQ(shown, QStringList{addressOf(server)});
    EXPECT_EQ(providers->sessionManagerProvider().sessions().size(), 1);
}

// A run of 20 copies of the character 0x2500; the reconnect tests expect it between the old output
// and the new.
const QString kSeparator(20, QChar(0x2500));

// The ended tab's view lets go of the terminal before the new session's view takes it.
TEST(SessionTerminalTest, LetsGoOfTheTerminalItsSessionHandsOn) {
    // A session built from an empty spec that never connects.
    SshSession session(ConnectionSpec{}, false);
    SessionTerminal view;
    view.setSession(&session);
    ASSERT_EQ(view.terminal(), &session.terminal());
    // Once the session hands its terminal out, the view no longer points at it.
    const auto terminal = session.releaseTerminal();
    EXPECT_EQ(view.terminal(), nullptr);
}

// Enter in an ended tab opens the host again there, through its jump host; the old output stays above.
TEST_F(SessionEndToEndTest, EnterInAnEndedTabReconnectsBelowItsOldOutput) {
    SshServer jump;
    jump.start();
    const qint64 jumpId = saveHostWithIdentity(jump, "jump");
    ServersCompanion viaJump;
    // Only jumpServerId is set in this row, so the update sends the target through the jump host.
    viaJump.jumpServerId = std::optional<qint64>(jumpId);
    const qint64 target = saveHostWithIdentity(server, "target");
    runBlocking(providers->serversRepoProvider().update(target, viaJump));
    ui->connectToServer(target);
    // Both the jump host's key and the target's key are unknown, so two host-key questions come in
    // turn.
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }, 20000));
        click(item("hostKeyAccept"));
    }
    ASSERT_TRUE(waitFor([&] { return connectedAt(0); }, 20000)) << sessionAt(0)->bufferText().toStdString();
    // The title is kept to check that the new session in the same tab shows the same one.
    const QString title = sessionAt(0)->title();
    item("terminal")->forceActiveFocus();
    run("echo marker-$((20+3))");
    ASSERT_TRUE(waitFor([&] { return sessionAt(0)->bufferText().contains("marker-23"); }, 20000));
    ASSERT_NO_FATAL_FAILURE(endRemoteShell());
    SshSession* ended = sessionAt(0);

    // Return in the ended tab reconnects it.
    QTest::keyClick(window(), Qt::Key_Return);
    // The reconnect puts a new session object at index 0 instead of adding a tab.
    ASSERT_TRUE(waitFor([&] { return sessionAt(0) != ended && connectedAt(0); }, 20000))
        << sessionAt(0)->bufferText().toStdString();
    EXPECT_EQ(providers->sessionManagerProvider().sessions().size(), 1);
    EXPECT_EQ(item("reconnectButton"), nullptr);
    EXPECT_EQ(text("tabTitle"), title);
    // The new view has the keyboard focus: typing goes to the new shell.
    ASSERT_TRUE(waitFor([&] { return item("terminal") && item("terminal")->hasActiveFocus(); }));
    run("echo after-$((40+2))");
    ASSERT_TRUE(waitFor([&] { return sessionAt(0)->bufferText().contains("after-42"); }, 20000))
        << sessionAt(0)->bufferText().toStdString();
    // "[via " is printed at each connection through the jump host, so it appears before both the
    // old and the new output.
    expectInOrder({"[via ", "marker-23", "[connection closed]", kSeparator, "[via ", "after-42"});
}

// The Reconnect button of a host without an identity asks for its password again.
TEST_F(SessionEndToEndTest, TheReconnectButtonAsksThePasswordAgain) {
    ui->connectToServer(saveHost());
    ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
    item("passwordField")->forceActiveFocus();
    // run types the password and presses Return, which submits the password dialog.
    run(QString::fromStdString(server.password()));
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
    click(item("hostKeyAccept"));
    ASSERT_TRUE(waitFor([&] { return connectedAt(0); }, 20000)) << sessionAt(0)->bufferText().toStdString();
    item("terminal")->forceActiveFocus();
    run("echo marker-$((20+3))");
    ASSERT_TRUE(waitFor([&] { return sessionAt(0)->bufferText().contains("marker-23"); }, 20000));
    ASSERT_NO_FATAL_FAILURE(endRemoteShell());
    SshSession* ended = sessionAt(0);

    click(item("reconnectButton"));
    ASSERT_TRUE(waitFor([&] { return item("passwordField") != nullptr; }));
    item("passwordField")->forceActiveFocus();
    run(QString::fromStdString(server.password()));
    ASSERT_TRUE(waitFor([&] { return sessionAt(0) != ended && connectedAt(0); }, 20000))
        << sessionAt(0)->bufferText().toStdString();
    // The host key stored on the first connection is now known, so no question is asked.
    EXPECT_EQ(item("hostKeyAccept"), nullptr); // accepted the first time
    ASSERT_TRUE(waitFor([&] { return item("terminal") && item("terminal")->hasActiveFocus(); }));
    run("echo after-$((40+2))");
    ASSERT_TRUE(waitFor([&] { return sessionAt(0)->bufferText().contains("after-42"); }, 20000))
        << sessionAt(0)->bufferText().toStdString();
    // The host is reached directly, so no "[via " line is expected.
    expectInOrder({"marker-23", "[connection closed]", kSeparator, "after-42"});
}

} // namespace
} // namespace otterterm::test
