// Jet SQL as Access users write it, run over a small order database: each query's answer is
// compared with the one worked out by hand from the rows below.
#include "platform/jet/engine/Sqlite.h"
#include "tests/platform/jet/engine/EngineFixture.h"

#include <QFile>
#include <sqlite3.h>

using namespace plat;
using namespace enginetest;
using namespace dao;

namespace {

class DialectTest : public EngineTest {
protected:
    // Every test gets a fresh database: seven customers with mixed-case and accented names and
    // cities, eight orders, eight products of which two cost 18, and payments of ten times 0.1
    // plus one 0.3, which the sums below rely on.
    void SetUp() override {
        EngineTest::SetUp();
        db = CreateDb();
        const char* statements[] = {
            "CREATE TABLE Customers (CustomerID TEXT(5) PRIMARY KEY, CompanyName TEXT(40), City TEXT(15), "
            "Region TEXT(15), Notes TEXT(50))",
            "CREATE INDEX City ON Customers (City)",
            "INSERT INTO Customers VALUES ('ALFKI', 'Alfreds Futterkiste', 'Berlin', Null, Null)",
            "INSERT INTO Customers VALUES ('BERGS', 'Berglunds snabbköp', 'Luleå', Null, 'north')",
            "INSERT INTO Customers VALUES ('CHOPS', 'CHOP-SUEY Chinese', 'Bern', 'BE', Null)",
            "INSERT INTO Customers VALUES ('EDMUL', 'Éditions Müller', 'Zürich', Null, Null)",
            "INSERT INTO Customers VALUES ('FRANK', 'Frankenversand', 'München', Null, Null)",
            "INSERT INTO Customers VALUES ('LAZYK', 'Lazy K Kountry Store', 'Walla Walla', 'WA', Null)",
            "INSERT INTO Customers VALUES ('ZUERI', 'zürcher bank', 'ZÜRICH', Null, Null)",
            "CREATE TABLE Orders (OrderID LONG PRIMARY KEY, CustomerID TEXT(5), OrderDate DATETIME, "
            "Freight CURRENCY)",
            "INSERT INTO Orders VALUES (10248, 'ALFKI', #7/4/1996#, 32.38)",
            "INSERT INTO Orders VALUES (10249, 'BERGS', #7/5/1996#, 11.61)",
            "INSERT INTO Orders VALUES (10250, 'CHOPS', #7/8/1996#, 65.83)",
            "INSERT INTO Orders VALUES (10251, 'EDMUL', #7/8/1996 10:30:00 AM#, 41.34)",
            "INSERT INTO Orders VALUES (10252, 'FRANK', #7/9/1996#, 51.3)",
            "INSERT INTO Orders VALUES (10253, 'ALFKI', #7/10/1996#, 58.17)",
            "INSERT INTO Orders VALUES (10254, 'LAZYK', #7/11/1996#, 22.98)",
            "INSERT INTO Orders VALUES (10255, 'BERGS', #7/12/1996#, 148.33)",
            "CREATE TABLE Products (ProductID LONG PRIMARY KEY, ProductName TEXT(40), UnitPrice CURRENCY)",
            "INSERT INTO Products VALUES (1, 'Chai', 18)",
            "INSERT INTO Products VALUES (2, 'Chang', 19)",
            "INSERT INTO Products VALUES (3, 'Aniseed Syrup', 10)",
            "INSERT INTO Products VALUES (4, 'Cajun Seasoning', 22)",
            "INSERT INTO Products VALUES (5, 'Gumbo Mix', 21.35)",
            "INSERT INTO Products VALUES (6, 'Boysenberry Spread', 25)",
            "INSERT INTO Products VALUES (7, 'Konbu', 18)",
            "INSERT INTO Products VALUES (8, 'Tofu', 14)",
            "CREATE TABLE Payments (PaymentID COUNTER PRIMARY KEY, Kind TEXT(10), Amount CURRENCY)",
        };
        // fromUtf8, because the statements carry accented letters.
        for (const char* sql : statements)
            db->Execute(QString::fromUtf8(sql));
        // PaymentID comes from the COUNTER column, so only Kind and Amount are given.
        for (int i = 0; i < 10; ++i)
            db->Execute("INSERT INTO Payments (Kind, Amount) VALUES ('tenth', 0.1)");
        db->Execute("INSERT INTO Payments (Kind, Amount) VALUES ('other', 0.3)");
    }

    // Reads a snapshot into one text per row and keeps the row order, so a query without ORDER BY
    // is compared in the order the engine returns it.
    QStringList rows(const QString& sql) {
        return testsupport::RowTexts(db->OpenRecordset(sql, dbOpenSnapshot));
    }

