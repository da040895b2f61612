/*
 * Tests SettingsScreen's lock, PIN, biometric, backup and image-helper actions. It runs them
 * against the repositories from TestRepos, an AppLock over the test secret store, FakeBiometrics
 * and FakeFileDialogs. Each action is a coroutine that asks for input through the screen's
 * secretPrompt(); run() answers the prompts in order and checks that the flow ends right after the
 * last answer. messages and clipboard collect what the screen reports, and titles grows across
 * every run() in a test, so title checks index into that whole sequence.
 */
#include "core/app_lock.h"
#include "core/backup_crypto.h"
#include "core/images/image_helper.h"
#include "core/run_blocking.h"
#include "data/backup_service.h"
#include "fake_biometrics.h"
#include "fake_file_dialogs.h"
#include "features/settings/settings_screen.h"
#include "test_repos.h"

#include <QFile>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

using Answer = std::optional<QString>; // none: the prompt is cancelled

// done is set however the flow ends; error keeps the text of any exception it threw.
struct Outcome {
    bool done = false;
    std::string error;
};

// Awaits a flow started elsewhere and notes its end (parameters live in the coroutine's frame).
QCoro::Task<> watch(QCoro::Task<> flow, Outcome& outcome) {
    // Catching here lets a test assert on a thrown error instead of having it escape the
    // coroutine.
    try {
        co_await flow;
    } catch (const std::exception& error) {
        outcome.error = error.what();
    }
    outcome.done = true;
}

class SettingsScreenTest : public ::testing::Test, protected test::TestRepos {
protected:
    SnippetsRepo snippets{database};
    SettingsRepo settings{database};
    BackupService backup{servers, groups, identities, snippets, settings};
    test::FakeBiometrics biometrics;
    AppLock lock{secrets, biometrics};
    test::FakeFileDialogs files;
    QStringList messages;
    QString clipboard;
    // The screen's dependencies are the lock, backup service, file dialogs, a message sink and a
    // clipboard sink; all are declared above so they exist first.
    SettingsScreen screen{{lock, backup, files, [this](const QString& text) { messages << text; },
                           [this](const QString& text) { clipboard = text; }}};
    QStringList titles; // of every prompt answered

    // Runs a flow, answering its prompts in order; fails when the flow asks more or fewer.
    void run(QCoro::Task<> flow, const QList<Answer>& answers) {
        Outcome outcome;
        // watching must stay alive while the flow runs, since it owns the awaiting coroutine.
        auto watching = watch(std::move(flow), outcome);
        // A reference, so the wait lambdas below see done change as the flow finishes.
        const bool& done = outcome.done;
        for (const Answer& answer : answers) {
            // Waits for either the next prompt or the flow's end; ending first fails the next
            // assertion.
            ASSERT_TRUE(test::waitUntil([&] { return screen.secretPrompt().isOpen() || done; }));
            ASSERT_FALSE(done) << "the flow ended before this answer";
            titles << screen.secretPrompt().title();
            if (answer)
                screen.secretPrompt().submit(*answer);
            else
                screen.secretPrompt().cancel();
        }
        // After the last answer, the flow must end instead of opening another prompt.
        ASSERT_TRUE(test::waitUntil([&] { return done || screen.secretPrompt().isOpen(); }));
        ASSERT_TRUE(done) << "the flow asked once more: " << screen.secretPrompt().title().toStdString();
        EXPECT_EQ(outcome.error, "");
    }
};

TEST_F(SettingsScreenTest, TurningTheLockOn) {
    struct Case {
        QList<Answer> answers;
        QStringList messages;
        bool lockedAfter;
    };
    // A cancel at the first prompt is silent. "123" and "" fail with "PIN too short" after one
    // prompt. A mismatched or cancelled confirmation gives "PINs did not match". "abcd" is
    // accepted, so letters pass.
    const Case cases[] = {
        {{std::nullopt}, {}, false},
        {{"123"}, {"PIN too short"}, false},
        {{""}, {"PIN too short"}, false},
        {{"1234", "1235"}, {"PINs did not match"}, false},
        {{"1234", std::nullopt}, {"PINs did not match"}, false},
        {{"abcd", "abcd"}, {}, true},
    };
    for (const Case& c : cases) {
        // Each case starts with the lock off.
        runBlocking(lock.disable());
        messages.clear();
        run(screen.enableLock({}), c.answers);
        EXPECT_EQ(messages, c.messages) << c.answers.value(0).value_or("(cancel)").toStdString();
        EXPECT_EQ(screen.lockEnabled(), c.lockedAfter);
        EXPECT_EQ(runBlocking(lock.enabled()), c.lockedAfter);
    }
    EXPECT_TRUE(runBlocking(lock.verify("abcd")));
    // The first five titles come from cases one to four, which ask once, once, once and twice, so
    // title 4 is case four's confirmation.
    EXPECT_EQ(titles.mid(0, 2), QStringList({"Choose a PIN (4+ digits)", "Choose a PIN (4+ digits)"}));
    EXPECT_EQ(titles.value(4), "Confirm PIN");
    // The prompt is left in numeric mode after the PIN flows.
    EXPECT_TRUE(screen.secretPrompt().numeric());
}

