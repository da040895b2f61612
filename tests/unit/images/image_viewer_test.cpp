#include "core/run_blocking.h"
#include "fake_file_dialogs.h"
#include "features/terminal/image_saver.h"
#include "features/terminal/image_viewer_controller.h"
#include "temp_app_dirs.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

namespace otterterm {
namespace {

QByteArray encoded(int width, int height, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TerminalImage imageOf(int width, int height, const QString& name = "a.png") {
    return {encoded(width, height, "PNG"), ImageFormat::png, ImageOrigin::terminal, name};
}

TEST(ReadDimensions, ReadsTheHeaderOfEveryFormat) {
    for (const char* format : {"PNG", "JPEG", "WEBP", "BMP"}) {
        const QByteArray bytes = encoded(300, 200, format);
        ASSERT_FALSE(bytes.isEmpty()) << format << ": no writer";
        EXPECT_EQ(readDimensions(bytes), QSize(300, 200)) << format;
    }
    // Qt reads GIF but does not write it: a 1 × 1 file made by hand.
    const QByteArray gif =
        QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c000000000100"
                            "01000002024401003b");
    EXPECT_EQ(readDimensions(gif), QSize(1, 1));
    EXPECT_EQ(readDimensions("\x89PNG\r\n\x1a\n but nothing after it"), std::nullopt);
    EXPECT_EQ(readDimensions({}), std::nullopt);
}

class ViewerTest : public ::testing::Test {
protected:
    void addImages(int count) {
        for (int i = 0; i < count; ++i)
            images.add(imageOf(40 + i, 30, QStringLiteral("%1.png").arg(i)));
    }