    DatabasePtr db;
};

struct Case {
    const char* sql;
    QStringList rows;  // each row's values joined by "|"
};

// Each case runs with any failure caught as text. The text must be empty and the rows equal in
// content and order, and SCOPED_TRACE tags every mismatch with its SQL.
void expectRows(DialectTest* test, const std::function<QStringList(const QString&)>& run, const QList<Case>& cases) {
    (void)test;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList got;
        const Failure failure = FailureOf([&] { got = run(QString::fromUtf8(c.sql)); });
        EXPECT_EQ(failure.Text, "");
        EXPECT_EQ(got, c.rows);
    }
}

}  // namespace

// Jet's True is -1 and False is 0, so comparisons can be summed, negated or multiplied. Freight
// tops 50 on orders 10250, 10252, 10253 and 10255, so the Sum is -4 and its negation 4; adding
// order 10248 through the Or gives 5. For order 10249 (BERGS, no Region), Like, In and Is Null are
// true and show -1, while Between 1 And 2 is false and shows 0.
TEST_F(DialectTest, ComparisonsGiveJetTruthValues) {
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT OrderID FROM Orders WHERE (Freight > 50) = True ORDER BY OrderID",
                    {"10250", "10252", "10253", "10255"}},
                   {"SELECT OrderID FROM Orders WHERE (Freight > 50) = False AND OrderID < 10250 ORDER BY OrderID",
                    {"10248", "10249"}},
                   {"SELECT -Sum(Freight > 50) AS N FROM Orders", {"4"}},
                   {"SELECT Sum(IIf(Freight > 50, 1, 0)) AS N FROM Orders", {"4"}},
                   {"SELECT OrderID, IIf((Freight > 100) = True, 'high', 'low') FROM Orders "
                    "WHERE OrderID IN (10248, 10255) ORDER BY OrderID",
                    {"10248|low", "10255|high"}},
                   {"SELECT Count(*) FROM Orders WHERE (CustomerID Like 'B*') = True", {"2"}},
                   {"SELECT (Orders.CustomerID Like 'B*') + 0, (OrderID In (10249, 10255)) * 1, (Region Is Null) * 1, "
                    "(OrderID Between 1 And 2) * 1 FROM Orders, Customers "
                    "WHERE Orders.CustomerID = Customers.CustomerID AND OrderID = 10249",
                    {"-1|-1|-1|0"}},
                   {"SELECT Count(*) FROM Orders WHERE Not (Freight > 50) = True", {"4"}},
                   {"SELECT Count(*) FROM Orders WHERE ((Freight > 50) Or (OrderID = 10248)) = -1", {"5"}},
               });
    // A bare comparison in the select list must come out as a Boolean field, true here because
    // 148.33 > 100.
    const RecordsetPtr rs =
        db->OpenRecordset("SELECT Freight > 100 AS Big FROM Orders WHERE OrderID = 10255", dbOpenSnapshot);
    EXPECT_EQ(rs->RecordFields()->Item("Big")->Type(), dbBoolean);
    EXPECT_TRUE(rs->RecordFields()->Item("Big")->Value().ToBool());
}

// Case does not matter but accents do: 'zürich' finds Zürich and ZÜRICH, and 'LULEÅ' finds Luleå.
// É sorts between C and F, not after Z. Appending '' turns a column into computed text, so
// DISTINCT, GROUP BY, UNION, Min and Max are checked under the same comparison. Upper- and
// lower-case forms of the seven IDs collapse to 7 in the UNION, and only the two Zürich cities
// form a group of more than one.
TEST_F(DialectTest, TextComparesAndSortsAsJetDoes) {
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT CustomerID FROM Customers WHERE City = 'zürich' ORDER BY CustomerID", {"EDMUL", "ZUERI"}},
                   {"SELECT CustomerID FROM Customers WHERE City = 'LULEÅ'", {"BERGS"}},
                   {"SELECT CustomerID FROM Customers WHERE CompanyName = 'éditions müller'", {"EDMUL"}},
                   {"SELECT CompanyName FROM Customers WHERE CompanyName >= 'E' AND CompanyName < 'F'",
                    {"Éditions Müller"}},
                   {"SELECT CustomerID FROM Customers WHERE CompanyName > 'CHOP-SUEY Chinese' AND "
                    "CompanyName < 'G' ORDER BY CompanyName",
                    {"EDMUL", "FRANK"}},
                   {"SELECT CompanyName FROM Customers WHERE CustomerID <> 'LAZYK' ORDER BY CompanyName",
                    {"Alfreds Futterkiste", "Berglunds snabbköp", "CHOP-SUEY Chinese", "Éditions Müller",
                     "Frankenversand", "zürcher bank"}},
                   {"SELECT UCase(Left(CompanyName, 1)) AS Initial FROM Customers WHERE CustomerID In ('EDMUL', "
                    "'CHOPS', 'FRANK') ORDER BY UCase(Left(CompanyName, 1)) DESC",
                    {"F", "É", "C"}},
                   {"SELECT Max(CompanyName) FROM Customers WHERE CompanyName < 'F'", {"Éditions Müller"}},
                   {"SELECT Min(CompanyName & '') FROM Customers WHERE CompanyName > 'D'", {"Éditions Müller"}},
                   {"SELECT Count(*) FROM (SELECT DISTINCT City & '' AS C FROM Customers WHERE City Like 'Z*')",
                    {"1"}},
                   {"SELECT Count(*) FROM (SELECT DISTINCT UCase(CustomerID) & '' FROM Customers "
                    "UNION SELECT LCase(CustomerID) FROM Customers)",
                    {"7"}},
                   {"SELECT Count(*) AS N FROM Customers GROUP BY City & '' HAVING Count(*) > 1", {"2"}},
                   {"SELECT Count(*) FROM Customers WHERE City In ('zürich', 'BERLIN')", {"3"}},
                   {"SELECT Count(*) FROM Customers WHERE 'zürich' = 'ZÜRICH'", {"7"}},
                   {"SELECT Count(*) FROM Customers WHERE City Like 'zü*'", {"2"}},
               });
}