TEST_F(SettingsScreenTest, ChangePinDoesNotAskForTheOldOne) {
    runBlocking(lock.setPin("1234"));
    // With a PIN already set, enableLock asks only for the new PIN and its confirmation.
    run(screen.enableLock({}), {"5678", "5678"});
    EXPECT_EQ(titles, QStringList({"Choose a PIN (4+ digits)", "Confirm PIN"}));
    EXPECT_TRUE(runBlocking(lock.verify("5678")));
    EXPECT_FALSE(runBlocking(lock.verify("1234")));
}

TEST_F(SettingsScreenTest, TurningTheLockOff) {
    runBlocking(lock.setPin("1234"));
    runBlocking(lock.setBiometricEnabled(true));
    // A cancelled prompt and a wrong PIN both leave the lock on; only the wrong PIN produces a
    // message.
    run(screen.disableLock({}), {std::nullopt});
    run(screen.disableLock({}), {"12345"});
    EXPECT_EQ(messages, QStringList({"Wrong PIN"}));
    EXPECT_TRUE(screen.lockEnabled());
    run(screen.disableLock({}), {"1234"});
    EXPECT_EQ(titles.value(0), "Enter current PIN to disable");
    EXPECT_FALSE(screen.lockEnabled());
    // Disabling removes every stored item, including the biometric setting saved just above.
    EXPECT_TRUE(secrets.items().isEmpty());
}

TEST_F(SettingsScreenTest, AFailedPinSaveIsReported) {
    // Every read and write of the secret store now fails with this text.
    secrets.setFailure(QString("keyring locked"));
    Outcome outcome;
    auto watching = watch(screen.enableLock({}), outcome);
    // Both answers match, so the flow reaches the save, which fails.
    for (const char* pin : {"1234", "1234"}) {
        ASSERT_TRUE(test::waitUntil([&] { return screen.secretPrompt().isOpen(); }));
        screen.secretPrompt().submit(pin);
    }
    ASSERT_TRUE(test::waitUntil([&] { return outcome.done; }));
    EXPECT_EQ(messages, QStringList({"Failed to save PIN: keyring locked"}));
    EXPECT_EQ(outcome.error, "keyring locked"); // the refresh after it cannot read the store either
}

TEST_F(SettingsScreenTest, LockStateDecidesWhichRowsShow) {
    struct Case {
        bool pinSet;
        bool biometricsSupported;
        bool changePin;
        bool biometric;
    };
    // The change-PIN row follows whether a PIN is set; the biometric row needs both a PIN and
    // support.
    const Case cases[] = {
        {false, false, false, false},
        {false, true, false, false},
        {true, false, true, false},
        {true, true, true, true},
    };
    for (const Case& c : cases) {
        runBlocking(lock.disable());
        if (c.pinSet)
            runBlocking(lock.setPin("1234"));
        biometrics.isSupported = c.biometricsSupported;
        // Opening a fresh page makes the screen read the lock state again; lockKnown() shows when
        // that is done.
        QObject page;
        screen.pageOpened(&page);
        ASSERT_TRUE(test::waitUntil([&] { return screen.lockKnown(); }));
        EXPECT_EQ(screen.lockEnabled(), c.changePin);
        EXPECT_EQ(screen.biometricShown(), c.biometric);
    }
    // The loop ends with a PIN set and support on, so the switch can be turned on, and it is saved
    // as "true" under biometricKey.
    runBlocking(screen.setBiometric({}, true));
    EXPECT_TRUE(screen.biometricEnabled());
    EXPECT_EQ(secrets.items().value(AppLock::biometricKey), "true");
    // Turning the lock off also hides the biometric row.
    run(screen.disableLock({}), {"1234"});
    EXPECT_FALSE(screen.biometricShown());
}