    SessionImages images;
    ImageViewerController viewer;
};

TEST_F(ViewerTest, StepsWrapAroundAndResetTheZoom) {
    addImages(3);
    viewer.setImages(&images);
    viewer.setIndex(2);
    EXPECT_EQ(viewer.title(), "2.png");
    EXPECT_EQ(viewer.position(), "3/3");
    viewer.zoomAt(2, {10, 10});
    viewer.step(1);
    EXPECT_EQ(viewer.title(), "0.png");
    EXPECT_EQ(viewer.zoom(), 1);
    EXPECT_TRUE(viewer.pan().isNull());
    viewer.step(-1);
    EXPECT_EQ(viewer.title(), "2.png");
    viewer.step(-4);
    EXPECT_EQ(viewer.title(), "1.png");
}

TEST_F(ViewerTest, OneImageDoesNotStepAndNoImagesShowNothing) {
    viewer.setImages(&images);
    EXPECT_EQ(viewer.count(), 0);
    EXPECT_EQ(viewer.shownIndex(), -1);
    EXPECT_EQ(viewer.title(), "");
    addImages(1);
    EXPECT_EQ(viewer.count(), 1);
    viewer.step(1);
    EXPECT_EQ(viewer.shownIndex(), 0);
}

TEST_F(ViewerTest, TheIndexIsClampedWhenImagesGo) {
    addImages(3);
    viewer.setImages(&images);
    viewer.setIndex(2);
    // Twelve more push the three out; the viewer stays on the last image there is.
    for (int i = 0; i < 12; ++i)
        images.add(imageOf(10, 10, QStringLiteral("new%1.png").arg(i)));
    EXPECT_EQ(viewer.shownIndex(), 2);
    EXPECT_EQ(viewer.title(), "new2.png");
    images.clear();
    addImages(2);
    EXPECT_EQ(viewer.shownIndex(), 1);
    EXPECT_EQ(viewer.position(), "2/2");
}

TEST_F(ViewerTest, CaptionNamesFormatSizeDimensionsAndOrigin) {
    images.add(imageOf(800, 600));
    images.add({QByteArray("\x89PNG\r\n\x1a\nbroken"), ImageFormat::png, ImageOrigin::sftp, "notes"});
    viewer.setImages(&images);
    const QString size = QString::fromStdString(formatByteSize(images.images()[0].bytes.size()));
    EXPECT_EQ(viewer.caption(), "PNG  \u00B7  800 \u00D7 600  \u00B7  " + size + "  \u00B7  from terminal");
    EXPECT_TRUE(viewer.readable());
    viewer.step(1);
    EXPECT_EQ(viewer.caption(), "PNG  \u00B7  14 B  \u00B7  from SFTP");
    EXPECT_FALSE(viewer.readable());
}

TEST_F(ViewerTest, DecodesAtTheAreaWidthInPixelsOrTheImagesOwn) {
    struct Case {
        int imageWidth;
        qreal areaWidth;
        qreal ratio;
        int decodeWidth;
    };
    const Case cases[] = {
        {3000, 1000, 2, 2000}, {300, 1000, 2, 300},    {3000, 100, 1, 256},
        {9000, 3000, 2, 4096}, {2000, 999.6, 2, 1999}, {256, 100, 1, 256},
    };
    for (const Case& c : cases) {
        images.clear();
        images.add(imageOf(c.imageWidth, 10));
        viewer.setImages(&images);
        viewer.setAreaSize({c.areaWidth, 500});
        viewer.setDevicePixelRatio(c.ratio);
        EXPECT_EQ(viewer.decodeWidth(), c.decodeWidth)
            << c.imageWidth << " in " << c.areaWidth << " × " << c.ratio;
    }
}

TEST_F(ViewerTest, ThePictureIsCentredFittedAndZoomedAroundThePointer) {
    images.add(imageOf(400, 200));
    viewer.setImages(&images);
    viewer.setAreaSize({1000, 500});
    EXPECT_EQ(viewer.pictureRect(), QRectF(300, 150, 400, 200)); // its own size, centred
    viewer.setAreaSize({200, 500});
    EXPECT_EQ(viewer.pictureRect(), QRectF(0, 200, 200, 100)); // fitted

    viewer.setAreaSize({1000, 500});
    const QPointF pointer(400, 200); // over the picture's point (100, 50)
    viewer.zoomAt(2, pointer);
    EXPECT_EQ(viewer.pictureRect(), QRectF(200, 100, 800, 400));
    viewer.panBy({-50, 10});
    EXPECT_EQ(viewer.pictureRect(), QRectF(150, 110, 800, 400));
    viewer.zoomAt(0.1, pointer); // not below the fitted picture
    EXPECT_EQ(viewer.zoom(), 1);
    EXPECT_EQ(viewer.pictureRect(), QRectF(300, 150, 400, 200));
    viewer.panBy({20, 20}); // nothing to pan at the fitted size
    EXPECT_EQ(viewer.pictureRect(), QRectF(300, 150, 400, 200));
    viewer.zoomAt(100, pointer);
    EXPECT_EQ(viewer.zoom(), ImageViewerController::kMaxZoom);
}

TEST_F(ViewerTest, DoubleClickTogglesBetweenTheIdentityAndTwoAndAHalf) {
    images.add(imageOf(400, 200));
    viewer.setImages(&images);
    viewer.setAreaSize({1000, 500});
    viewer.toggleZoom({500, 250});
    EXPECT_EQ(viewer.zoom(), 2.5);
    EXPECT_EQ(viewer.pictureRect().center(), QPointF(500, 250));
    viewer.toggleZoom({10, 10});
    EXPECT_EQ(viewer.zoom(), 1);
    EXPECT_TRUE(viewer.pan().isNull());
}

TEST(ImageSaver, SuggestsANameWithAnExtensionAndWritesTheBytesUnchanged) {
    EXPECT_EQ(suggestedImageFileName({"x", ImageFormat::png, ImageOrigin::sftp, "notes"}), "notes.png");
    EXPECT_EQ(suggestedImageFileName({"x", ImageFormat::jpeg, ImageOrigin::terminal, std::nullopt}),
              "image.jpg");
    EXPECT_EQ(suggestedImageFileName({"x", ImageFormat::gif, ImageOrigin::terminal, "a.b"}), "a.b");

    test::TempAppDirs dirs;
    test::FakeFileDialogs files;
    QStringList messages;
    ImageSaver saver(files, [&](const QString& text) { messages << text; });
    const TerminalImage image = imageOf(20, 10, "cat.png");
    files.nextPath = dirs.root() + "/saved.png";
    runBlocking(saver.save(image));
    EXPECT_EQ(files.asked, QStringList{"save Save image cat.png"});
    EXPECT_EQ(messages, QStringList{"Saved to " + *files.nextPath});
    QFile saved(*files.nextPath);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), image.bytes);

    files.nextPath.reset();
    runBlocking(saver.save(image));
    EXPECT_EQ(messages.size(), 1); // cancelled: no message

    files.nextPath = dirs.root() + "/no-such-folder/saved.png";
    runBlocking(saver.save(image));
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[1].startsWith("Failed to save image: ")) << messages[1].toStdString();
}

} // namespace
} // namespace otterterm