// The collation's order is a total one that agrees with SQLite's NOCASE on ASCII text, so that
// indexes built before it stay in order.
TEST_F(DialectTest, CollationOrdersTextConsistently) {
    // Mixes case pairs, accented forms, digits and ASCII punctuation lying before, between and
    // after the letter ranges, so the checks below meet every kind of pair.
    const QStringList texts = {"",  "a",  "A",  "ab", "aB", "b",   "é",  "É",   "e",   "f",  "Z",
                               "[", "_",  "~",  "1",  "ä",  "az",  "äb", "œ",   "ß",   "Æ",  "zürich",
                               "ZÜRICH", "Zurich", "zz", "Ø", "o", "ñ", "n", "ü", "u"};
    // For every pair, swapping the arguments must flip the sign, and equality must match Qt's
    // case-insensitive equality exactly. For every third text, a ≤ b and b ≤ c must give a ≤ c,
    // which makes the order total and consistent.
    for (const QString& a : texts)
        for (const QString& b : texts) {
            SCOPED_TRACE((a + " / " + b).toStdString());
            const int ab = plat::jet::CompareText(a, b);
            EXPECT_EQ(ab < 0, plat::jet::CompareText(b, a) > 0);
            EXPECT_EQ(ab == 0, a.compare(b, Qt::CaseInsensitive) == 0);
            for (const QString& c : texts)
                if (ab <= 0 && plat::jet::CompareText(b, c) <= 0)
                    EXPECT_LE(plat::jet::CompareText(a, c), 0) << c.toStdString();
            // Only pure ASCII texts have equal Latin-1 and UTF-8 bytes, so only those are compared
            // with SQLite's NOCASE routine. The length is one past the longer text, so the
            // terminating zero is compared and a prefix sorts first. NOCASE folds A-Z to lower
            // case, so '[' and '_', which lie between the two cases, must sort before every letter
            // here too.
            if (a.toLatin1() == a.toUtf8() && b.toLatin1() == b.toUtf8()) {
                const int nocase = sqlite3_strnicmp(a.toLatin1().constData(), b.toLatin1().constData(),
                                                    static_cast<int>(std::max(a.size(), b.size())) + 1);
                EXPECT_EQ(ab < 0, nocase < 0);
                EXPECT_EQ(ab == 0, nocase == 0);
            }
        }
    // An accented letter sorts right after its base letter and before the next one. The accent
    // weighs less than a later letter, though: 'Éditions' sorts before 'Edu' because i < u decides
    // first.
    EXPECT_LT(plat::jet::CompareText("e", "é"), 0);
    EXPECT_LT(plat::jet::CompareText("é", "f"), 0);
    EXPECT_LT(plat::jet::CompareText("Éditions", "Edu"), 0);
}

