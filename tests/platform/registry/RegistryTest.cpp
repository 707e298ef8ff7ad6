#include "platform/registry/Registry.h"

#include "tests/support/TempHome.h"
#include "tests/support/Printers.h"

#include <QFile>
#include <gtest/gtest.h>

#include <functional>
#include <sys/wait.h>
#include <unistd.h>

using namespace plat;

namespace {

class Registry : public ::testing::Test {
protected:
    QByteArray hiveBytes(const QString& hive = "HKEY_CURRENT_USER") const {
        QFile file(home.file("registry/" + hive + ".json"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void setHiveBytes(const QByteArray& bytes) const {
        QFile file(home.file("registry/HKEY_CURRENT_USER.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }

    testsupport::TempHome home;
};

// Runs action and returns the message of the ERegistryException it raises ("" if none).
QString RegistryError(const std::function<void()>& action) {
    try {
        action();
    } catch (const ERegistryException& e) {
        return e.Message();
    }
    return {};
}

TEST_F(Registry, ValuesRoundTripWithTheirTypesInCreationOrder) {
    QByteArray allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes.append(static_cast<char>(b));
    {
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey("\\Software\\Microsoft\\Jet\\4.0\\Engines\\Excel", true));
        reg.WriteString("ImportMixedTypes", "Text");
        reg.WriteInteger("TypeGuessRows", 0);
        reg.WriteInteger("Min", INT32_MIN);
        reg.WriteInteger("Max", INT32_MAX);
        reg.WriteBinaryData("Bytes", allBytes);
        reg.WriteBinaryData("NoBytes", {});
        reg.WriteString("", "default");
        reg.WriteString("Empty", "");
        // Overwriting with another type keeps the place and the first spelling.
        reg.WriteString("MIN", "now text");
    }
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Microsoft\\Jet\\4.0\\Engines\\Excel"));
    EXPECT_EQ(reg.GetValueNames(),
              QStringList({"ImportMixedTypes", "TypeGuessRows", "Min", "Max", "Bytes", "NoBytes", "", "Empty"}));
    EXPECT_EQ(reg.ReadString("ImportMixedTypes"), "Text");
    EXPECT_EQ(reg.ReadInteger("TypeGuessRows"), 0);
    EXPECT_EQ(reg.ReadString("Min"), "now text");
    EXPECT_EQ(reg.ReadInteger("Max"), INT32_MAX);
    EXPECT_EQ(reg.ReadBinaryData("Bytes"), allBytes);
    EXPECT_EQ(reg.ReadBinaryData("NoBytes"), QByteArray());
    EXPECT_EQ(reg.ReadString(""), "default");
    EXPECT_TRUE(reg.ValueExists("Empty"));
    EXPECT_EQ(reg.GetDataType("Min"), TRegDataType::rdString);
    EXPECT_EQ(reg.GetDataType("Max"), TRegDataType::rdInteger);
    EXPECT_EQ(reg.GetDataType("Bytes"), TRegDataType::rdBinary);
    EXPECT_EQ(reg.GetDataType("Missing"), TRegDataType::rdUnknown);
}

TEST_F(Registry, DefaultValueIsDeletedLikeAnyOther) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.OpenKey("BrindleX.Control\\CLSID", true));
    reg.WriteString("", "{8E27C92B-1264-101C-8A2F-040224009C02}");
    EXPECT_TRUE(reg.ValueExists(""));
    EXPECT_TRUE(reg.DeleteValue(""));
    EXPECT_FALSE(reg.DeleteValue(""));
    EXPECT_FALSE(reg.ValueExists(""));
    EXPECT_EQ(reg.ReadString(""), "");
}

TEST_F(Registry, NamesIgnoreCaseAndKeepTheirFirstSpelling) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\x", true));
    reg.WriteString("Path", "one");
    ASSERT_TRUE(reg.OpenKey("\\software\\X", true));
    reg.WriteString("PATH", "two");
    EXPECT_EQ(reg.GetValueNames(), QStringList({"Path"}));
    EXPECT_EQ(reg.ReadString("path"), "two");
    EXPECT_EQ(reg.CurrentPath(), "software\\X");
    ASSERT_TRUE(reg.OpenKey("\\", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList({"SOFTWARE"}));
    EXPECT_TRUE(reg.KeyExists("Software\\X"));
}

TEST_F(Registry, PathsAreAbsoluteOrRelativeToTheOpenKey) {
    struct Case {
        QString open;  // opened first; null: no key open
        QString path;
        QString expected;
    };
    const Case cases[] = {
        {{}, "A\\B", "A\\B"},
        {{}, "\\A\\B", "A\\B"},
        {"\\Top", "A\\B", "Top\\A\\B"},
        {"\\Top", "\\A\\B", "A\\B"},
        {"\\Top", "/A/B", "A\\B"},
        {"\\Top", "A//B\\\\", "Top\\A\\B"},
        {"\\Top", "", "Top"},
        {"\\Top", "\\", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.open.toStdString() + " then " + c.path.toStdString());
        TRegistry reg;
        if (!c.open.isNull()) {
            ASSERT_TRUE(reg.OpenKey(c.open, true));
        }
        ASSERT_TRUE(reg.OpenKey(c.path, true));
        EXPECT_EQ(reg.CurrentPath(), c.expected);
        EXPECT_TRUE(reg.KeyExists("\\" + c.expected));
    }
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("B"));  // made only below A
    ASSERT_TRUE(reg.OpenKey("\\Top\\A", false));
    EXPECT_TRUE(reg.KeyExists("B"));
    EXPECT_FALSE(reg.OpenKey("Missing", false));
    EXPECT_EQ(reg.CurrentPath(), "Top\\A");  // a failed open leaves the key open
}

TEST_F(Registry, RootKeysAreSeparateHives) {
    TRegistry reg(HKEY_CLASSES_ROOT);
    ASSERT_TRUE(reg.CreateKey("\\CLSID\\{0}\\InprocServer32"));
    EXPECT_TRUE(reg.OpenKey("\\CLSID", false));
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(reg.HasOpenKey());
    EXPECT_FALSE(reg.KeyExists("\\CLSID"));
    reg.SetRootKey(0x80000003u);
    EXPECT_NE(RegistryError([&] { reg.KeyExists("\\CLSID"); }), "");
}

TEST_F(Registry, DeleteKeyRemovesTheWholeTree) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    reg.WriteString("v", "x");
    ASSERT_TRUE(reg.CreateKey("\\A\\D"));
    ASSERT_TRUE(reg.OpenKey("\\A\\B", false));
    EXPECT_TRUE(reg.HasSubKeys());

    TRegistry other;
    EXPECT_TRUE(other.DeleteKey("\\a\\b"));
    EXPECT_FALSE(other.DeleteKey("\\A\\B"));
    EXPECT_FALSE(other.DeleteKey("\\"));
    EXPECT_FALSE(other.KeyExists("\\A\\B\\C"));
    ASSERT_TRUE(other.OpenKey("\\A", false));
    EXPECT_EQ(other.GetKeyNames(), QStringList({"D"}));

    // The key left open in the first object is gone: it reads empty and refuses writes.
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_NE(RegistryError([&] { reg.WriteString("v", "y"); }), "");
    EXPECT_FALSE(reg.KeyExists("\\A\\B"));
    ASSERT_TRUE(reg.OpenKey("\\A\\B\\C", true));
    EXPECT_FALSE(reg.ValueExists("v"));
}

TEST_F(Registry, WritesNeedAKeyOpenForWriting) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\X", true));
        reg.WriteString("v", "kept");
    }
    const QByteArray before = hiveBytes();
    const std::pair<const char*, std::function<void(TRegistry&)>> writes[] = {
        {"WriteString", [](TRegistry& r) { r.WriteString("v", "new"); }},
        {"WriteInteger", [](TRegistry& r) { r.WriteInteger("v", 1); }},
        {"WriteBinaryData", [](TRegistry& r) { r.WriteBinaryData("v", "1"); }},
        {"DeleteValue", [](TRegistry& r) { r.DeleteValue("v"); }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        TRegistry none;
        EXPECT_TRUE(RegistryError([&] { write(none); }).contains("'v'"));
        TRegistry readOnly;
        ASSERT_TRUE(readOnly.OpenKeyReadOnly("\\Software\\X"));
        EXPECT_TRUE(RegistryError([&] { write(readOnly); }).contains("read-only"));
    }
    EXPECT_EQ(hiveBytes(), before);
}

TEST_F(Registry, MissingAndMistypedReads) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\K", true));
    reg.WriteString("Text", "t");
    reg.WriteInteger("Number", 7);
    reg.WriteBinaryData("Bytes", "b");
    EXPECT_EQ(reg.ReadString("Missing"), "");

