#include "core/images/inline_image_protocol.h"
#include "core/images/terminal_images.h"
#include "core/ssh_session.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

constexpr qint64 kMiB = 1024 * 1024;

TerminalImage imageOf(qint64 size, const QString& name) {
    return {QByteArray(size, 'x'), ImageFormat::png, ImageOrigin::terminal, name};
}

QStringList namesOf(const SessionImages& images) {
    QStringList names;
    for (const TerminalImage& image : images.images())
        names << image.displayName();
    return names;
}

TEST(TerminalImage, DisplayNameFallsBackToTheFormat) {
    EXPECT_EQ((TerminalImage{"x", ImageFormat::jpeg, ImageOrigin::sftp, std::nullopt}.displayName()),
              "image.jpg");
    EXPECT_EQ((TerminalImage{"x", ImageFormat::png, ImageOrigin::terminal, "cat.png"}.displayName()),
              "cat.png");
}

TEST(SessionImages, EvictsTheOldestBeyondTwelveImagesOrTwentyFourMebibytes) {
    struct Case {
        const char* what;
        std::vector<qint64> sizes; // added in order, named 0, 1, 2, ...
        QStringList kept;
    };
    const Case cases[] = {
        {"twelve fit",
         std::vector<qint64>(12, 10),
         {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"}},
        {"a thirteenth evicts the oldest",
         std::vector<qint64>(13, 10),
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"}},
        {"exactly 24 MiB fits", {8 * kMiB, 8 * kMiB, 8 * kMiB}, {"0", "1", "2"}},
        {"one byte more evicts", {8 * kMiB, 8 * kMiB, 8 * kMiB, 1}, {"1", "2", "3"}},
        {"as many as needed go", {4 * kMiB, 4 * kMiB, 4 * kMiB, 4 * kMiB, 20 * kMiB}, {"3", "4"}},
        {"a 24 MiB image alone", {1, 2, 24 * kMiB}, {"2"}},
    };
    for (const Case& c : cases) {
        SessionImages images;
        QSignalSpy changed(&images, &SessionImages::changed);
        qint64 kept = 0;
        for (std::size_t i = 0; i < c.sizes.size(); ++i)
            EXPECT_TRUE(images.add(imageOf(c.sizes[i], QString::number(i)))) << c.what;
        EXPECT_EQ(namesOf(images), c.kept) << c.what;
        for (const TerminalImage& image : images.images())
            kept += image.bytes.size();
        EXPECT_EQ(images.totalBytes(), kept) << c.what;
        EXPECT_EQ(changed.count(), qsizetype(c.sizes.size())) << c.what << ": one notice per add";
    }
}

TEST(SessionImages, RefusesAnImageAboveTheTotalLimitAndChangesNothing) {
    SessionImages images;
    ASSERT_TRUE(images.add(imageOf(10, "a")));
    QSignalSpy changed(&images, &SessionImages::changed);
    EXPECT_FALSE(images.add(imageOf(24 * kMiB + 1, "big")));
    EXPECT_EQ(namesOf(images), QStringList{"a"});
    EXPECT_EQ(images.totalBytes(), 10);
    EXPECT_EQ(changed.count(), 0);
}

TEST(SessionImages, ClearNotifiesOnlyWhenThereWasSomething) {
    SessionImages images;
    QSignalSpy changed(&images, &SessionImages::changed);
    images.clear();
    EXPECT_EQ(changed.count(), 0);
    images.add(imageOf(10, "a"));
    images.add(imageOf(10, "b"));
    images.clear();
    EXPECT_EQ(changed.count(), 3);
    EXPECT_TRUE(images.isEmpty());
    EXPECT_EQ(images.totalBytes(), 0);
}

TEST(SessionImages, TheListHandedOutIsACopy) {
    SessionImages images;
    images.add(imageOf(10, "a"));
    QList<TerminalImage> copy = images.images();
    images.clear();
    EXPECT_EQ(copy.size(), 1);
}

// A session that never connects, fed remote output directly.
class SessionInlineImages : public ::testing::Test {
protected:
    static ConnectionSpec spec() {
        ConnectionSpec spec;
        spec.host = "web";
        spec.username = "ops";
        return spec;
    }

    // The terminal's text without the empty rows below it.
    std::string text() const {
        std::string text = session.bufferText().toStdString();
        text.erase(text.find_last_not_of('\n') + 1);
        return text;
    }

    SshSession session{spec(), false};
};

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000000d49484452");

TEST_F(SessionInlineImages, KeepsTheImageAndWritesTheNoticeAfterTheChunk) {
    QSignalSpy changed(session.images(), &SessionImages::changed);
    session.writeToTerminal("before\x1b]1337;File=name=" + QByteArray("cat.png").toBase64().toStdString() +
                            ";size=16;inline=1:" + kPng.toBase64().toStdString() + "\x07" + "after");
    ASSERT_EQ(session.images()->images().size(), 1);
    const TerminalImage image = session.images()->images().front();
    EXPECT_EQ(image.bytes, kPng);
    EXPECT_EQ(image.name, "cat.png");
    EXPECT_EQ(image.origin, ImageOrigin::terminal);
    EXPECT_EQ(changed.count(), 1);
    // The notice follows the whole chunk; nothing of the sequence reaches the text.
    EXPECT_EQ(text(), "beforeafter\n\u25A3 cat.png \u2014 PNG, 16 B \u00B7 open it from the image bar below");
}

TEST_F(SessionInlineImages, UnknownDataGivesTheDroppedNoticeAndOtherSequencesNothing) {
    session.writeToTerminal("\x1b]1337;File=inline=1:" + QByteArray("plain text").toBase64().toStdString() +
                            "\x07");
    session.writeToTerminal("\x1b]1337;File=inline=1:not*base64\x07");
    session.writeToTerminal("\x1b]1337;SetMark\x07\x1b]7;file://web/home\x07");
    EXPECT_TRUE(session.images()->isEmpty());
    EXPECT_EQ(text(), "\n[image dropped: unsupported format]");
}

TEST_F(SessionInlineImages, NothingHappensOnceTheSessionIsDisposed) {
    session.dispose();
    session.writeToTerminal("\x1b]1337;File=inline=1:" + kPng.toBase64().toStdString() + "\x07");
    EXPECT_TRUE(session.images()->isEmpty());
}

} // namespace
} // namespace otterterm