// Decimals of more digits than a double keeps are kept as text: one text for each value, and an
// order by value, exact to the last digit, before every text that is no number.
TEST_F(DialectTest, DecimalTextsOrderByTheirValue) {
    // Ascending; texts of one group are the same value.
    const QList<QStringList> ordered = {
        {"-123456789012345678901234.567891"},
        {"-123456789012345678901234.56789", "-123456789012345678901234.567890"},
        {"-9007199254740993"},
        {"-10"},
        {"-9.5"},
        {"-0.000001"},
        {"0", "-0", "+0.000", "000", ".0", "0."},
        {"0.0000000000000000000001"},
        {"0.1", "0.10", "+.1"},
        {"0.10000000000000001"},
        {"7", "7.000000", "007"},
        {"9007199254740992"},
        {"9007199254740993"},
        {"123456789012345678901234.56789", "123456789012345678901234.567890"},
        {"123456789012345678901234.567891"},
        {"1234567890123456789012345"},
        {"-"},
        {"1e5"},
        {"NaN"},
        {"abc"},
    };
    // Every text is compared with every text, its own group included, and the sign must follow the
    // groups' positions. The values sit where a double fails: 9007199254740993 is 2^53+1, which a
    // double rounds to 9007199254740992, and 0.10000000000000001 reads as the same double as 0.1,
    // yet both pairs must compare unequal. The 24-digit values differ only in their sixth decimal.
    // '-', '1e5', 'NaN' and 'abc' sort after every number.
    for (qsizetype i = 0; i < ordered.size(); ++i)
        for (qsizetype j = 0; j < ordered.size(); ++j)
            for (const QString& a : ordered[i])
                for (const QString& b : ordered[j]) {
                    const int expected = i < j ? -1 : i > j ? 1 : 0;
                    const int compared = jet::CompareDecimalTexts(a, b);
                    EXPECT_EQ(compared < 0 ? -1 : compared > 0 ? 1 : 0, expected) << a.toStdString() << " / "
                                                                                  << b.toStdString();
                }
    // Each value's one text: the first of its group; the last four groups are no numbers.
    for (qsizetype i = 0; i < ordered.size(); ++i)
        for (const QString& text : ordered[i]) {
            // Every spelling must give its group's first text: '-0', '000', '.0' and '0.' give
            // '0', '+.1' gives '0.1', and '007' gives '7'. For the last four groups, '1e5' among
            // them, the result must be empty.
            const std::optional<QString> decimal = jet::DecimalText(text);
            if (i < ordered.size() - 4)
                EXPECT_EQ(decimal.value_or("none"), ordered[i].first()) << text.toStdString();
            else
                EXPECT_FALSE(decimal) << text.toStdString();
        }
}

// & gives Null only when both sides are Null. ALFKI, EDMUL, FRANK and ZUERI have neither Region
// nor Notes, while the other three have one of them. Putting '' in between turns ALFKI's result
// into an empty text instead of Null. A currency joins as its shortest text, so 51.30 shows as
// 51.3.
TEST_F(DialectTest, NullAndConcatenation) {
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT CustomerID FROM Customers WHERE IsNull(Region & Notes) ORDER BY CustomerID",
                    {"ALFKI", "EDMUL", "FRANK", "ZUERI"}},
                   {"SELECT Nz(Region & Notes, 'none') FROM Customers WHERE CustomerID In ('ALFKI', 'BERGS', "
                    "'CHOPS') ORDER BY CustomerID",
                    {"none", "north", "BE"}},
                   {"SELECT Region & '' & Notes FROM Customers WHERE CustomerID = 'ALFKI'", {""}},
                   {"SELECT Count(*) FROM Customers WHERE (Region & Notes & Null) Is Null", {"4"}},
                   {"SELECT OrderID & ':' & Freight FROM Orders WHERE OrderID = 10252", {"10252:51.3"}},
               });
}

// Ten payments of 0.1 add to exactly 1 and average exactly 0.1, where adding 0.1 ten times as
// doubles falls just short of 1. The totals are 1 + 0.3 = 1.3, the eight freights sum to 431.94,
// and 10248 + 10249 = 20497. CCur keeps four decimals: 1.23456 rounds up to 1.2346, but the exact
// half 0.00005 goes to the even 0, and 2.5 * 2 is 5.
TEST_F(DialectTest, CurrencyIsExact) {
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT Sum(Amount) = 1 FROM Payments WHERE Kind = 'tenth'", {"True"}},
                   {"SELECT Kind FROM Payments GROUP BY Kind HAVING Sum(Amount) = 1", {"tenth"}},
                   {"SELECT Avg(Amount) = 0.1 FROM Payments WHERE Kind = 'tenth'", {"True"}},
                   {"SELECT Sum(Amount) FROM Payments", {"1.3"}},
                   {"SELECT Sum(Freight) FROM Orders", {"431.94"}},
                   {"SELECT Sum(OrderID) FROM Orders WHERE OrderID < 10250", {"20497"}},
                   {"SELECT CCur(1.23456), CCur(0.00005), CCur(2.5) * 2", {"1.2346|0|5"}},
               });
    // Sum, Avg and CCur over currency must all give Currency fields, and the total of 1.3 must
    // compare equal even as a double.
    const RecordsetPtr rs = db->OpenRecordset(
        "SELECT Sum(Amount) AS Total, Avg(Amount) AS Mean, CCur(7) AS Money FROM Payments", dbOpenSnapshot);
    for (const char* field : {"Total", "Mean", "Money"})
        EXPECT_EQ(rs->RecordFields()->Item(field)->Type(), dbCurrency) << field;
    EXPECT_EQ(rs->RecordFields()->Item("Total")->Value().ToCurrency().ToDouble(), 1.3);
}

