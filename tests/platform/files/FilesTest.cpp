#include "platform/files/Files.h"

#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <functional>

using namespace plat;

namespace {

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(content);
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class Files : public ::testing::Test {
protected:
    QString dir(const QString& relative = {}) const { return home.file("work") + (relative.isEmpty() ? "" : "/" + relative); }
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(dir())); }

    testsupport::TempHome home;
};

}  // namespace

TEST(PathText, Table) {
    using Fn = std::function<QString(const QString&)>;
    const Fn changeToMdb = [](const QString& p) { return ChangeFileExt(p, ".mdb"); };
    const Fn dropExt = [](const QString& p) { return ChangeFileExt(p, ""); };
    const QString cwd = QDir::currentPath();
    const struct {
        const char* name;
        Fn fn;
        QString in, out;
    } cases[] = {
        {"include", IncludeTrailingPathDelimiter, "a/b", "a/b/"},
        {"include", IncludeTrailingPathDelimiter, "a/b/", "a/b/"},
        {"include", IncludeTrailingPathDelimiter, "", "/"},
        {"exclude", ExcludeTrailingPathDelimiter, "a/b/", "a/b"},
        {"exclude", ExcludeTrailingPathDelimiter, "a/b", "a/b"},
        {"path", ExtractFilePath, "/x/y/z.txt", "/x/y/"},
        {"path", ExtractFilePath, "z.txt", ""},
        {"dir", ExtractFileDir, "/x/y/z.txt", "/x/y"},
        {"dir", ExtractFileDir, "/z.txt", "/"},
        {"dir", ExtractFileDir, "z.txt", ""},
        {"name", ExtractFileName, "/x/y/z.txt", "z.txt"},
        {"name", ExtractFileName, "/x/y/", ""},
        {"ext", ExtractFileExt, "a/b.tar.gz", ".gz"},
        {"ext", ExtractFileExt, "a.d/noext", ""},
        {"ext", ExtractFileExt, "a/.ini", ".ini"},
        {"change", changeToMdb, "a/b.TMP", "a/b.mdb"},
        {"change", changeToMdb, "a.d/noext", "a.d/noext.mdb"},
        {"change", dropExt, "a/b.txt", "a/b"},
        {"native", NativePath, "plugins\\", "plugins/"},
        {"native", NativePath, "a\\b/c.ini", "a/b/c.ini"},
        {"expand", ExpandFileName, "x/../y/./z.ini", cwd + "/y/z.ini"},
        {"expand", ExpandFileName, "/a/b/../c/", "/a/c/"},
        {"expand", ExpandFileName, "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.fn(c.in), c.out) << c.name << " of '" << c.in.toStdString() << "'";
}

TEST_F(Files, TempFileNameFromAGivenNumberIsOnlyFormed) {
    const QString name = GetTempFileName(dir(), "abcdef", 0x1a2b);
    EXPECT_EQ(name, dir("abc1A2B.TMP"));
    EXPECT_FALSE(QFile::exists(name));
    EXPECT_EQ(GetTempFileName(dir() + "/", "x", 0x10005), dir("x5.TMP"));
}

TEST_F(Files, TempFileNamesAreCreatedAndUnique) {
    const QString first = GetTempFileName(dir(), "vantor");
    const QString second = GetTempFileName(dir(), "vantor");
    const QRegularExpression shape("^van[0-9A-F]{1,4}\\.TMP$");
    for (const QString& name : {first, second}) {
        EXPECT_EQ(ExtractFilePath(name), dir() + "/");
        EXPECT_TRUE(shape.match(ExtractFileName(name)).hasMatch()) << name.toStdString();
        EXPECT_TRUE(QFileInfo(name).isFile());
        EXPECT_EQ(QFileInfo(name).size(), 0);
    }
    EXPECT_NE(first, second);
}

TEST_F(Files, HostileTempPrefixStaysInTheFolder) {
    for (const QString& prefix : QStringList{"../x", "/", "a\\b", "..", QString("a") + QChar(0) + "b"}) {
        const QString name = GetTempFileName(dir(), prefix);
        ASSERT_FALSE(name.isEmpty()) << prefix.toStdString();
        EXPECT_EQ(QFileInfo(name).canonicalPath(), QFileInfo(dir()).canonicalFilePath()) << name.toStdString();
        EXPECT_TRUE(QFileInfo(name).isFile());
    }
    EXPECT_EQ(QDir(home.path()).entryList({"*.TMP"}, QDir::Files | QDir::Hidden), QStringList());
}

TEST_F(Files, TempFileNameNeedsAnExistingFolder) {
    EXPECT_EQ(GetTempFileName(dir("missing"), "tmp"), "");
    EXPECT_EQ(GetTempFileName("", "tmp"), "");
}

TEST_F(Files, CopyOntoItselfKeepsTheContent) {
    ASSERT_TRUE(QDir().mkpath(dir("sub")));
    const QString file = dir("Data.txt");
    writeFile(file, "keep me");
    ASSERT_TRUE(QFile::link(file, dir("link.txt")));
    for (const QString& target : {file, dir("DATA.TXT"), dir("sub/../data.txt"), dir("link.txt")}) {
        for (bool failIfExists : {false, true}) {
            EXPECT_TRUE(CopyFile(file, target, failIfExists)) << target.toStdString();
            EXPECT_EQ(readFile(file), "keep me") << target.toStdString();
        }
    }
    EXPECT_FALSE(QFileInfo::exists(dir("DATA.TXT")));
}

TEST_F(Files, CopyReplacesOrRefuses) {
    writeFile(dir("a.txt"), "new");
    writeFile(dir("b.txt"), "old content");

    EXPECT_FALSE(CopyFile(dir("a.txt"), dir("b.txt"), true));
    EXPECT_EQ(readFile(dir("b.txt")), "old content");

    EXPECT_TRUE(CopyFile(dir("a.txt"), dir("B.TXT"), false));  // the existing file, whatever the case
    EXPECT_EQ(readFile(dir("b.txt")), "new");
    EXPECT_FALSE(QFileInfo::exists(dir("B.TXT")));

    EXPECT_TRUE(CopyFile(dir("A.txt"), dir("c.txt"), true));
    EXPECT_EQ(readFile(dir("c.txt")), "new");

    ASSERT_TRUE(QDir().mkpath(dir("folder")));
    EXPECT_FALSE(CopyFile(dir("a.txt"), dir("folder"), false));
    EXPECT_FALSE(CopyFile(dir("missing.txt"), dir("d.txt"), false));
    EXPECT_FALSE(CopyFile(dir("folder"), dir("d.txt"), false));
    EXPECT_FALSE(QFileInfo::exists(dir("d.txt")));
    EXPECT_EQ(QDir(dir()).entryList(QDir::Files), QStringList({"a.txt", "b.txt", "c.txt"}));  // no temporaries left
}

TEST_F(Files, ForceDirectories) {
    EXPECT_TRUE(ForceDirectories(dir("a/b/c")));
    EXPECT_TRUE(DirectoryExists(dir("a/b/c")));
    EXPECT_TRUE(ForceDirectories(dir("a/b/c/")));  // already there

    EXPECT_TRUE(ForceDirectories(dir("A/B/new")));  // into the existing folders
    EXPECT_TRUE(QFileInfo(dir("a/b/new")).isDir());
    EXPECT_EQ(QDir(dir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList("a"));

    writeFile(dir("file"), "x");
    EXPECT_FALSE(ForceDirectories(dir("file/sub")));
    EXPECT_FALSE(ForceDirectories(""));
}

TEST_F(Files, ExistsAndDelete) {
    writeFile(dir("Report.TXT"), "x");
    ASSERT_TRUE(QDir().mkpath(dir("Folder")));
    EXPECT_TRUE(FileExists(dir("report.txt")));
    EXPECT_FALSE(FileExists(dir("folder")));
    EXPECT_FALSE(FileExists(dir("other.txt")));
    EXPECT_TRUE(DirectoryExists(dir("FOLDER")));
    EXPECT_FALSE(DirectoryExists(dir("Report.TXT")));
    EXPECT_FALSE(DirectoryExists(""));

    EXPECT_FALSE(DeleteFile(dir("Folder")));
    EXPECT_TRUE(QFileInfo(dir("Folder")).isDir());
    EXPECT_TRUE(DeleteFile(dir("REPORT.txt")));
    EXPECT_FALSE(QFileInfo::exists(dir("Report.TXT")));
    EXPECT_FALSE(DeleteFile(dir("Report.TXT")));
}

TEST_F(Files, Rename) {
    writeFile(dir("a.txt"), "a");
    writeFile(dir("b.txt"), "b");
    EXPECT_FALSE(RenameFile(dir("a.txt"), dir("B.TXT")));  // another file has that name
    EXPECT_EQ(readFile(dir("a.txt")), "a");
    EXPECT_EQ(readFile(dir("b.txt")), "b");

    EXPECT_TRUE(RenameFile(dir("a.txt"), dir("A.TXT")));  // a change of case
    EXPECT_EQ(readFile(dir("A.TXT")), "a");
    EXPECT_FALSE(QFileInfo::exists(dir("a.txt")));

    EXPECT_TRUE(RenameFile(dir("a.txt"), dir("c.txt")));
    EXPECT_EQ(readFile(dir("c.txt")), "a");
    EXPECT_FALSE(RenameFile(dir("missing"), dir("d.txt")));

    ASSERT_TRUE(QDir().mkpath(dir("Old/inner")));
    EXPECT_TRUE(RenameFile(dir("old"), dir("New")));
    EXPECT_TRUE(QFileInfo(dir("New/inner")).isDir());
}

TEST_F(Files, FindFileNoCase) {
    ASSERT_TRUE(QDir().mkpath(dir("Alpha")));
    writeFile(dir("Alpha/Beta.TXT"), "");
    writeFile(dir("Alpha/gamma.ini"), "");
    writeFile(dir("Alpha/Gamma.INI"), "");
    const struct {
        QString in, out;
    } cases[] = {
        {dir("Alpha/Beta.TXT"), dir("Alpha/Beta.TXT")},
        {dir("alpha/BETA.txt"), dir("Alpha/Beta.TXT")},
        {dir("ALPHA/"), dir("Alpha/")},
        {dir("alpha/../ALPHA/beta.txt"), dir("Alpha/Beta.TXT")},
        {dir("alpha/Gamma.INI"), dir("Alpha/Gamma.INI")},  // the exact name wins
        {dir("alpha/gamma.ini"), dir("Alpha/gamma.ini")},
        {dir("alpha/GAMMA.ini"), dir("Alpha/Gamma.INI")},  // else the first by name
        {dir("alpha/missing.txt"), dir("alpha/missing.txt")},
        {dir("alpha/beta.txt/x"), dir("alpha/beta.txt/x")},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindFileNoCase(c.in), c.out) << c.in.toStdString();
}