    const std::pair<QString, std::function<void()>> reads[] = {
        {"Missing", [&] { reg.ReadInteger("Missing"); }},
        {"Missing", [&] { reg.ReadBinaryData("Missing"); }},
        {"Number", [&] { reg.ReadString("Number"); }},
        {"Bytes", [&] { reg.ReadString("Bytes"); }},
        {"Text", [&] { reg.ReadInteger("Text"); }},
        {"Bytes", [&] { reg.ReadInteger("Bytes"); }},
        {"Text", [&] { reg.ReadBinaryData("Text"); }},
        {"Number", [&] { reg.ReadBinaryData("Number"); }},
    };
    for (const auto& [name, read] : reads) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(RegistryError(read).contains("'" + name + "'"));
    }
    TRegistry closed;
    EXPECT_EQ(closed.ReadString("Text"), "");
    EXPECT_NE(RegistryError([&] { closed.ReadInteger("Number"); }), "");
}

TEST_F(Registry, DamagedHiveReadsEmptyAndIsNeverOverwritten) {
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("\\Software\\Kept", true));
        reg.WriteString("Path", "/opt/brindle");
    }
    const QByteArray valid = hiveBytes();
    const QByteArray damaged[] = {
        valid.left(valid.size() / 2),
        QByteArray("\x00\xff\x13garbage\x89PNG", 13),
        QByteArray(),
        "[]",
        R"({"values": [{"name": "n", "type": "integer", "value": 1.5}]})",
        R"({"values": [{"name": "n", "type": "binary", "value": "0g"}]})",
        R"({"values": [{"name": "n", "type": "colour", "value": "red"}]})",
        R"({"subkeys": [{"values": []}]})",
        R"({"subkeys": {"name": "x"}})",
    };
    const QString hivePath = home.file("registry/HKEY_CURRENT_USER.json");
    for (const QByteArray& bytes : damaged) {
        SCOPED_TRACE(bytes.toStdString());
        setHiveBytes(bytes);
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("\\Software"));
        EXPECT_FALSE(reg.OpenKeyReadOnly("\\Software\\Kept"));
        ASSERT_TRUE(reg.OpenKey("\\", false));
        EXPECT_EQ(reg.GetKeyNames(), QStringList());
        EXPECT_TRUE(RegistryError([&] { reg.WriteString("v", "x"); }).contains(hivePath));
        EXPECT_TRUE(RegistryError([&] { reg.OpenKey("\\New", true); }).contains(hivePath));
        EXPECT_EQ(reg.CurrentPath(), "");
        EXPECT_EQ(hiveBytes(), bytes);
    }
    setHiveBytes(valid);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Software\\Kept"));
    EXPECT_EQ(reg.ReadString("Path"), "/opt/brindle");
}

