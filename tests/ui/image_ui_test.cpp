#include "screen_fixture.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTest>

namespace otterterm::test {
namespace {

QByteArray png(int width, int height, QColor color) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The home window with one session whose connection failed, given images directly.
class ImageUiTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        session = openDisconnectedSession();
        ASSERT_EQ(session->state(), SessionState::disconnected);
        ASSERT_TRUE(waitFor([&] { return item("terminal") != nullptr; }));
    }

    void add(const QString& name, const QByteArray& bytes = png(120, 80, Qt::darkCyan)) {
        session->images()->add({bytes, ImageFormat::png, ImageOrigin::terminal, name});
    }
    QString text(const QString& objectName) {
        return item(objectName) ? item(objectName)->property("text").toString() : QString();
    }
    bool viewerOpen() { return item("imageViewer") != nullptr; }
    // The bar shows before the layout has put it below the terminal; a click before that lands elsewhere.
    bool barInPlace() {
        QQuickItem* bar = item("imageBar");
        QQuickItem* terminal = item("terminal");
        return bar && bar->mapToScene({0, 0}).y() >= terminal->mapToScene({0, terminal->height()}).y();
    }
    void openViewerOn(int thumbnail) {
        ASSERT_TRUE(waitFor([&] { return barInPlace(); }));
        ASSERT_TRUE(clickWhenInWindow(QStringLiteral("imageThumbnail%1").arg(thumbnail)));
        ASSERT_TRUE(waitFor([&] { return viewerOpen() && item("imageViewer")->hasActiveFocus(); }));
    }
    qreal terminalHeight() { return item("terminal")->height(); }

    SshSession* session = nullptr;
};

TEST_F(ImageUiTest, TheBarAppearsWithTheFirstImageAndGoesWithClear) {
    const qreal fullHeight = terminalHeight();
    EXPECT_EQ(item("imageBar"), nullptr);
    add("one.png");
    ASSERT_TRUE(waitFor([&] { return item("imageBar") != nullptr; }));
    EXPECT_EQ(item("imageBar")->height(), 68);
    EXPECT_TRUE(waitFor([&] { return terminalHeight() == fullHeight - 68; }));
    add("two.png");
    EXPECT_TRUE(waitFor([&] { return item("imageThumbnail1") != nullptr; }));

    ASSERT_TRUE(waitFor([&] { return barInPlace(); }));
    ASSERT_TRUE(clickWhenInWindow("clearImages"));
    EXPECT_TRUE(session->images()->isEmpty());
    ASSERT_TRUE(waitFor([&] { return item("imageBar") == nullptr; }));
    EXPECT_TRUE(waitFor([&] { return terminalHeight() == fullHeight; }));
}

TEST_F(ImageUiTest, TheViewerStepsAroundWithTheKeysAndButtonsAndEscapeClosesIt) {
    add("one.png");
    add("two.png");
    add("three.png");
    openViewerOn(2);
    EXPECT_EQ(text("imageTitle"), "three.png");
    EXPECT_EQ(text("imagePosition"), "3/3");
    QTest::keyClick(window(), Qt::Key_Right);
    EXPECT_EQ(text("imageTitle"), "one.png");
    QTest::keyClick(window(), Qt::Key_Left);
    EXPECT_EQ(text("imageTitle"), "three.png");
    QTest::qWait(20);
    click(item("nextImage"));
    EXPECT_EQ(text("imagePosition"), "1/3");
    click(item("previousImage"));
    EXPECT_EQ(text("imagePosition"), "3/3");
    EXPECT_TRUE(text("imageCaption").startsWith("PNG  \u00B7  120 \u00D7 80  \u00B7  "))
        << text("imageCaption").toStdString();
    EXPECT_TRUE(waitFor([&] { return item("picture") && item("picture")->property("status").toInt() == 2; }));

    item("imageViewer")->forceActiveFocus();
    QTest::keyClick(window(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !viewerOpen(); }));
    EXPECT_EQ(session->images()->images().size(), 3); // closing changes nothing
}

TEST_F(ImageUiTest, OneImageHasNoNavigationAndTheIndexFollowsEvictions) {
    add("only.png");
    openViewerOn(0);
    EXPECT_EQ(item("nextImage"), nullptr);
    EXPECT_EQ(item("imagePosition"), nullptr);
    QTest::keyClick(window(), Qt::Key_Right);
    EXPECT_EQ(text("imageTitle"), "only.png");

    // Twelve new images push it out while it is shown: the viewer moves to the last one there is.
    for (int i = 1; i <= 12; ++i)
        add(QStringLiteral("new%1.png").arg(i));
    EXPECT_TRUE(waitFor([&] { return text("imageTitle") == "new1.png"; }))
        << text("imageTitle").toStdString();
    EXPECT_EQ(text("imagePosition"), "1/12");
    session->images()->clear();
    EXPECT_TRUE(waitFor([&] { return item("noImages") != nullptr; }));
    EXPECT_EQ(text("noImages"), "No images in this session");
}

TEST_F(ImageUiTest, AnUnreadableImageShowsTheBrokenPanelAndSaveAsWritesTheBytes) {
    add("broken.png", "\x89PNG\r\n\x1a\nnot really");
    openViewerOn(0);
    EXPECT_TRUE(waitFor([&] { return item("brokenImage") != nullptr; }));
    EXPECT_EQ(text("imageCaption"), "PNG  \u00B7  18 B  \u00B7  from terminal");

    files->nextPath = dirs.root() + "/saved.png";
    click(item("saveImage"));
    EXPECT_TRUE(waitFor([&] { return QFile::exists(*files->nextPath); }));
    EXPECT_EQ(files->asked, QStringList{"save Save image broken.png"});
    QFile saved(*files->nextPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), QByteArray("\x89PNG\r\n\x1a\nnot really"));
}

} // namespace
} // namespace otterterm::test
