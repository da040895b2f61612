#include "features/hosts/connection_prompts.h"
#include "platform/message_service.h"
#include "temp_app_dirs.h"

#include <gtest/gtest.h>
#include <memory>

namespace otterterm {
namespace {

using test::waitUntil;

// The window's connection prompts, with a record of every question that opened its dialog.
class ConnectionPromptsTest : public ::testing::Test {
protected:
    ConnectionPromptsTest() { watch(); }

    void watch() {
        m_watches << QObject::connect(&hostKey(), &BoundPrompt::changed,
                                      [this] { noteShown(hostKey().isOpen(), hostKey().address()); });
        m_watches << QObject::connect(&password(), &BoundPrompt::changed,
                                      [this] { noteShown(password().isOpen(), password().title()); });
    }
    void unwatch() {
        for (const QMetaObject::Connection& watch : m_watches)
            QObject::disconnect(watch);
    }
    // A dialog opens on a question and keeps its text until it closes; only one is open at a time.
    void noteShown(bool open, const QString& text) {
        const bool bothOpen = prompts->hostKeyPrompt().isOpen() && prompts->passwordPrompt().isOpen();
        EXPECT_FALSE(bothOpen) << "two dialogs at once";
        if (open && !m_openText) {
            shown << text;
        } else if (open) {
            EXPECT_EQ(text, *m_openText) << "the shown question changed under the user";
        }
        m_openText = open ? std::optional<QString>(text) : std::nullopt;
    }

    std::shared_ptr<std::optional<bool>> askHostKey(const QString& host, QObject* owner = nullptr) {
        auto answer = std::make_shared<std::optional<bool>>();
        [](ConnectionPrompts& prompts, HostKeyPromptModel model, QObject* owner,
           std::shared_ptr<std::optional<bool>> answer) -> QCoro::Task<> {
            *answer = co_await prompts.askHostKey(std::move(model), owner);
        }(*prompts,
                                                        HostKeyPromptModel::make(host, 22, "ssh-ed25519",
                                                                                 "SHA256:" + host,
                                                                                 HostKeyStatus::unknown),
                                                        owner, answer);
        return answer;
    }
    std::shared_ptr<std::optional<std::optional<QString>>> askPassword(const QString& user) {
        auto answer = std::make_shared<std::optional<std::optional<QString>>>();
        Server server;
        server.username = user;
        server.host = "db";
        [](ConnectionPrompts& prompts, PasswordPromptModel model,
           std::shared_ptr<std::optional<std::optional<QString>>> answer) -> QCoro::Task<> {
            *answer = co_await prompts.askPassword(std::move(model));
        }(*prompts, PasswordPromptModel::forServer(server), answer);
        return answer;
    }

    HostKeyTrustPrompt& hostKey() { return prompts->hostKeyPrompt(); }
    PasswordPrompt& password() { return prompts->passwordPrompt(); }