TEST_F(Registry, TwoObjectsSeeEachOthersChangesAndLoseNone) {
    TRegistry first, second;
    ASSERT_TRUE(first.OpenKey("\\Software\\Shared", true));
    ASSERT_TRUE(second.OpenKey("\\software\\shared", false));
    first.WriteString("Path", "a");
    EXPECT_EQ(second.ReadString("Path"), "a");
    for (int i = 0; i < 5; ++i) {
        first.WriteInteger(QString("first%1").arg(i), i);
        second.WriteInteger(QString("second%1").arg(i), i);
    }
    second.CreateKey("Sub");
    EXPECT_EQ(first.GetKeyNames(), QStringList({"Sub"}));
    EXPECT_EQ(first.GetValueNames(), QStringList({"Path", "first0", "second0", "first1", "second1", "first2",
                                                 "second2", "first3", "second3", "first4", "second4"}));
}

TEST_F(Registry, WritersInSeparateProcessesLoseNothing) {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("\\Shared", true));
    reg.WriteString("Seed", "x");
    ASSERT_EQ(reg.GetValueNames(), QStringList({"Seed"}));  // read before the others write

    constexpr int kWriters = 3;
    constexpr int kValues = 40;
    std::vector<pid_t> writers;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            int code = 0;
            try {
                TRegistry child;
                child.OpenKey("\\Shared", false);
                for (int i = 0; i < kValues; ++i)
                    child.WriteInteger(QString("w%1v%2").arg(w).arg(i), i);
            } catch (...) {
                code = 1;
            }
            _exit(code);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    QStringList missing;
    for (int w = 0; w < kWriters; ++w)
        for (int i = 0; i < kValues; ++i)
            if (!reg.ValueExists(QString("w%1v%2").arg(w).arg(i)))
                missing << QString("w%1v%2").arg(w).arg(i);
    EXPECT_EQ(missing, QStringList());
}

