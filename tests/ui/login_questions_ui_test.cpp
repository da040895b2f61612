// The dialog of a server's keyboard-interactive questions, driven like a person would.
#include "screen_fixture.h"

#include <QQuickItem>
#include <QTest>

namespace otterterm::test {
namespace {

// The helpers start a question as a coroutine task and only read the UI through item(), which
// returns visible items alone, so a closed dialog reads as absent.
class LoginQuestionsDialogTest : public UiTest {
protected:
    // Asks a two-step round (a password, then a code that may be shown) and keeps its answer.
    QCoro::Task<> ask(std::optional<std::optional<QStringList>>& answer) {
        // The instruction keeps its line break, and the bool of each question is its echo flag:
        // the test expects the first field hidden and the second shown.
        const ssh::KbdInteractiveRound round{"Two-step login",
                                             "Codes come from your phone.\nThey last 30 s.",
                                             {{"Password: ", false}, {"Verification code: ", true}}};
        // The dialog's title is built from host, port and user; the first test expects them as
        // user@host:port.
        return askModel(LoginQuestionsPromptModel::make("db.example", 2222, "alice", round), answer);
    }
    QCoro::Task<> askModel(LoginQuestionsPromptModel model,
                           std::optional<std::optional<QStringList>>& answer) {
        // The outer optional stays empty until the dialog answers, which is what the tests poll;
        // the inner one is nullopt on Cancel or Escape and otherwise holds one answer per question
        // in question order.
        answer = co_await ui->prompts().askLoginQuestions(std::move(model), nullptr);
    }
    // The Continue button stands for the whole dialog, because it is found only while the dialog
    // is visible.
    bool shown() { return item("loginQuestionsContinue") != nullptr; }
    bool echoes(const char* field) {
        // Any other echo mode makes this false, such as the password mode of a question whose
        // answer is hidden.
        return item(field)->property("echoMode").toInt() == 0; // TextInput.Normal
    }
};

// Texts come from the round, the first field takes the focus without a click, Return sends both
// answers, and the prompt's answers are reset once the dialog closes.
TEST_F(LoginQuestionsDialogTest, ShowsTheServersTextsAndAnswersInOrderOnEnter) {
    std::optional<std::optional<QStringList>> answer;
    auto asking = ask(answer);
    ASSERT_TRUE(waitFor([&] { return shown(); }));
    EXPECT_EQ(text("loginQuestionsTitle"), "Login to alice@db.example:2222");
    EXPECT_EQ(text("loginQuestionsName"), "Two-step login");
    EXPECT_EQ(text("loginQuestionsInstruction"), "Codes come from your phone.\nThey last 30 s.");
    EXPECT_EQ(text("loginQuestionText0"), "Password: ");
    EXPECT_EQ(text("loginQuestionText1"), "Verification code: ");
    EXPECT_FALSE(echoes("loginQuestionField0"));
    EXPECT_TRUE(echoes("loginQuestionField1"));
    EXPECT_EQ(text("loginQuestionsCancel"), "Cancel");
    EXPECT_EQ(text("loginQuestionsContinue"), "Continue");

    EXPECT_TRUE(item("loginQuestionField0")->hasActiveFocus());
    typeText("pw 1");
    // Return is pressed in the second field, so Enter sends the answers from any field, not only
    // the first.
    click(item("loginQuestionField1"));
    typeText("123 456");
    QTest::keyClick(window(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, (QStringList{"pw 1", "123 456"}));
    ASSERT_TRUE(waitFor([&] { return !shown(); }));
    // After sending, the prompt keeps one empty string per question rather than the typed answers.
    EXPECT_EQ(ui->prompts().loginQuestionsPrompt().answers(), (QStringList{"", ""}));

    // What was typed is not kept for the next question.
    std::optional<std::optional<QStringList>> again;
    auto askingAgain = ask(again);
    ASSERT_TRUE(waitFor([&] { return shown(); }));
    EXPECT_EQ(text("loginQuestionField0"), "");
    EXPECT_EQ(text("loginQuestionField1"), "");
    // Cancelling the second round lets its coroutine finish before the test ends.
    click(item("loginQuestionsCancel"));
    ASSERT_TRUE(waitFor([&] { return again.has_value(); }));
}

TEST_F(LoginQuestionsDialogTest, EscapeAndCancelEndTheLogin) {
    // The same round runs twice, once ending with Escape and once with Cancel; SCOPED_TRACE says
    // which one failed.
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        std::optional<std::optional<QStringList>> answer;
        auto asking = ask(answer);
        ASSERT_TRUE(waitFor([&] { return shown(); }));
        typeText("typed");
        if (escape)
            QTest::keyClick(window(), Qt::Key_Escape);
        else
            click(item("loginQuestionsCancel"));
        ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
        // Text typed before cancelling is dropped: the answer is nullopt, not a list.
        EXPECT_EQ(*answer, std::nullopt);
        ASSERT_TRUE(waitFor([&] { return !shown(); }));
    }
}

// A login question asked while the host-key dialog is open waits in line and appears only once
// that dialog is answered.
TEST_F(LoginQuestionsDialogTest, WaitsForTheDialogShownBeforeIt) {
    std::optional<bool> hostKey;
    auto askHostKey = [&]() -> QCoro::Task<> {
        hostKey = co_await ui->prompts().askHostKey(
            HostKeyPromptModel::make("db.example", 2222, "ssh-ed25519", "SHA256:x", HostKeyStatus::unknown),
            nullptr);
    };
    auto askingHostKey = askHostKey();
    ASSERT_TRUE(waitFor([&] { return item("hostKeyAccept") != nullptr; }));
    std::optional<std::optional<QStringList>> answer;
    auto asking = ask(answer);
    // The short wait gives the queue a chance to show the second dialog too early, so the check
    // below means something.
    QTest::qWait(50);
    EXPECT_FALSE(shown());

    click(item("hostKeyAccept"));
    ASSERT_TRUE(waitFor([&] { return hostKey.has_value() && shown(); }));
    EXPECT_TRUE(item("loginQuestionField0")->hasActiveFocus());
    typeText("pw");
    click(item("loginQuestionsContinue"));
    ASSERT_TRUE(waitFor([&] { return answer.has_value(); }));
    // The untouched second field is answered with an empty string.
    EXPECT_EQ(*answer, (QStringList{"pw", ""}));
}

} // namespace
} // namespace otterterm::test
