#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "tests/support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <climits>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>

using namespace plat;

namespace {

// A byte string that may hold NUL bytes.
template <size_t N>
QByteArray bin(const char (&s)[N]) {
    return QByteArray(s, N - 1);
}

// Text as UTF-16LE bytes, code unit by code unit (an unpaired surrogate too).
QByteArray utf16(const QString& text) {
    QByteArray out;
    for (QChar c : text)
        out += char(c.unicode() & 0xFF), out += char(c.unicode() >> 8);
    return out;
}

class Profile : public ::testing::Test {
protected:
    QString path() const { return home.file("t.ini"); }

    void put(const QByteArray& bytes) const {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QByteArray bytes() const {
        QFile f(path());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }

    QString get(const QString& section, const QString& key) const {
        return GetPrivateProfileString(section, key, "<none>", path());
    }

    testsupport::TempHome home;
};

}  // namespace

TEST_F(Profile, ReadsWhateverTheFileHolds) {
    const QByteArray longLine(100000, 'x');
    const QByteArray longValue(100000, 'y');
    const struct {
        const char* what;
        QByteArray file;
        QString section, key, expected;
    } cases[] = {
        {"CRLF", "[S]\r\nk=v\r\n", "S", "k", "v"},
        {"LF", "[S]\nk=v\n", "S", "k", "v"},
        {"CR", "[S]\rk=v\r", "S", "k", "v"},
        {"no final break", "[S]\r\nk=v", "S", "k", "v"},
        {"binary garbage", bin("\x00\xff\x01]=[\r\n[S]\r\n\x00\x81 junk\r\nk=v"), "S", "k", "v"},
        {"NUL in a value", bin("[S]\r\nk=a\0b"), "S", "k", QString::fromLatin1("a\0b", 3)},
        {"huge lines", "[S]\r\n" + longLine + "\r\nk=" + longValue, "S", "k", QString::fromLatin1(longValue)},
        {"key before any section", "k=top\r\n[S]\r\n", "S", "k", "<none>"},
        {"first of duplicate sections", "[S]\r\nk=1\r\n[T]\r\n[s]\r\nk=2\r\nj=3\r\n", "S", "k", "1"},
        {"later duplicate section unseen", "[S]\r\nk=1\r\n[s]\r\nj=3\r\n", "S", "j", "<none>"},
        {"first of duplicate keys", "[S]\r\nK=1\r\nk=2\r\n", "S", "k", "1"},
        {"= inside the value", "[S]\r\nk = a=b \r\n", "S", "k", "a=b"},
        {"blanks around names", " \t[ S ] tail\r\n\t k \t=\t v w \r\n", "S", "k", "v w"},
        {"names ignore case", "[SeTuP]\r\nKeY=v\r\n", "setup", "KEY", "v"},
        {"comments", "[S]\r\n;k=1\r\n  ;k=2\r\nk=3\r\n", "S", "k", "3"},
        {"line without =", "[S]\r\nk\r\nk=v\r\n", "S", "k", "v"},
        {"[ without ]", "[S\r\nk=v\r\n", "S", "k", "v"},
        {"[ without ] ends a section", "[S]\r\n[T\r\nk=v\r\n", "S", "k", "<none>"},
        {"double quotes", "[S]\r\nk=\" a b \"\r\n", "S", "k", " a b "},
        {"single quotes", "[S]\r\nk='x'\r\n", "S", "k", "x"},
        {"unmatched quotes kept", "[S]\r\nk=\"x'\r\n", "S", "k", "\"x'"},
        {"a lone quote kept", "[S]\r\nk=\"\r\n", "S", "k", "\""},
        {"empty value", "[S]\r\nk=\r\n", "S", "k", ""},
        {"Windows-1252", "[S]\r\nk=caf\xE9 \x80\r\n", "S", "k", QString::fromUtf8("café €")},
        {"empty file", "", "S", "k", "<none>"},
    };
    for (const auto& c : cases) {
        put(c.file);
        EXPECT_EQ(get(c.section, c.key), c.expected) << c.what;
    }
    QFile::remove(path());
    EXPECT_EQ(get("S", "k"), "<none>") << "missing file";
}

TEST_F(Profile, ListsSectionsKeysAndPairsInFileOrder) {
    put("k0=x\r\n[A]\r\nb=1\r\nA= 2 \r\nB=3\r\n;c=4\r\nnoise\r\n[B]\r\nz=9\r\n[a]\r\nq=5\r\n");
    EXPECT_EQ(GetPrivateProfileSectionNames(path()), (QStringList{"A", "B"}));
    EXPECT_EQ(GetPrivateProfileSectionKeys("a", path()), (QStringList{"b", "A"}));
    EXPECT_EQ(GetPrivateProfileSection("A", path()), (QStringList{"b=1", "A=2", "noise"}));
    EXPECT_EQ(GetPrivateProfileSectionKeys("C", path()), QStringList());
    EXPECT_EQ(GetPrivateProfileSectionNames(home.file("none.ini")), QStringList());
}

TEST_F(Profile, WritesChangeOnlyTheirLine) {
    const QByteArray raw = bin("\xFF\x81\x00 raw");
    const QByteArray base = "; settings\r\ntop=1\r\n\r\n[A]\r\none=1\r\ngarbage line\r\n" + raw +
                            "\r\n\r\n\r\n[B]\r\ntwo = 2 \r\n";
    const QByteArray dup = "[S]\r\nk=1\r\nk=2\r\n[T]\r\n[s]\r\nk=3\r\n";
    enum Op { Write, Delete, Erase };
    const struct {
        const char* what;
        QByteArray before;
        Op op;
        QString section, key, value;
        QByteArray after;
    } cases[] = {
        {"replace keeps the spelling", base, Write, "a", "ONE", "x", QByteArray(base).replace("one=1", "one=x")},
        {"replace a blank-padded line", base, Write, "B", "two", "3", QByteArray(base).replace("two = 2 ", "two=3")},
        {"same value", base, Write, "A", "one", "1", base},
        {"new key after the last non-blank line", base, Write, "A", "new", "n",
         QByteArray(base).replace(raw + "\r\n", raw + "\r\nnew=n\r\n")},
        {"new key in the last section", base, Write, "B", "k", "v", base + "k=v\r\n"},
        {"new section at the end", base, Write, " C ", " k ", "v", base + "[C]\r\nk=v\r\n"},
        {"delete a key", base, Delete, "A", "One", "", QByteArray(base).replace("one=1\r\n", "")},
        {"delete a missing key", base, Delete, "A", "none", "", base},
        {"erase a section", base, Erase, "a", "", "", QByteArray(base).replace("[A]\r\none=1\r\ngarbage line\r\n" + raw + "\r\n\r\n\r\n", "")},
        {"erase a missing section", base, Erase, "Z", "", "", base},
        {"first duplicate key replaced", dup, Write, "S", "k", "x", QByteArray(dup).replace("k=1", "k=x")},
        {"first duplicate section grows", dup, Write, "s", "j", "y", QByteArray(dup).replace("k=2\r\n", "k=2\r\nj=y\r\n")},
        {"delete removes the key from the first section", dup, Delete, "S", "K", "", "[S]\r\n[T]\r\n[s]\r\nk=3\r\n"},
        {"erase removes the first section", dup, Erase, "S", "", "", "[T]\r\n[s]\r\nk=3\r\n"},
        {"erase keeps the comments inside", "[A]\r\n; why\r\nk=1\r\nbare\r\n;end\r\n[B]\r\n", Erase, "A", "", "",
         "; why\r\n;end\r\n[B]\r\n"},
        {"untouched line ends kept, new lines end as the first", "[S]\nk=1\n\n;c\r[T]\r\nk=2", Write, "T", "k", "3",
         "[S]\nk=1\n\n;c\r[T]\r\nk=3\n"},
        {"a last line without line end gets one before a new line", "[S]\r\nk=1", Write, "S", "j", "2",
         "[S]\r\nk=1\r\nj=2\r\n"},
        {"Windows-1252 on disk", "", Write, "S", "k", QString::fromUtf8("café €"), "[S]\r\nk=caf\xE9 \x80\r\n"},
    };
    for (const auto& c : cases) {
        put(c.before);
        const bool ok = c.op == Write    ? WritePrivateProfileString(c.section, c.key, c.value, path())
                        : c.op == Delete ? DeletePrivateProfileKey(c.section, c.key, path())
                                         : ErasePrivateProfileSection(c.section, path());
        EXPECT_TRUE(ok) << c.what;
        EXPECT_EQ(bytes(), c.after) << c.what;
    }
}

TEST_F(Profile, WrittenValuesReadBack) {
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "1", path()));
    EXPECT_TRUE(WritePrivateProfileString("S", "j", "two words", path()));
    EXPECT_TRUE(WritePrivateProfileString("s", "K", "3", path()));
    EXPECT_EQ(get("S", "k"), "3");
    EXPECT_EQ(get("S", "j"), "two words");
    EXPECT_TRUE(DeletePrivateProfileKey("S", "k", path()));
    EXPECT_EQ(get("S", "k"), "<none>");
    EXPECT_TRUE(ErasePrivateProfileSection("S", path()));
    EXPECT_EQ(get("S", "j"), "<none>");
}