// TOP n returns the first n rows plus every later row tied with the nth on all ORDER BY keys.
// Sorted by price the products cost 10, 14, 18, 18, 19, 21.35, 22 and 25. TOP 3 ends on Chai at
// 18, so Konbu at 18 comes too, whether the key is named, aliased or given by position. Adding
// ProductName as a second key breaks the tie and leaves three rows.
TEST_F(DialectTest, TopKeepsTies) {
    // 25 percent of 8 rows is 2. 40 percent is 3.2, and Konbu ties its way into a fourth row
    // either way. Grouped by price, one group counts 2 and six count 1, so TOP 2 returns all seven
    // groups. Without ORDER BY nothing ties, so exactly two rows come back.
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT TOP 3 ProductName FROM Products ORDER BY UnitPrice, ProductName",
                    {"Aniseed Syrup", "Tofu", "Chai"}},
                   {"SELECT TOP 3 ProductName FROM Products ORDER BY UnitPrice", {"Aniseed Syrup", "Tofu", "Chai",
                                                                                   "Konbu"}},
                   {"SELECT TOP 3 ProductName, UnitPrice AS Price FROM Products ORDER BY Price",
                    {"Aniseed Syrup|10", "Tofu|14", "Chai|18", "Konbu|18"}},
                   {"SELECT TOP 3 ProductName, UnitPrice FROM Products ORDER BY 2",
                    {"Aniseed Syrup|10", "Tofu|14", "Chai|18", "Konbu|18"}},
                   {"SELECT TOP 1 ProductName FROM Products ORDER BY UnitPrice DESC", {"Boysenberry Spread"}},
                   {"SELECT TOP 1 UnitPrice FROM Products WHERE UnitPrice = 18 ORDER BY UnitPrice", {"18", "18"}},
                   {"SELECT TOP 25 PERCENT ProductName FROM Products ORDER BY UnitPrice", {"Aniseed Syrup", "Tofu"}},
                   {"SELECT TOP 40 PERCENT ProductName FROM Products ORDER BY UnitPrice",
                    {"Aniseed Syrup", "Tofu", "Chai", "Konbu"}},
                   {"SELECT TOP 2 Count(*) AS N FROM Products GROUP BY UnitPrice ORDER BY Count(*) DESC",
                    {"2", "1", "1", "1", "1", "1", "1"}},
                   {"SELECT TOP 2 ProductName FROM Products", {"Chai", "Chang"}},
               });
}

// A name held by no table in FROM is taken as a parameter, and with no value supplied the query
// fails with 3061. This holds whether the name is bare, bracketed, or qualified with the table or
// an alias.
TEST_F(DialectTest, UnknownNamesAreParameters) {
    for (const char* sql : {"SELECT Freight FROM Customers", "SELECT [Freight] FROM Customers",
                            "SELECT Customers.Freight FROM Customers", "SELECT CustomerID FROM Customers WHERE Fee > 1",
                            "SELECT c.CompanyName FROM Customers AS c WHERE c.Freight = 1"}) {
        SCOPED_TRACE(sql);
        const Failure failure = FailureOf([&] { rows(sql); });
        EXPECT_EQ(failure.Number, 3061);
        EXPECT_EQ(failure.Text, "Too few parameters. Expected 1.");
    }
    // A double-quoted text stays a text in Jet SQL; fields of every table read stay fields.
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT \"Freight\" FROM Customers WHERE CustomerID = 'ALFKI'", {"Freight"}},
                   {"SELECT Freight FROM Customers INNER JOIN Orders ON Customers.CustomerID = Orders.CustomerID "
                    "WHERE OrderID = 10248",
                    {"32.38"}},
                   {"SELECT Price FROM (SELECT UnitPrice AS Price FROM Products) WHERE Price > 24", {"25"}},
               });
    // Town is such a name, so the saved query gets a parameter Town. 'bern' then finds Bern but
    // not Berlin, since equality covers the whole text and ignores case.
    const QueryDefPtr query = db->CreateQueryDef("", "SELECT CompanyName FROM Customers WHERE City = Town");
    query->QueryParameters()->Item("Town")->SetValue(Variant("bern"));
    EXPECT_EQ(Column(query->OpenRecordset(dbOpenSnapshot, 0), "CompanyName"), QStringList({"CHOP-SUEY Chinese"}));
    // Nothing reads an unknown double-quoted name as a text any more, in the engine's own SQL either.
    EXPECT_EQ(FailureOf([&] { db->Execute("DELETE FROM Orders WHERE Shipper = 1"); }).Number, 3061);
}

