#include "datasources/KDaoDataBase.h"
#include "tests/support/Printers.h"

#include <gtest/gtest.h>

namespace {

TEST(ConnectText, ValuesThatCouldEndTheirPairAreBraced) {
    const struct {
        QString value, expected;
    } cases[] = {
        {"scott", "scott"},
        {"", ""},
        {"a=b", "a=b"},
        {"pw;DSN=evil", "{pw;DSN=evil}"},
        {"p}w", "{p}}w}"},
        {"{x", "{{x}"},
        {"a;b}", "{a;b}}}"},
        {"100%", "{100%}"},
        {"%s", "{%s}"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ConnectValue(c.value), c.expected) << c.value.toStdString();
        // Read back from a connect text, the braced value is the value itself.
        const QString text = "ODBC;UID=" + ConnectValue(c.value) + ";DSN=x";
        EXPECT_EQ(ConnectTextValue(text, "uid"), c.value) << text.toStdString();
        EXPECT_EQ(ConnectTextValue(text, "DSN"), "x") << text.toStdString();
    }
}

TEST(ConnectText, PlaceholdersAreFilledInOnePass) {
    EXPECT_EQ(FormatConnect(";UID=%s;PWD=%s;%s", {"%s", "100%", "%s%s"}), ";UID=%s;PWD=100%;%s%s");
    EXPECT_EQ(FormatConnect("%s;%s", {"Text"}), "Text;%s");
    EXPECT_EQ(FormatConnect("no placeholder", {"x"}), "no placeholder");
    EXPECT_EQ(FormatConnect("%d %s", {"v"}), "%d v");
}

TEST(ConnectText, PairValuesAndMasking) {
    const QString text = "ODBC;DSN=Sales;UID=scott;PWD={ti;ger}}};Database=x;pwd=second";
    bool found = false;
    EXPECT_EQ(ConnectTextValue(text, "PWD", &found), "ti;ger}");
    EXPECT_TRUE(found);
    EXPECT_EQ(ConnectTextValue(text, "Database"), "x");
    EXPECT_EQ(ConnectTextValue(text, "APP", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(ConnectTextValue("ODBC;UID=", "UID", &found), "");
    EXPECT_TRUE(found);

    EXPECT_EQ(MaskPasswords(text), "ODBC;DSN=Sales;UID=scott;PWD=*****;Database=x;pwd=*****");
    EXPECT_EQ(MaskPasswords(";PWD=secret"), ";PWD=*****");
    EXPECT_EQ(MaskPasswords("ODBC;DSN=x;Password=secret;UID=a"), "ODBC;DSN=x;Password=*****;UID=a");
    EXPECT_EQ(MaskPasswords("ODBC;DSN=x"), "ODBC;DSN=x");
    EXPECT_EQ(MaskPasswords("ODBC;PWD={unterminated;x"), "ODBC;PWD=*****");
}

}  // namespace