TEST_F(Profile, RefusesWhatTheFileCouldNotHold) {
    const QByteArray base = "[S]\r\nk=1\r\n";
    const struct {
        QString section, key, value;
    } cases[] = {
        {"a]b", "k", "v"}, {"", "k", "v"},   {" ", "k", "v"},       {"S\n", "k", "v"},
        {"S", "", "v"},    {"S", "k=x", "v"}, {"S", ";k", "v"},      {"S", "[k", "v"},
        {"S", "k\r", "v"}, {"S", "k", "a\r\n[evil]\r\nx=1"},          {"S", "k", "a\nb"},
    };
    for (const auto& c : cases) {
        put(base);
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path()))
            << c.section.toStdString() << "/" << c.key.toStdString();
        EXPECT_EQ(bytes(), base);
    }
}

TEST_F(Profile, WritingNeedsAnExistingFolderAndFile) {
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", home.file("missing/x.ini")));
    EXPECT_FALSE(QDir(home.file("missing")).exists());
    ASSERT_TRUE(QDir(home.path()).mkdir("folder.ini"));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", home.file("folder.ini")));
    EXPECT_FALSE(WritePrivateProfileString("S", "k", "v", ""));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "d", home.file("folder.ini")), "d");
}

TEST_F(Profile, BareNamesLiveInTheWindowsFolder) {
    EXPECT_TRUE(WritePrivateProfileString("LO", "UN", "sa", "vantorx"));
    const QDir windows(GetWindowsDirectory());
    EXPECT_EQ(windows.entryList(QDir::Files), QStringList{"vantorx"}) << "no lock file left behind";
    EXPECT_EQ(GetPrivateProfileString("lo", "un", "", "VANTORX"), "sa");
    EXPECT_TRUE(WritePrivateProfileString("LO", "UC", "x", "VantorX"));
    EXPECT_EQ(windows.entryList(QDir::Files), QStringList{"vantorx"}) << "the existing file is reused";
    EXPECT_EQ(GetPrivateProfileString("LO", "UC", "", windows.filePath("vantorx")), "x");
}