// Dates become text in month/day/year order, with no time at midnight and an AM/PM time otherwise.
// CDate reads long and short month names and two-digit years, each finding the one order placed on
// that day (9-Jul-96 as 1996).
TEST_F(DialectTest, DatesConvertAsRegionalText) {
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT CStr(OrderDate) FROM Orders WHERE OrderID = 10248", {"7/4/1996"}},
                   {"SELECT OrderDate & '' FROM Orders WHERE OrderID = 10251", {"7/8/1996 10:30:00 AM"}},
                   {"SELECT 'Shipped ' & OrderDate FROM Orders WHERE OrderID = 10248", {"Shipped 7/4/1996"}},
                   {"SELECT OrderID FROM Orders WHERE OrderDate = CDate('July 4, 1996')", {"10248"}},
                   {"SELECT OrderID FROM Orders WHERE OrderDate = CDate('Jul 5, 1996')", {"10249"}},
                   {"SELECT OrderID FROM Orders WHERE OrderDate = CDate('8 July 1996 10:30 AM')", {"10251"}},
                   {"SELECT OrderID FROM Orders WHERE OrderDate = CDate('9-Jul-96')", {"10252"}},
                   {"SELECT OrderID FROM Orders WHERE OrderDate = CDate('7/10/1996')", {"10253"}},
               });
}

// Order 10251 is Monday 8 July 1996 at 10:30. The 182 days before July (31+29+31+30+31+30) plus 8
// give day 190; the weekday is 2 counting from Sunday and 1 counting from Monday. 1 January 2005
// was a Saturday: counted from Monday under the four-day rule, its week holds only two days of
// 2005, so it is week 53 of 2004, and 3 January opens week 1. The full-week rule gives 52. 'Chai',
// a zero character and 'x' make six characters, so nothing is cut at the zero.
TEST_F(DialectTest, CommonFunctions) {
    // Chr and Asc go through code page 1252, where 128 is the euro sign, while ChrW and AscW use
    // its Unicode value 8364. TimeValue keeps only the time, on day zero, whose year is 1899.
    // Prices under 20 top out at 19, so only 21.35, 22 and 25 beat them all. The C products cost
    // 18, 19 and 22, and Konbu shares 18. A subquery of Nulls satisfies no > ALL.
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT DatePart('yyyy', OrderDate), DatePart('q', OrderDate), DatePart('m', OrderDate), "
                    "DatePart('y', OrderDate), DatePart('d', OrderDate), DatePart('w', OrderDate), "
                    "DatePart('w', OrderDate, 2), DatePart('ww', OrderDate), DatePart('h', OrderDate), "
                    "DatePart('n', OrderDate), DatePart('s', OrderDate) FROM Orders WHERE OrderID = 10251",
                    {"1996|3|7|190|8|2|1|28|10|30|0"}},
                   {"SELECT DatePart('ww', #1/1/2005#, 2, 2), DatePart('ww', #1/3/2005#, 2, 2), "
                    "DatePart('ww', #1/1/2005#), DatePart('ww', #1/1/2005#, 1, 3), DatePart('ww', #12/31/2024#, 2, 2)",
                    {"53|1|1|52|53"}},
                   {"SELECT CVar(5), Chr(65), Chr(128), Asc('a'), Asc('€'), ChrW(8364), AscW('€')",
                    {"5|A|€|97|128|€|8364"}},
                   // Texts that functions give keep every character: a zero inside, none at all.
                   {"SELECT InStr(UCase(ProductName & Chr(0) & 'x'), 'X'), InStr(LCase(Chr(0) & 'Y'), 'y'), "
                    "UCase(''), IsNull(UCase('')), UCase('zoë 😀') FROM Products WHERE ProductName = 'Chai'",
                    {"6|2||0|ZOË 😀"}},
                   // Len counts every character, a zero among them; a number as its text.
                   {"SELECT Len(ProductName & Chr(0) & 'x'), Len('zoë'), Len(''), IsNull(Len(Null)), Len(2.5), Len(10) "
                    "FROM Products WHERE ProductName = 'Chai'",
                    {"6|3|0|-1|3|2"}},
                   {"SELECT MonthName(7), MonthName(7, True), WeekdayName(1), WeekdayName(1, True, 2), "
                    "WeekdayName(7, False, 2)",
                    {"July|Jul|Sunday|Mon|Sunday"}},
                   {"SELECT Hour(TimeValue('10:30 PM')), Minute(TimeValue(OrderDate)), Year(TimeValue(OrderDate)) "
                    "FROM Orders WHERE OrderID = 10251",
                    {"22|30|1899"}},
                   {"SELECT ProductName FROM Products WHERE UnitPrice > ALL (SELECT UnitPrice FROM Products "
                    "WHERE UnitPrice < 20) ORDER BY ProductName",
                    {"Boysenberry Spread", "Cajun Seasoning", "Gumbo Mix"}},
                   {"SELECT ProductName FROM Products WHERE UnitPrice = ANY (SELECT UnitPrice FROM Products "
                    "WHERE ProductName Like 'C*') ORDER BY ProductName",
                    {"Cajun Seasoning", "Chai", "Chang", "Konbu"}},
                   {"SELECT ProductName FROM Products WHERE UnitPrice < SOME (SELECT UnitPrice FROM Products "
                    "WHERE ProductName = 'Chai') ORDER BY ProductName",
                    {"Aniseed Syrup", "Tofu"}},
                   {"SELECT Count(*) FROM Products WHERE UnitPrice >= ALL (SELECT UnitPrice FROM Products)", {"1"}},
                   {"SELECT Count(*) FROM Products WHERE UnitPrice > ALL (SELECT Null FROM Products)", {"0"}},
               });
}