TEST_F(Registry, HostileNamesAndValuesRoundTrip) {
    const QString texts[] = {
        "say \"hi\"; it's = 'x'",
        "line1\r\nline2\n",
        "C:\\Program Files\\ACT\\",
        QString("nul") + QChar(0) + "inside",
        QString("lone ") + QChar(0xD800) + " surrogate",
        QString::fromUtf8("Zürich – 日本 😀"),
        "{\"hive\": []}",
        QString(100000, QChar('x')),
    };
    {
        TRegistry reg;
        for (const QString& text : texts) {
            const QString keyName = QString(text).replace('\\', '_').replace('/', '_');
            ASSERT_TRUE(reg.OpenKey("\\" + keyName, true));
            reg.WriteString(text, text);
            reg.WriteBinaryData(text + "=bin", text.toUtf8());
        }
    }
    TRegistry reg;
    for (const QString& text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString keyName = QString(text).replace('\\', '_').replace('/', '_');
        ASSERT_TRUE(reg.OpenKeyReadOnly("\\" + keyName));
        EXPECT_EQ(reg.CurrentPath(), keyName);
        EXPECT_EQ(reg.GetValueNames(), QStringList({text, text + "=bin"}));
        EXPECT_EQ(reg.ReadString(text), text);
        EXPECT_EQ(reg.ReadBinaryData(text + "=bin"), text.toUtf8());
    }
}

TEST_F(Registry, KeysNestOnlyAsDeepAsTheLimit) {
    const QString deepest = QString("k\\").repeated(TRegistry::MaxKeyDepth);
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(deepest, true));
        reg.WriteInteger("depth", TRegistry::MaxKeyDepth);
        EXPECT_NE(RegistryError([&] { reg.OpenKey("one more", true); }), "");
        EXPECT_NE(RegistryError([&] { reg.CreateKey("\\" + deepest + "k"); }), "");
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(deepest));
    EXPECT_EQ(reg.ReadInteger("depth"), TRegistry::MaxKeyDepth);
}

}  // namespace