TEST_F(Profile, MaxCharsCutsTheResult) {
    const QString value(300, 'v');
    ASSERT_TRUE(WritePrivateProfileString("S", "k", value, path()));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", path(), 255), value.left(255));
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", path()), value);
    EXPECT_EQ(GetPrivateProfileString("S", "none", "default", path(), 3), "def");
    EXPECT_EQ(GetPrivateProfileString("S", "k", "", path(), 0), "");
}

TEST_F(Profile, IntegersTakeTheLeadingDigits) {
    const struct {
        QString text;
        int expected;
    } cases[] = {
        {"12abc", 12},          {" 7 ", 7},           {"1", 1},
        {"0", 0},               {"-5", -5},           {"+5", 5},
        {"0x10", 16},           {"0X1f", 31},         {"0x", 0},
        {"", -9},               {"abc", -9},
        {"-", -9},              {"- 5", -9},          {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN}, {"99999999999999999999", INT_MAX}, {"-99999999999999999999", INT_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ProfileStrToInt(c.text, -9), c.expected) << c.text.toStdString();

}

// GetPrivateProfileInt answers as Windows does: the default only when there is no value, 0 for
// one without digits, and numbers wrapped to 32 bits.
TEST_F(Profile, ProfileIntegersReadAsWindowsReadsThem) {
    const struct {
        QByteArray line;
        int def;
        unsigned expected;
    } cases[] = {
        {"k= 42 ", 0, 42},           {"k=garbage", 3, 0},             {"k=B4294967297", 1, 0},
        {"k=42A94967297", -1, 42},   {"k=12abc", 5, 12},              {"k=1.9", 5, 1},
        {"k=-1", 1, 0xFFFFFFFFu},    {"k=+1", -1, 1},                 {"k=2147483648", 0, 2147483648u},
        {"k=4294967296", -1, 0},     {"k=4294967297", -1, 1},         {"k=-4294967297", 1, 0xFFFFFFFFu},
        {"k=0x1F", 0, 31},           {"k=\"55\"", 5, 55},              {"k=", 17, 17},
        {"k=   ", 18, 18},           {"k", 19, 19},                   {"other=1", 4, 4},
    };
    for (const auto& c : cases) {
        put("[S]\r\n" + c.line + "\r\n");
        EXPECT_EQ(static_cast<unsigned>(GetPrivateProfileInt("S", "k", c.def, path())), c.expected)
            << c.line.toStdString();
    }
}

// Windows programs write profiles in UTF-16LE or UTF-8 behind a byte-order mark; such a file
// reads as what it holds and a write keeps its form, byte for byte where it changes nothing.
TEST_F(Profile, UnicodeFilesKeepTheirForm) {
    const QString zoe = QString::fromUtf8("Zo\u00eb \u4e2d\u6587 \U0001F600");
    const QString before = "; written by a Windows program\r\n[Setup]\r\nName=" + zoe +
                           "\r\nCount=7\r\n\r\n[Other]\r\nk=v\r\n";
    const QByteArray bom16 = "\xFF\xFE";
    const QByteArray bom8 = "\xEF\xBB\xBF";
    const struct {
        const char* what;
        QByteArray mark;
        std::function<QByteArray(const QString&)> encode;
    } forms[] = {
        {"UTF-16LE", bom16, utf16},
        {"UTF-8", bom8, [](const QString& t) { return t.toUtf8(); }},
    };
    for (const auto& f : forms) {
        put(f.mark + f.encode(before));
        EXPECT_EQ(get("setup", "name"), zoe) << f.what;
        EXPECT_EQ(GetPrivateProfileInt("Setup", "Count", 0, path()), 7) << f.what;
        EXPECT_EQ(GetPrivateProfileSectionNames(path()), (QStringList{"Setup", "Other"})) << f.what;

        ASSERT_TRUE(WritePrivateProfileString("Setup", "Count", "8", path())) << f.what;
        ASSERT_TRUE(WritePrivateProfileString("Setup", "City", QString::fromUtf8("K\u00f6ln"), path())) << f.what;
        QString after = before;
        after.replace("Count=7\r\n", "Count=8\r\nCity=" + QString::fromUtf8("K\u00f6ln") + "\r\n");
        EXPECT_EQ(bytes(), f.mark + f.encode(after)) << f.what;
        EXPECT_EQ(get("Setup", "Name"), zoe) << f.what;

        ASSERT_TRUE(ErasePrivateProfileSection("Other", path())) << f.what;
        ASSERT_TRUE(DeletePrivateProfileKey("Setup", "City", path())) << f.what;
        after.replace("City=" + QString::fromUtf8("K\u00f6ln") + "\r\n", "").replace("[Other]\r\nk=v\r\n", "");
        EXPECT_EQ(bytes(), f.mark + f.encode(after)) << f.what;
    }

    // A UTF-16 file with an unpaired surrogate and an odd last byte keeps both through a write.
    const QByteArray odd = bom16 + utf16("[S]\r\nk=") + QByteArray("\x00\xD8", 2) + utf16("\r\n") + QByteArray("\x41", 1);
    put(odd);
    ASSERT_TRUE(WritePrivateProfileString("S", "j", "1", path()));
    EXPECT_EQ(bytes(), bom16 + utf16("[S]\r\nk=") + QByteArray("\x00\xD8", 2) + utf16("\r\nj=1\r\n") +
                           QByteArray("\x41", 1));
}

TEST_F(Profile, UnicodeLinesEndInCodeUnitsNotBytes) {
    const QByteArray bom16 = "\xFF\xFE";
    // A last line without a line end whose last code unit has a byte of CR or LF in it, or that
    // an odd byte follows: a key written after it is a line of its own, the value before it
    // keeps its text, and the odd byte (no character) goes where it would shift what follows.
    const struct {
        const char* what;
        QString value;
        QByteArray tail;
    } cases[] = {
        {"U+0D2E ends in 0x0D", QString(QChar(0x0D2E)), {}},
        {"U+0A0A ends in 0x0A", QString(QChar(0x0A0A)), {}},
        {"U+0D0A ends in LF CR", QString("x") + QChar(0x0D0A), {}},
        {"an odd last byte", "v", QByteArray("\x0A", 1)},
        {"an odd byte after U+0D2E", QString(QChar(0x0D2E)), QByteArray("\x41", 1)},
    };
    for (const auto& c : cases) {
        for (const bool newSection : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (newSection ? ", new section" : ""));
            put(bom16 + utf16("[S]\r\nk=" + c.value) + c.tail);
            EXPECT_EQ(get("S", "k"), c.value);
            const QString section = newSection ? "T" : "S";
            ASSERT_TRUE(WritePrivateProfileString(section, "j", "1", path()));
            EXPECT_EQ(get("S", "k"), c.value);
            EXPECT_EQ(get(section, "j"), "1");
            const QString added = newSection ? "[T]\r\nj=1\r\n" : "j=1\r\n";
            EXPECT_EQ(bytes(), bom16 + utf16("[S]\r\nk=" + c.value + "\r\n" + added));
        }
    }
}

TEST_F(Profile, ReadsSeeChangesMadeOutside) {
    put("[S]\r\nk=1\r\n");
    EXPECT_EQ(get("S", "k"), "1");
    {
        // Replaced as our own writes do, with the same size and within the same clock tick.
        struct stat before;
        ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &before), 0);
        QSaveFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[S]\r\nk=2\r\n");
        ASSERT_TRUE(f.commit());
        const timespec times[2] = {before.st_atim, before.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path()).constData(), times, 0), 0);
    }
    EXPECT_EQ(get("S", "k"), "2");
    put("[S]\r\nk=30\r\n");  // rewritten in place
    EXPECT_EQ(get("S", "k"), "30");
    EXPECT_TRUE(WritePrivateProfileString("S", "k", "4", path()));
    put(QByteArray(bytes()).replace("k=4", "k=55"));
    EXPECT_EQ(get("S", "k"), "55");
    QFile::remove(path());
    EXPECT_EQ(get("S", "k"), "<none>");
}
