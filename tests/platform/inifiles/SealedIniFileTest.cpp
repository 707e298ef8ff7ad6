/*
 * Checks the sealed saved-login store. Values written through TSealedIniFile must come back from
 * ReadString, while the profile underneath holds only upper-case hex that differs between writes
 * of the same value and shows nothing of the value itself. Reads fall back to the caller's default
 * when a stored form is missing, empty, damaged or sealed under another key. The fixture gives
 * each test its own temporary home, where a 32-byte per-user key lives in keys/<uid>.key. raw and
 * putRaw reach the profile directly to inspect or plant stored forms. Section and key names are
 * cut to 127 characters, and bad writes throw EIniFileException.
 */
#include "platform/inifiles/SealedIniFile.h"
#include "platform/files/Folders.h"
#include "platform/inifiles/Profile.h"
#include "tests/support/TempHome.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using plat::ByteToHex;
using plat::SavedLoginFile;

class SavedLoginStore : public ::testing::Test {
protected:
    // Reads the stored form straight from the saved-login profile, past the store, so a test can
    // check what is actually kept on disk.
    QString raw(const QString& section, const QString& key) const {
        return plat::GetPrivateProfileString(section, key, QString(), SavedLoginFile);
    }
    // Plants a stored form directly, so a test can put damaged text where a sealed value should
    // be; the ASSERT ends the test if the write itself fails.
    void putRaw(const QString& section, const QString& key, const QString& value) {
        ASSERT_TRUE(plat::WritePrivateProfileString(section, key, value, SavedLoginFile));
    }
    // The key's name holds the running user's numeric id, so every user of the machine gets a
    // separate key file under the temporary home.
    QString keyFile() const { return home.file("keys/" + QString::number(::getuid()) + ".key"); }

    // Declared before store, so by the language's member order the temporary home is built before
    // the store and destroyed after it.
    testsupport::TempHome home;
    plat::TSealedIniFile store;
};

TEST_F(SavedLoginStore, ValuesRoundTripAndAreStoredAsUpperCaseHexOnly) {
    // Plain text, text holding ; } = and %s, letters from two non-ASCII scripts, and 99
    // characters, which is the longest tested value that still stores (100 is refused further
    // down).
    const QStringList values = {"scott", "p;w}d=%s", "Gr\u00fc\u00dfe \u4e2d", QString(99, 'x')};
    for (const QString& value : values) {
        store.WriteString("MyDSN", "UP", value);
        EXPECT_EQ(store.ReadString("MyDSN", "UP", "def"), value);
        const QString stored = raw("MyDSN", "UP");
        // The stored form must be whole bytes of upper-case hex and at most 255 characters, since
        // a 256-character entry is too long to read back. It must also not contain the value's own
        // UTF-8 hex in any case, so plain encoding would fail here.
        EXPECT_TRUE(QRegularExpression("^([0-9A-F]{2})+$").match(stored).hasMatch()) << stored.toStdString();
        EXPECT_LE(stored.size(), 255);
        EXPECT_FALSE(stored.contains(QString::fromLatin1(value.toUtf8().toHex()), Qt::CaseInsensitive));
    }
    // The same value sealed twice gives two different stored forms.
    store.WriteString("A", "UN", "same");
    store.WriteString("B", "UN", "same");
    EXPECT_NE(raw("A", "UN"), raw("B", "UN"));
    // Besides the profile entry, a write leaves a file of the name checked here in the folder that
    // GetWindowsDirectory reports.
    EXPECT_TRUE(QFile::exists(plat::GetWindowsDirectory() + "/vantorx"));
}

TEST_F(SavedLoginStore, MissingAndEmptyValuesReadAsTheDefault) {
    EXPECT_EQ(store.ReadString("NeverUsed", "UN", "Admin"), "Admin");
    EXPECT_EQ(store.ReadString("LO", "UN", "sa"), "sa");
    store.WriteString("LO", "UC", "secret");
    store.WriteString("LO", "UC", "");
    // Writing an empty value leaves an empty stored form rather than removing the key, so the
    // entry exists yet still reads as the default.
    EXPECT_EQ(raw("LO", "UC"), "");
    EXPECT_TRUE(store.ValueExists("LO", "UC"));
    EXPECT_EQ(store.ReadString("LO", "UC", "dflt"), "dflt");
}

