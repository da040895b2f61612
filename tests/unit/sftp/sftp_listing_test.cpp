// The file browser's listing rules: paths, image names, size texts, order and subtitles.
#include "features/sftp/sftp_entry_model.h"
#include "features/sftp/sftp_listing.h"

#include <QDateTime>
#include <gtest/gtest.h>

using namespace otterterm;

namespace {

// Mode words in the POSIX st_mode layout: type bits for a directory, a regular file and a symbolic
// link, plus permission bits.
constexpr uint32_t kDir = 0040755;
constexpr uint32_t kFile = 0100644;
constexpr uint32_t kLink = 0120777;

TEST(SftpPathsTest, JoinsAndGoesUp) {
    struct Case {
        const char* path;
        const char* name;
        const char* joined;
    };
    // Joining to "/" adds no second slash, and a name containing a slash is kept whole.
    for (const Case& c : {Case{"/", "etc", "/etc"}, Case{"/home/me", "a", "/home/me/a"},
                          Case{"/home", "me/docs", "/home/me/docs"}})
        EXPECT_EQ(joinPath(QString::fromUtf8(c.path), QString::fromUtf8(c.name)),
                  QString::fromUtf8(c.joined));
    // The parent of a top-level path is "/", and "/" is its own parent.
    for (const auto& [path, parent] : std::vector<std::pair<QString, QString>>{
             {"/etc", "/"}, {"/a/b", "/a"}, {"/", "/"}, {"/a/b/c", "/a/b"}})
        EXPECT_EQ(parentPath(path), parent) << path.toStdString();
}

// Only the last extension counts, case is ignored, a name that is only ".png" is not an image, and
// svg is not in the set.
TEST(SftpPathsTest, ImageNames) {
    for (const char* name : {"Photo.JPG", "a.png", "x.tar.jpeg", "b.gif", "c.webp", "d.bmp", "e.Jpg"})
        EXPECT_TRUE(looksLikeImage(QString::fromUtf8(name))) << name;
    for (const char* name : {".png", "png", "a.svg", "a.png.txt", "a.", ""})
        EXPECT_FALSE(looksLikeImage(QString::fromUtf8(name))) << name;
}

// Below 1024 the size is shown in bytes. KB and MB get one decimal and GB gets two. 1048575 bytes
// is 1023.999 KB, which rounds to "1024.0 KB" and stays in KB; 5905580032 is exactly 5.5 × 2^30
// bytes.
TEST(SftpPathsTest, SizeTexts) {
    const std::vector<std::pair<uint64_t, const char*>> cases = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.00 GB"},
        {5905580032, "5.50 GB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(formatSize(bytes), QString::fromUtf8(text)) << bytes;
}

// "." and ".." are dropped. Directories "A" and "z" come first, then files by name ignoring case,
// and the symlink sorts as a file.
TEST(SftpListingTest, DirectoriesFirstThenByNameIgnoringCase) {
    const QVector<SftpEntry> entries = {
        {".", {}, {}, kDir}, {"b", 1, {}, kFile}, {"A", {}, {}, kDir},     {"..", {}, {}, kDir},
        {"a", 2, {}, kFile}, {"C", 3, {}, kFile}, {"link", {}, {}, kLink}, {"z", {}, {}, kDir},
    };
    QStringList names;
    for (const SftpEntry& e : sortedListing(entries))
        names << e.name;
    EXPECT_EQ(names, (QStringList{"A", "z", "a", "b", "C", "link"}));
}

// Only the directory type bits count; a link or a missing mode is not a directory.
TEST(SftpListingTest, WhatCountsAsADirectory) {
    EXPECT_TRUE((SftpEntry{"d", {}, {}, kDir}.isDirectory()));
    EXPECT_FALSE((SftpEntry{"f", {}, {}, kFile}.isDirectory()));
    EXPECT_FALSE((SftpEntry{"l", {}, {}, kLink}.isDirectory()));
    EXPECT_FALSE((SftpEntry{"none", {}, {}, std::nullopt}.isDirectory()));
}

TEST(SftpListingTest, Subtitles) {
    const uint32_t time = 1709647629;
    // The expected text is built in the local time zone, so the test passes in any zone.
    const QString local = QDateTime::fromSecsSinceEpoch(time).toString("yyyy-MM-dd HH:mm:ss");
    EXPECT_EQ(entrySubtitle({"f", 1536, time, kFile}), "1.5 KB  ·  " + local);
    EXPECT_EQ(entrySubtitle({"d", 4096, time, kDir}), local); // no size for directories
    // Without a time only the size is shown; without a size or a time the subtitle is empty.
    EXPECT_EQ(entrySubtitle({"f", 10, std::nullopt, std::nullopt}), "10 B");
    EXPECT_EQ(entrySubtitle({"f", std::nullopt, std::nullopt, kFile}), "");
}

TEST(SftpEntryModelTest, RowsWithAndWithoutTheUpRow) {
    SftpEntryModel model;
    const QVector<SftpEntry> entries = {
        {"docs", {}, {}, kDir}, {"cat.png", 5, {}, kFile}, {"raw", 1, {}, std::nullopt}};
    // true adds an "up" row at index 0, which shifts every entry down by one.
    model.setListing(true, entries);
    ASSERT_EQ(model.rowCount(), 4);
    auto kind = [&](int row) { return model.data(model.index(row), SftpEntryModel::KindRole).toString(); };
    EXPECT_EQ(kind(0), "up");
    EXPECT_EQ(kind(1), "folder");
    EXPECT_EQ(kind(2), "image");
    EXPECT_EQ(kind(3), "file"); // no permission bits: a file, offered for download
    // The up row has no entry.
    EXPECT_FALSE(model.entryAt(0));
    EXPECT_EQ(model.entryAt(2)->name, "cat.png");

    // Without the up row, the three entries take rows 0 to 2.
    model.setListing(false, entries);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(kind(0), "folder");
    EXPECT_FALSE(model.isUpRow(0));
}

} // namespace