TEST_F(DialectTest, UpdateOverJoinedTables) {
    db->Execute("UPDATE Orders INNER JOIN Customers ON Orders.CustomerID = Customers.CustomerID "
                "SET Orders.Freight = Orders.Freight + 1 WHERE Customers.City = 'berlin'");
    EXPECT_EQ(db->RecordsAffected(), 2);
    EXPECT_EQ(rows("SELECT OrderID, Freight FROM Orders WHERE CustomerID = 'ALFKI' ORDER BY OrderID"),
              QStringList({"10248|33.38", "10253|59.17"}));
    // The table written is the one the fields belong to, whatever the order of the join.
    db->Execute("UPDATE (Customers AS c INNER JOIN Orders AS o ON c.CustomerID = o.CustomerID) "
                "SET Notes = 'big' WHERE o.Freight > 100");
    // Only order 10255, BERGS at 148.33, passes the condition, so exactly one customer row
    // changes.
    EXPECT_EQ(db->RecordsAffected(), 1);
    EXPECT_EQ(rows("SELECT CustomerID FROM Customers WHERE Notes = 'big'"), QStringList({"BERGS"}));
    // An update over an outer join is refused with this exact text.
    EXPECT_EQ(FailureOf([&] {
                  db->Execute("UPDATE Customers LEFT JOIN Orders ON Customers.CustomerID = Orders.CustomerID "
                              "SET Notes = 'x'");
              }).Text,
              "UPDATE over an outer join is not supported.");
}

// Each condition compares a field with a value of another kind (text with a number, currency or
// long with text, the year of a text) and must fail with 3464 and this exact text.
TEST_F(DialectTest, TypeMismatchesAreRefused) {
    for (const char* sql : {"SELECT * FROM Orders WHERE CustomerID = 1", "SELECT * FROM Orders WHERE Freight = 'abc'",
                            "SELECT * FROM Orders WHERE OrderID = '10248'",
                            "SELECT * FROM Orders AS o WHERE o.CustomerID In (1, 2)",
                            "SELECT * FROM Orders WHERE CustomerID Between 1 And 5",
                            "SELECT * FROM Orders WHERE Year(CustomerID) = 1996"}) {
        SCOPED_TRACE(sql);
        const Failure failure = FailureOf([&] { rows(sql); });
        EXPECT_EQ(failure.Number, 3464);
        EXPECT_EQ(failure.Text, "Data type mismatch in criteria expression.");
    }
    // Comparing a date with a number is no mismatch: OrderDate > 1 holds for every order, which
    // leaves LAZYK's single order.
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {"SELECT OrderID FROM Orders WHERE CustomerID = 'LAZYK' AND Freight > 1 AND OrderDate > 1",
                    {"10254"}},
               });
}

// Orders below 10254 fall on Jul-4 (ALFKI 32.38), Jul-5 (BERGS), Jul-8 (CHOPS 65.83, EDMUL 41.34),
// Jul-9 (FRANK) and Jul-10 (ALFKI 58.17). Only the three listed days become columns, in the listed
// order, and BERGS and FRANK still get rows with every column empty.
TEST_F(DialectTest, CrosstabQueries) {
    const char* crosstab =
        "TRANSFORM Sum(Freight) SELECT CustomerID FROM Orders WHERE OrderID < 10254 GROUP BY CustomerID "
        "PIVOT Format(OrderDate, 'mmm') & '-' & Day(OrderDate) IN ('Jul-4', 'Jul-8', 'Jul-10')";
    // Without IN the columns come from the data. For the second query that is one column, 1996,
    // after the Total of 32.38+58.17 = 90.55 for ALFKI and 11.61+148.33 = 159.94 for BERGS.
    // Pivoting on CustomerID gives one column per customer, in ID order, each holding that
    // customer's highest order number.
    expectRows(this, [&](const QString& sql) { return rows(sql); },
               {
                   {crosstab, {"ALFKI|32.38||58.17", "BERGS|||", "CHOPS||65.83|", "EDMUL||41.34|", "FRANK|||"}},
                   {"TRANSFORM Count(*) AS N SELECT CustomerID, Sum(Freight) AS Total FROM Orders "
                    "WHERE CustomerID < 'C' GROUP BY CustomerID PIVOT Year(OrderDate)",
                    {"ALFKI|90.55|2", "BERGS|159.94|2"}},
                   {"TRANSFORM Max(OrderID) SELECT 1 AS One FROM Orders GROUP BY 1 PIVOT CustomerID",
                    {"1|10253|10255|10250|10251|10252|10254"}},
               });
    const RecordsetPtr rs = db->OpenRecordset(crosstab, dbOpenSnapshot);
    // Field 0 is CustomerID and the listed days follow it, so field 2 is Jul-8.
    EXPECT_EQ(rs->RecordFields()->Item(2)->Name(), "Jul-8");
    // A saved crosstab opens as a table does.
    db->CreateQueryDef("Monthly", crosstab);
    // Saved under a name, the crosstab opens by that name and still gives its five rows.
    EXPECT_EQ(testsupport::RowTexts(db->OpenRecordset("Monthly", dbOpenSnapshot)).size(), 5);
}