TEST_F(SavedLoginStore, AValueThatCannotBeOpenedReadsAsTheDefault) {
    store.WriteString("DSN", "UP", "secret");
    const QString good = raw("DSN", "UP");
    QString flipped = good;
    // Swaps one hex digit in the middle (A becomes B, anything else becomes A), so the text stays
    // valid hex of the right length and only the check on its content can catch the change.
    flipped[40] = flipped[40] == 'A' ? 'B' : 'A';
    const struct {
        const char* what;
        QString stored;
    } cases[] = {
        {"not hex", "ZZ" + good.mid(2)},
        {"blank inside", good.left(10) + " " + good.mid(11)},
        {"cut short", good.left(good.size() - 2)},
        {"odd length", good + "A"},
        {"changed byte", flipped},
        {"too short to hold a tag", "00112233"},
        {"longer than a read returns", QString(256, 'A')},
    };
    // Every damaged form in turn replaces the good one, and each must read as the default rather
    // than throw or return altered text.
    for (const auto& c : cases) {
        putRaw("DSN", "UP", c.stored);
        EXPECT_EQ(store.ReadString("DSN", "UP", "dflt"), "dflt") << c.what;
    }
    // Either case of digits decodes.
    putRaw("DSN", "UP", good.toLower());
    EXPECT_EQ(store.ReadString("DSN", "UP", "dflt"), "secret");
}

TEST_F(SavedLoginStore, AnotherUsersKeyGivesTheDefault) {
    store.WriteString("DSN", "UN", "scott");
    ASSERT_TRUE(QFile::exists(keyFile()));
    // Another user's key: the value was sealed with a key this user does not hold.
    ASSERT_TRUE(QFile::remove(keyFile()));
    EXPECT_EQ(store.ReadString("DSN", "UN", "Admin"), "Admin");
    store.WriteString("DSN", "UN", "tiger");
    EXPECT_EQ(store.ReadString("DSN", "UN", "Admin"), "tiger");

    // A damaged key file is replaced on the next use.
    QFile damaged(keyFile());
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("short");
    damaged.close();
    // Five bytes instead of the 32 a key holds: the read falls back to the default, and the
    // following write replaces the key so that the value reads back.
    EXPECT_EQ(store.ReadString("DSN", "UN", "Admin"), "Admin");
    store.WriteString("DSN", "UN", "again");
    EXPECT_EQ(store.ReadString("DSN", "UN", "Admin"), "again");
}

TEST_F(SavedLoginStore, TheKeyIsReadableByItsOwnerOnly) {
    store.WriteString("DSN", "UN", "scott");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile()).constData(), &st), 0);
    // Only the permission bits are compared: 0600 for the key file (owner read and write) and 0700
    // for its folder. The key itself must be exactly 32 bytes.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    ASSERT_EQ(::stat(QFile::encodeName(home.file("keys")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SavedLoginStore, NamesAreCutAndBadWritesRaise) {
    const QString longSection(200, 's');
    // A 200-character section and a 130-character key are kept cut to their first 127 characters,
    // so reading with the cut names finds the value.
    store.WriteString(longSection, QString(130, 'k'), "v");
    EXPECT_EQ(store.ReadString(longSection.left(127), QString(127, 'k'), "d"), "v");

    const struct {
        QString section, value, message;
    } cases[] = {
        {"bad]section", "v", "Unable to write to vantorx"},
        {"DSN", QString(100, 'x'), "Value too long to store in vantorx"},
    };
    // Each bad write must throw EIniFileException with exactly the given message; reaching
    // ADD_FAILURE means nothing was thrown. The final read shows that the refused 100-character
    // value left nothing behind.
    for (const auto& c : cases) {
        try {
            store.WriteString(c.section, "UP", c.value);
            ADD_FAILURE() << c.message.toStdString();
        } catch (const plat::EIniFileException& e) {
            EXPECT_EQ(e.Message(), c.message);
        }
    }
    EXPECT_EQ(store.ReadString("DSN", "UP", "d"), "d");
}

// Two digits, high nibble first, upper case even for the literal 0x1b: 0x1b gives 1B, never B1 or
// 1b.
TEST(ByteToHexText, HighDigitFirstUpperCase) {
    EXPECT_EQ(ByteToHex(0x00), "00");
    EXPECT_EQ(ByteToHex(0xAF), "AF");
    EXPECT_EQ(ByteToHex(0x1b), "1B");
    EXPECT_EQ(ByteToHex(0xFF), "FF");
}

}  // namespace