TEST_F(SettingsScreenTest, ExportFlow) {
    const QString path = dirs.root() + "/out.kpbk";
    struct Case {
        QList<Answer> answers;
        std::optional<QString> savePath;
        QStringList messages;
        bool dialogShown;
    };
    // An empty passphrase cancels silently, while a short one is reported. The save dialog opens
    // only after two matching passphrases, and cancelling it shows nothing.
    const Case cases[] = {
        {{std::nullopt}, path, {}, false},
        {{""}, path, {}, false},
        {{"1234567"}, path, {"Passphrase must be at least 8 characters"}, false},
        {{"12345678", "12345679"}, path, {"Passphrases did not match"}, false},
        {{"12345678", std::nullopt}, path, {"Passphrases did not match"}, false},
        {{"12345678", "12345678"}, std::nullopt, {}, true},
        {{"12345678", "12345678"}, path, {"Backup saved to " + path}, true},
    };
    for (const Case& c : cases) {
        messages.clear();
        // asked is cleared on each pass, so after the loop it holds only the last case's dialog
        // request.
        files.asked.clear();
        files.nextPath = c.savePath;
        run(screen.runExport({}), c.answers);
        EXPECT_EQ(messages, c.messages);
        EXPECT_EQ(!files.asked.isEmpty(), c.dialogShown);
    }
    // Cases one to four ask once, once, once and twice, so title 4 is the first confirmation.
    EXPECT_EQ(titles.mid(0, 1), QStringList({"Backup passphrase"}));
    EXPECT_EQ(titles.value(4), "Confirm passphrase");
    EXPECT_FALSE(screen.secretPrompt().numeric());
    EXPECT_EQ(files.asked,
              QStringList({"save Save backup " + BackupService::suggestedFileName(QDate::currentDate())}));
    // The saved file decrypts with the passphrase used in the last case.
    EXPECT_NO_THROW(BackupCrypto::decrypt(readBackupFile(path).toStdString(), "12345678"));
    EXPECT_FALSE(screen.busy());
}

TEST_F(SettingsScreenTest, ExportFailuresAreReported) {
    // An identity with a stored secret makes the export read the failing secret store.
    IdentitiesCompanion row;
    row.label = "k";
    row.kind = "password";
    runBlocking(identities.add(row, "secret"));
    secrets.setFailure(QString("keyring locked"));
    files.nextPath = dirs.root() + "/never.kpbk";
    run(screen.runExport({}), {"12345678", "12345678"});
    EXPECT_EQ(messages, QStringList({"Backup failed: keyring locked"}));
    // The failure comes before the save dialog, so no dialog is shown and no file is created.
    EXPECT_TRUE(files.asked.isEmpty());
    EXPECT_FALSE(QFile::exists(dirs.root() + "/never.kpbk"));
}

TEST_F(SettingsScreenTest, ImportFlow) {
    const QString good = dirs.root() + "/good.kpbk";
    writeBackupFile(good, runBlocking(backup.exportBackup("12345678")));
    const QString text = dirs.root() + "/notes.txt";
    writeBackupFile(text, "just some notes");
    const QString missing = dirs.root() + "/missing.kpbk";
    struct Case {
        std::optional<QString> openPath;
        QList<Answer> answers;
        QStringList messages;
    };
    // The open dialog comes before the passphrase prompt, so cancelling it asks nothing. An empty
    // passphrase is silent. Short, wrong, not-a-backup and unreadable inputs each give their own
    // message, and a good file reports zero counts for every kind.
    const Case cases[] = {
        {std::nullopt, {}, {}},
        {good, {std::nullopt}, {}},
        {good, {""}, {}},
        {good, {"1234567"}, {"Passphrase must be at least 8 characters"}},
        {good, {"12345679"}, {"Wrong passphrase"}},
        {text, {"12345678"}, {"Not a valid backup file"}},
        {missing, {"12345678"}, {"Import failed: Cannot read " + missing + ": No such file or directory"}},
        {good, {"12345678"}, {"Restored: 0 hosts, 0 groups, 0 identities, 0 snippets restored"}},
    };
    for (const Case& c : cases) {
        messages.clear();
        files.nextPath = c.openPath;
        run(screen.runImport({}), c.answers);
        EXPECT_EQ(messages, c.messages) << c.openPath.value_or("(cancel)").toStdString();
    }
    // Only the first request is checked; every case with an open path asks the same way.
    EXPECT_EQ(files.asked.value(0), "open Import backup");
    EXPECT_FALSE(screen.busy());
}

TEST_F(SettingsScreenTest, NothingIsShownOnceThePageIsGone) {
    auto page = std::make_unique<QObject>();
    Outcome outcome;
    // The flow is tied to the page through ScreenGuard.
    auto watching = watch(screen.enableLock(ScreenGuard(page.get())), outcome);
    ASSERT_TRUE(test::waitUntil([&] { return screen.secretPrompt().isOpen(); }));
    page.reset();
    // "12" would normally be reported as too short, but the page is gone, so nothing may be shown.
    screen.secretPrompt().submit("12");
    ASSERT_TRUE(test::waitUntil([&] { return outcome.done; }));
    EXPECT_TRUE(messages.isEmpty());
    // With a null page the copy is still reported.
    screen.copyImageHelper(nullptr);
    EXPECT_EQ(messages, QStringList({"Helper copied — paste it into a remote shell"}));
}

TEST_F(SettingsScreenTest, CopiesTheMultiLineImageHelper) {
    QObject page;
    screen.copyImageHelper(&page);
    EXPECT_EQ(clipboard, imageHelperMultiLine());
    EXPECT_TRUE(clipboard.startsWith("otter-img() {\n  for f in \"$@\"; do\n"));
    EXPECT_TRUE(clipboard.endsWith("  done\n}\n"));
    EXPECT_EQ(messages, QStringList({"Helper copied — paste it into a remote shell"}));
}

} // namespace
} // namespace otterterm