// A file whose text indexes were built in SQLite's own NOCASE order (before text compared
// beyond A-Z) has them rebuilt when first opened for writing, so that lookups find every row.
TEST_F(DialectTest, OlderFilesGetTheirTextIndexesRebuilt) {
    // The 200 new cities alternate between Zürich n and ZÜRICH n. NOCASE folds only A-Z, so ü and
    // Ü sort apart under it, and an index in that order places the two spellings where the
    // engine's own comparison would not look.
    for (int i = 0; i < 200; ++i)
        db->Execute(QStringLiteral("INSERT INTO Customers (CustomerID, City) VALUES ('K%1', '%2')")
                        .arg(i)
                        .arg(i % 2 ? QStringLiteral("Zürich %1").arg(i) : QStringLiteral("ZÜRICH %1").arg(i)));
    db->Close();
    // Returns the file to the older state: the TextOrder marker is dropped and every NOCASE index
    // is rebuilt in SQLite's own order. Reopening for writing with a fresh engine must rebuild the
    // indexes, so each lookup finds its one row and the marker reads Jet again.
    RawSql(Path("test.mdb"), {"DELETE FROM MSysDatabase WHERE Name = 'TextOrder'", "REINDEX NOCASE"});
    const DatabasePtr reopened = CreateEngine()->OpenDatabase(Path("test.mdb"), false, false, "");
    for (int i : {0, 1, 57, 198, 199}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(testsupport::RowTexts(reopened->OpenRecordset(
                      QStringLiteral("SELECT CustomerID FROM Customers WHERE City = 'zürich %1'").arg(i), dbOpenSnapshot)),
                  QStringList({QStringLiteral("K%1").arg(i)}));
    }
    EXPECT_EQ(testsupport::RowTexts(reopened->OpenRecordset(
                  "SELECT Value FROM MSysDatabase WHERE Name = 'TextOrder'", dbOpenSnapshot)),
              QStringList({"Jet"}));
}

// An index on a text column still serves equality and prefix conditions under the collation.
TEST_F(DialectTest, TextIndexesServeEqualityAndPrefixes) {
    db->Close();
    // Opens the file with SQLite directly and runs PrepareConnection on it, so the plans below
    // come from a connection prepared by the engine's own routine.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(Path("test.mdb")).constData(), &raw), SQLITE_OK);
    plat::jet::PrepareConnection(raw);
    // Collects the detail column (index 3) of each EXPLAIN QUERY PLAN row, joined with ';'. When
    // prepare fails, stmt stays null and the text is empty.
    const auto plan = [&](const char* sql) {
        sqlite3_stmt* stmt = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(raw, sql, -1, &stmt, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
        QString text;
        while (stmt && sqlite3_step(stmt) == SQLITE_ROW)
            text += QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 3))) + ';';
        sqlite3_finalize(stmt);
        return text;
    };
    // Equality, a LIKE prefix, a range and an ORDER BY on City must each be served by the City
    // index.
    for (const char* sql : {"EXPLAIN QUERY PLAN SELECT * FROM Customers WHERE City = 'zürich'",
                            "EXPLAIN QUERY PLAN SELECT * FROM Customers WHERE City LIKE 'Zu%'",
                            "EXPLAIN QUERY PLAN SELECT * FROM Customers WHERE City >= 'E' AND City < 'F'",
                            "EXPLAIN QUERY PLAN SELECT * FROM Customers ORDER BY City"})
        EXPECT_TRUE(plan(sql).contains("USING INDEX")) << sql << ": " << plan(sql).toStdString();
    // Double-quoted words are names on the engine's connections.
    sqlite3_stmt* stmt = nullptr;
    // Prepare must fail here, because "Freight" is read only as a column name and Customers has no
    // such column.
    EXPECT_NE(sqlite3_prepare_v2(raw, "SELECT \"Freight\" FROM Customers", -1, &stmt, nullptr), SQLITE_OK);
    sqlite3_finalize(stmt);
    sqlite3_close(raw);
}
