#include "core/run_blocking.h"
#include "core/ssh_session.h"
#include "features/forwards/forward_dialog.h"
#include "features/forwards/forwards_sheet.h"

#include <gtest/gtest.h>

namespace otterterm {
namespace {

struct FieldCase {
    const char* name;
    ForwardKind kind;
    QString listenPort;
    QString targetHost;
    QString targetPort;
    QString listenPortError;
    QString targetHostError;
    QString targetPortError;
    std::optional<ForwardSpec> spec; // none: nothing starts
};

class ForwardFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(ForwardFields, AreCheckedOnStart) {
    const FieldCase& c = GetParam();
    const ForwardCheck check = checkForwardFields(c.kind, c.listenPort, c.targetHost, c.targetPort);
    EXPECT_EQ(check.listenPortError, c.listenPortError);
    EXPECT_EQ(check.targetHostError, c.targetHostError);
    EXPECT_EQ(check.targetPortError, c.targetPortError);
    EXPECT_EQ(check.spec, c.spec);
}

const QString kRange = QStringLiteral("1–65535");
const QString kRequired = QStringLiteral("Required");
constexpr auto L = ForwardKind::local;
constexpr auto R = ForwardKind::remote;
constexpr auto D = ForwardKind::dynamic;

INSTANTIATE_TEST_SUITE_P(
    Cases, ForwardFields,
    ::testing::Values(
        FieldCase{"local", L, "8080", "localhost", "80", "", "", "", ForwardSpec{L, 8080, "localhost", 80}},
        FieldCase{"remote_host_trimmed", R, " 9000 ", "  db.internal\t", "5432", "", "", "",
                  ForwardSpec{R, 9000, "db.internal", 5432}},
        FieldCase{"port_bounds", L, "1", "h", "65535", "", "", "", ForwardSpec{L, 1, "h", 65535}},
        FieldCase{"listen_port_zero", L, "0", "h", "80", kRange, "", "", std::nullopt},
        FieldCase{"listen_port_too_big", L, "65536", "h", "80", kRange, "", "", std::nullopt},
        FieldCase{"listen_port_not_a_number", R, "80a", "h", "80", kRange, "", "", std::nullopt},
        FieldCase{"listen_port_negative", L, "-1", "h", "80", kRange, "", "", std::nullopt},
        FieldCase{"listen_port_empty", L, "", "h", "80", kRange, "", "", std::nullopt},
        FieldCase{"target_blank", L, "8080", "   ", "x", "", kRequired, kRange, std::nullopt},
        FieldCase{"all_wrong", R, "", "", "99999", kRange, kRequired, kRange, std::nullopt},
        FieldCase{"socks_ignores_hidden_target", D, "1080", "", "nonsense", "", "", "",
                  ForwardSpec{D, 1080, "", 0}},
        FieldCase{"socks_drops_a_valid_target", D, "1080", "localhost", "80", "", "", "",
                  ForwardSpec{D, 1080, "", 0}},
        FieldCase{"socks_listen_port_checked", D, "0", "", "", kRange, "", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ForwardDialogTest, OpensFreshKeepsFieldsAcrossKindsAndAnswersOnce) {
    ForwardDialog dialog;
    dialog.setListenPort("1");
    auto first = dialog.ask();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.title(), "New port forward");
    EXPECT_EQ(dialog.kind(), int(ForwardKind::local));
    EXPECT_EQ(dialog.listenPort(), "");
    EXPECT_EQ(dialog.targetHost(), "localhost");
    EXPECT_EQ(dialog.listenPortLabel(), "Local listen port");
    EXPECT_EQ(dialog.explanation(), "Local port → destination reached from the server");

    // Invalid fields keep it open with the texts under them.
    dialog.setListenPort("70000");
    dialog.setTargetPort("22");
    dialog.submit();
    EXPECT_TRUE(dialog.isOpen());
    EXPECT_EQ(dialog.listenPortError(), "1–65535");

    // Switching kinds keeps what was typed; SOCKS hides (and so skips) the target.
    dialog.setKind(int(ForwardKind::remote));
    EXPECT_EQ(dialog.listenPortLabel(), "Server listen port");
    EXPECT_EQ(dialog.explanation(), "Server port → destination reached from this device");
    dialog.setKind(int(ForwardKind::dynamic));
    EXPECT_FALSE(dialog.targetShown());
    EXPECT_EQ(dialog.explanation(), "SOCKS5 proxy on a local port, tunneled via the server");
    EXPECT_EQ(dialog.listenPortLabel(), "Local listen port");
    dialog.setKind(int(ForwardKind::remote));
    EXPECT_EQ(dialog.targetHost(), "localhost");
    EXPECT_EQ(dialog.targetPort(), "22");
    dialog.setListenPort("2222");
    dialog.submit();
    EXPECT_FALSE(dialog.isOpen());
    EXPECT_EQ(runBlocking(std::move(first)), (ForwardSpec{ForwardKind::remote, 2222, "localhost", 22}));

    // Reopened: the old fields and errors are gone; cancel answers none.
    auto second = dialog.ask();
    EXPECT_EQ(dialog.kind(), int(ForwardKind::local));
    EXPECT_EQ(dialog.listenPort(), "");
    EXPECT_EQ(dialog.targetPort(), "");
    EXPECT_EQ(dialog.listenPortError(), "");
    dialog.cancel();
    dialog.submit();
    EXPECT_EQ(runBlocking(std::move(second)), std::nullopt);
}

TEST(ForwardsSheetTest, ASessionThatIsNotConnectedGetsAMessageAndNoSheet) {
    QStringList messages;
    ForwardsSheet sheet([&](const QString& text) { messages << text; });
    ConnectionSpec spec;
    spec.host = "example.invalid";
    spec.username = "me";
    SshSession session(spec, false);
    sheet.showForwardsSheet(&session);
    sheet.showForwardsSheet(nullptr);
    EXPECT_FALSE(sheet.isOpen());
    EXPECT_EQ(messages, QStringList({"Not connected", "Not connected"}));
}

} // namespace
} // namespace otterterm