    MessageService messages;
    std::unique_ptr<ConnectionPrompts> prompts = std::make_unique<ConnectionPrompts>(messages);
    QStringList shown;

private:
    std::optional<QString> m_openText;
    QList<QMetaObject::Connection> m_watches;
};

TEST_F(ConnectionPromptsTest, TwoHostKeyQuestionsAreShownOneAfterTheOtherAndBothAnswered) {
    const auto first = askHostKey("a.example");
    ASSERT_TRUE(hostKey().isOpen());
    const auto second = askHostKey("b.example");
    QCoreApplication::processEvents();
    EXPECT_EQ(hostKey().address(), "a.example:22");
    EXPECT_EQ(prompts->queue().waitingCount(), 1);

    hostKey().answer(true);
    EXPECT_FALSE(hostKey().isOpen());
    // A second click on the same spot answers nothing.
    hostKey().answer(true);
    ASSERT_TRUE(waitUntil([&] { return first->has_value(); }));
    EXPECT_EQ(**first, true);
    EXPECT_FALSE(second->has_value());

    ASSERT_TRUE(waitUntil([&] { return hostKey().isOpen(); }));
    EXPECT_EQ(hostKey().address(), "b.example:22");
    EXPECT_EQ(hostKey().details(), "ssh-ed25519\nSHA256:b.example");
    hostKey().answer(false);
    ASSERT_TRUE(waitUntil([&] { return second->has_value(); }));
    EXPECT_EQ(**second, false);
    EXPECT_EQ(shown, (QStringList{"a.example:22", "b.example:22"}));
}

TEST_F(ConnectionPromptsTest, AQuestionGoesWithTheTabThatAskedIt) {
    auto tabA = std::make_unique<QObject>();
    auto tabB = std::make_unique<QObject>();
    const auto a = askHostKey("a.example", tabA.get());
    const auto b = askHostKey("b.example", tabB.get());
    const auto pw = askPassword("alice");

    // A waiting question of a closed tab is answered as cancelled and never shown.
    tabB.reset();
    ASSERT_TRUE(waitUntil([&] { return b->has_value(); }));
    EXPECT_EQ(**b, false);
    EXPECT_TRUE(hostKey().isOpen());
    EXPECT_EQ(hostKey().address(), "a.example:22");
    EXPECT_EQ(prompts->queue().waitingCount(), 1);

    // The shown question of a closed tab closes its dialog; the next question takes its place.
    tabA.reset();
    EXPECT_FALSE(hostKey().isOpen());
    ASSERT_TRUE(waitUntil([&] { return a->has_value(); }));
    EXPECT_EQ(**a, false);
    ASSERT_TRUE(waitUntil([&] { return password().isOpen(); }));
    password().setText("pw");
    password().submit();
    ASSERT_TRUE(waitUntil([&] { return pw->has_value(); }));
    EXPECT_EQ(**pw, QString("pw"));
    EXPECT_EQ(password().text(), "");
    EXPECT_EQ(shown, (QStringList{"a.example:22", "Password for alice@db"}));
}

TEST_F(ConnectionPromptsTest, LoginQuestionsShowTheServersTextsWithoutControlCharacters) {
    const ssh::KbdInteractiveRound round{"Token\x1b[31m",
                                         "Line one\nline two\x07",
                                         {{QString::fromUtf8("Code\xc2\x9b: "), false}, {"Name: ", true}}};
    const auto model = LoginQuestionsPromptModel::make("db", 2200, "alice", round);
    EXPECT_EQ(model.title, "Login to alice@db:2200");
    EXPECT_EQ(model.name, "Token[31m");
    EXPECT_EQ(model.instruction, "Line one\nline two");
    ASSERT_EQ(model.questions.size(), 2);
    EXPECT_EQ(model.questions[0].text, "Code: ");
    EXPECT_FALSE(model.questions[0].echo);
    EXPECT_TRUE(model.questions[1].echo);
}

// The shown login questions of a closed tab close their dialog and cancel the login.
TEST_F(ConnectionPromptsTest, LoginQuestionsGoWithTheirTab) {
    LoginQuestionsPrompt& questions = prompts->loginQuestionsPrompt();
    auto tab = std::make_unique<QObject>();
    auto answer = std::make_shared<std::optional<std::optional<QStringList>>>();
    const ssh::KbdInteractiveRound round{{}, {}, {{"Code: ", false}}};
    [](ConnectionPrompts& prompts, LoginQuestionsPromptModel model, QObject* owner,
       std::shared_ptr<std::optional<std::optional<QStringList>>> answer) -> QCoro::Task<> {
        *answer = co_await prompts.askLoginQuestions(std::move(model), owner);
    }(*prompts, LoginQuestionsPromptModel::make("db", 22, "alice", round), tab.get(), answer);
    ASSERT_TRUE(questions.isOpen());
    questions.setAnswer(0, "123");
    EXPECT_EQ(questions.answers(), QStringList{"123"});
    tab.reset();
    EXPECT_FALSE(questions.isOpen());
    ASSERT_TRUE(waitUntil([&] { return answer->has_value(); }));
    EXPECT_EQ(**answer, std::nullopt);
    EXPECT_EQ(questions.answers(), QStringList{""});
}

TEST_F(ConnectionPromptsTest, TheWindowGoingAwayAnswersEverythingPendingAsCancelled) {
    auto tab = std::make_unique<QObject>();
    const auto a = askHostKey("a.example", tab.get());
    const auto pw = askPassword("alice");
    const auto b = askHostKey("b.example");
    ASSERT_TRUE(hostKey().isOpen());

    unwatch();
    prompts.reset();
    ASSERT_TRUE(waitUntil([&] { return a->has_value() && pw->has_value() && b->has_value(); }));
    EXPECT_EQ(**a, false);
    EXPECT_EQ(**pw, std::nullopt);
    EXPECT_EQ(**b, false);
    // The tab closing later finds nothing left to cancel.
    tab.reset();
    EXPECT_EQ(shown, QStringList{"a.example:22"});
}

} // namespace
} // namespace otterterm
