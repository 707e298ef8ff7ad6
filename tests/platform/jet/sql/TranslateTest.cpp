#include "platform/jet/engine/JetSql.h"

#include "tests/platform/jet/sql/SqlTestDb.h"
#include "tests/support/TempHome.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace jetsql;
using jetsqltest::Parameters;
using jetsqltest::SqlTestDb;

namespace {

class JetSql : public ::testing::Test {
protected:
    void SetUp() override { db.CreateCustomers(); }

    // The first column of each row.
    QStringList firstColumn(const QString& jetSql, const Parameters& parameters = {}) {
        QStringList out;
        for (const QString& row : db.Query(jetSql, parameters))
            out << row.section('|', 0, 0);
        return out;
    }

    testsupport::TempHome home;
    SqlTestDb db;
};

NameResolver knowing(const QStringList& names) {
    return [names](const QString& name) { return names.contains(name, Qt::CaseInsensitive); };
}

QStringList pieces(const QString& text) { return text.isEmpty() ? QStringList() : text.split(','); }

}  // namespace

TEST_F(JetSql, FiltersSelectTheRowsJetWould) {
    const struct {
        const char* filter;
        const char* ids;
    } cases[] = {
        // what the control builds from ACT! values
        {R"(([Name] = 'O''Brien' AND [City] = "x") OR ([ID] = 2.0) OR ([When] = #12/31/2023 11:59:59 PM#))", "1,2,3"},
        {"([Key] = {guid {0F1E2D3C-4b5a-6978-8796-A5B4C3D2E1F0}})", "1"},
        {"[Name] = \"O'Brien\"", "1"},
        {"[Notes] = 'said \"hi\"'", "2"},
        {"[ID] = 1 OR [ID] = 2 AND [City] = 'x'", "1"},
        {"[Customers]![Name] = 'smith' OR [Customers].[ID] = 1", "1,2"},
        // text compares without regard to case, also where no column is involved
        {"[City] = 'X'", "1,3"},
        {"UCase([City]) = 'x'", "1,3"},
        {"[City] In ('paris', 'LONDON')", "2,4"},
        {"[City] Not In ('x')", "2,4,5,6"},
        {"[City] = 'a*b'", "6"},
        // Null
        {"[Name] Is Null", "4"},
        {"[Name] Is Not Null AND [Key] Is Null", "3,5,6"},
        {"[Name] & 'x' = 'x'", "4"},
        {"Nz([Amount], -1) < 0", "4,5"},
        // LIKE with Jet wildcards
        {"[Name] Like 'a*'", "3"},
        {"[Name] Like '?MITH'", "2"},
        {"[Name] Like '50%*'", "6"},
        {"[Name] Like '%'", ""},
        {"[Name] Like '*_*'", "6"},
        {"[Name] Like '50[%]*'", "6"},
        {"[Name] Like '[a-c]*'", "3"},
        {"[Name] Like '[!a-m]*'", "1,2,5,6"},
        {"[Name] Like '##*'", "6"},
        {"[Name] Like 'ä*'", "5"},
        {"[Name] Not Like '*r*'", "2,6"},
        {"[Name] ALike 'a%'", "3"},
        // dates, booleans, numbers
        {"[When] Between #1/1/2024# And #1/31/2024#", "1,5"},
        {"[When] = #31/01/2024# OR [When] = #2024-3-1#", "1,6"},
        {"Not [When] Between #1/1/2024# And #1/31/2024#", "2,3,6"},
        {"[When] > #2/1/2024# - 30", "1,2,6"},
        {"Year([When]) = 2023 OR Month([When]) = 2", "2,3"},
        {"DateDiff('d', [When], #3/1/2024#) < 30", "2,6"},
        {"[Active] = True", "1,3,5"},
        {"[Active]", "1,3,5"},
        {"Not [Active]", "2,4,6"},
        {"[Active] Xor [ID] = 2", "1,2,3,5"},
        {"[Active] Eqv [ID] > 2", "2,3,5"},
        {"[Active] = No", "2,4,6"},
        {"[Amount] * 2 = 25", "1"},
        {"[Amount] / 4 = 3.125", "1"},
        {"[Amount] Mod 2 = 1", "6"},
        {"[ID] \\ 2 = 1", "2,3"},
        {"-[Amount] ^ 2 = -25", "5"},
        // functions
        {"[City] + '!' = 'Paris!'", "2"},
        {"Left([Name], 1) = 'o' OR Len([Name]) = 5", "1,2,5"},
        {"IIf([Amount] > 50, 'big', 'small') = 'BIG'", "2"},
        {"InStr([Name], 'R') = 2", "5"},
        // subqueries
        {"ID In (SELECT CustomerID FROM [Order Details])", "1,2,5"},
        {"Exists (SELECT * FROM [Order Details] WHERE [Order Details].CustomerID = Customers.ID AND Qty > 2)", "1,2"},
        {"ID = (SELECT Max(CustomerID) FROM [Order Details])", "5"},
        {"Name In (SELECT First(Name) FROM Customers WHERE ID > 1)", "2"},
        {"Name In (SELECT Last(Name) FROM Customers WHERE ID < 6)", "5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(firstColumn(QStringLiteral("SELECT ID FROM Customers WHERE %1 ORDER BY ID").arg(c.filter)),
                  pieces(c.ids))
            << c.filter;
        Translation filter = TranslateExpression(c.filter);
        filter.Sql = "SELECT ID FROM Customers WHERE " + filter.Sql + " ORDER BY ID";
        EXPECT_EQ(db.Run(filter), pieces(c.ids)) << "as a filter: " << c.filter;
    }
}

TEST_F(JetSql, StatementsSelectTheRowsJetWould) {
    const struct {
        const char* sql;
        const char* ids;
    } cases[] = {
        {"SELECT TOP 2 ID FROM Customers ORDER BY ID DESC", "6,5"},
        {"SELECT TOP 50 PERCENT ID FROM Customers ORDER BY ID", "1,2,3"},
        {"SELECT TOP 34 PERCENT ID FROM Customers ORDER BY [Amount] DESC", "2,1,6"},
        {"SELECT DISTINCTROW c.ID FROM Customers AS c INNER JOIN [Order Details] AS o ON c.ID = o.CustomerID "
         "ORDER BY c.ID",
         "1,2,5"},
        {"SELECT c.ID FROM Customers c LEFT JOIN [Order Details] o ON c.[ID] = o.[CustomerID] "
         "WHERE o.OrderID Is Null ORDER BY c.ID",
         "3,4,6"},
        {"SELECT c.ID FROM ([Order Details] AS o RIGHT JOIN Customers AS c ON o.CustomerID = c.ID) "
         "WHERE o.Qty = 3",
         "1"},
        {"SELECT CustomerID, Count(*) FROM [Order Details] GROUP BY CustomerID HAVING Count(*) > 1", "1"},
        {"SELECT ID FROM Customers WHERE ID < 3 UNION SELECT CustomerID FROM [Order Details] ORDER BY ID", "1,2,5"},
        {"SELECT ID, Name FROM Customers WHERE ID < 4 ORDER BY 2", "3,1,2"},
        {"SELECT TOP 1 ID FROM Customers WHERE ID > 4 UNION ALL SELECT TOP 1 ID FROM Customers ORDER BY ID", "1,5"},
        {"SELECT ID FROM Customers ORDER BY [City] DESC, ID", "1,3,2,4,5,6"},
        {"SELECT ID FROM Customers ORDER BY Left([Name], 1), ID", "4,6,3,1,2,5"},
        {"SELECT a.ID FROM (SELECT * FROM Customers WHERE Active) AS a WHERE a.Amount > 10", "1"},
        {"SELECT Customers.* FROM Customers WHERE ID = 4;", "4"},
        {"SELECT ID FROM Customers WHERE ID = 3 WITH OWNERACCESS OPTION", "3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstColumn(c.sql), pieces(c.ids)) << c.sql;
}

TEST_F(JetSql, LiteralsAreBoundNeverPasted) {
    const QString hostile = "x'); DROP TABLE Customers; --";
    const Translation t =
        TranslateExpression(QStringLiteral("[Name] = '%1' OR [City] = #1/2/2024# OR [ID] = 7 "
                                           "OR [Active] = True OR [Key] = {guid {%2}}")
                                .arg(QString(hostile).replace("'", "''"), "abcdef01-2345-6789-abcd-ef0123456789"));
    EXPECT_FALSE(t.Sql.contains("DROP"));
    EXPECT_FALSE(t.Sql.contains("2024"));
    EXPECT_FALSE(t.Sql.contains("7"));
    ASSERT_EQ(t.Bindings.size(), 5);
    EXPECT_EQ(t.Bindings[0].Value, plat::Variant(hostile));
    EXPECT_EQ(t.Bindings[1].Value, plat::Variant("2024-01-02 00:00:00"));
    EXPECT_EQ(t.Bindings[2].Value, plat::Variant(int32_t(7)));
    EXPECT_EQ(t.Bindings[3].Value, plat::Variant(int32_t(-1)));
    EXPECT_EQ(t.Bindings[4].Value, plat::Variant("{ABCDEF01-2345-6789-ABCD-EF0123456789}"));
    EXPECT_EQ(db.Query(QStringLiteral("SELECT Count(*) FROM Customers WHERE [Name] = '%1'")
                           .arg(QString(hostile).replace("'", "''"))),
              QStringList{"0"});
    EXPECT_EQ(db.Query("SELECT Count(*) FROM Customers"), QStringList{"6"});
}

TEST_F(JetSql, UnknownNamesAreParametersInFirstUseOrder) {
    const NameResolver columns = knowing({"Customers", "ID", "Name", "City", "When", "Active"});
    const Translation t = TranslateStatement(
        "SELECT ID FROM Customers AS c WHERE c.Name = [Enter the name:] OR City = [enter THE name:] "
        "OR ID = ? OR City = Region OR ID = ? OR [Forms]![Main]![txtCity] = c.[City] ORDER BY ID",
        columns);
    EXPECT_EQ(t.ParameterNames, (QStringList{"Enter the name:", "?1", "Region", "?2", "Forms!Main!txtCity"}));
    QStringList bound;
    for (const Binding& b : t.Bindings) {
        EXPECT_TRUE(b.IsParameter);
        bound << b.ParameterName;
    }
    EXPECT_EQ(bound, (QStringList{"Enter the name:", "Enter the name:", "?1", "Region", "?2", "Forms!Main!txtCity"}));
    QStringList ids;
    for (const QString& row : db.Run(t, {{"Enter the name:", plat::Variant("smith")},
                                         {"?1", plat::Variant(int32_t(3))},
                                         {"Region", plat::Variant("Nowhere")},
                                         {"?2", plat::Variant(int32_t(5))},
                                         {"Forms!Main!txtCity", plat::Variant("LONDON")}}))
        ids << row;
    EXPECT_EQ(ids, (QStringList{"2", "3", "4", "5"}));

    // Without a resolver every name is a column; "?" stays a parameter.
    const Translation plain = TranslateExpression("[Name] = Region OR [ID] = ?");
    EXPECT_EQ(plain.ParameterNames, QStringList{"?1"});
    EXPECT_TRUE(plain.Sql.contains("\"Region\""));
}

TEST_F(JetSql, DeclaredParametersComeFirstWithTheirTypes) {
    const Translation t = TranslateStatement(
        "PARAMETERS [Start] DateTime, [Who] Text ( 255 ), Extra Long; "
        "SELECT ID FROM Customers WHERE [When] >= [Start] AND ([Name] = [who] OR [ID] = [Name])");
    ASSERT_EQ(t.Declared.size(), 3);
    EXPECT_EQ(t.Declared[0].Name, "Start");
    EXPECT_EQ(t.Declared[0].TypeName, "DateTime");
    EXPECT_EQ(t.Declared[0].DaoType, 8);
    EXPECT_EQ(t.Declared[1].DaoType, 10);
    EXPECT_EQ(t.Declared[2].DaoType, 4);
    EXPECT_EQ(t.ParameterNames, (QStringList{"Start", "Who", "Extra"}));
    ASSERT_EQ(t.Bindings.size(), 2);
    EXPECT_EQ(t.Bindings[1].ParameterName, "Who");
    QStringList ids;
    for (const QString& row :
         db.Run(t, {{"Start", plat::Variant("2024-01-31 00:00:00")}, {"Who", plat::Variant("SMITH")}}))
        ids << row;
    EXPECT_EQ(ids, QStringList{"2"});

    // A declared name is a parameter even where a column of that name exists.
    const Translation shadow = TranslateStatement("PARAMETERS City Text; SELECT ID FROM Customers WHERE [City] = 'x'");
    EXPECT_EQ(shadow.Bindings.first().ParameterName, "City");
}

TEST_F(JetSql, StatementKindsAndTables) {
    const struct {
        const char* sql;
        StatementKind kind;
        const char* table;  // SourceTable
        const char* other;  // IntoTable, IndexName or ColumnName
    } cases[] = {
        {"SELECT * FROM Customers WHERE ID > 1 ORDER BY Name", StatementKind::Select, "Customers", ""},
        {"SELECT DISTINCT City FROM Customers", StatementKind::Select, "", ""},
        {"SELECT Count(*) FROM Customers", StatementKind::Select, "", ""},
        {"SELECT City FROM Customers GROUP BY City", StatementKind::Select, "", ""},
        {"SELECT * FROM Customers, [Order Details]", StatementKind::Select, "", ""},
        {"SELECT * FROM (SELECT * FROM Customers)", StatementKind::Select, "", ""},
        {"SELECT ID FROM Customers UNION SELECT OrderID FROM [Order Details]", StatementKind::Select, "", ""},
        {"SELECT ID, Name INTO [Customer Copy] FROM Customers WHERE Active", StatementKind::MakeTable, "",
         "Customer Copy"},
        {"INSERT INTO [Order Details] (CustomerID, Qty) SELECT ID, 1 FROM Customers WHERE ID = 6",
         StatementKind::Insert, "Order Details", ""},
        {"UPDATE Customers SET Customers.City = 'Rome', [Notes] = Null WHERE ID = 6", StatementKind::Update,
         "Customers", ""},
        {"DELETE Customers.* FROM Customers WHERE ID = 4", StatementKind::Delete, "Customers", ""},
        {"DELETE FROM [Order Details]", StatementKind::Delete, "Order Details", ""},
        {"CREATE TABLE T2 (a TEXT(10) NOT NULL, b LONG, CONSTRAINT pk PRIMARY KEY (a))", StatementKind::CreateTable,
         "T2", ""},
        {"ALTER TABLE T2 ADD COLUMN c MEMO", StatementKind::AlterTable, "T2", "c"},
        {"CREATE UNIQUE INDEX ByB ON T2 (b DESC, c) WITH DISALLOW NULL", StatementKind::CreateIndex, "T2", "ByB"},
        {"DROP INDEX ByB ON T2", StatementKind::DropIndex, "T2", "ByB"},
        {"ALTER TABLE T2 DROP COLUMN c", StatementKind::AlterTable, "T2", "c"},
        {"DROP TABLE T2", StatementKind::DropTable, "T2", ""},
    };
    for (const auto& c : cases) {
        const Translation t = TranslateStatement(c.sql);
        EXPECT_EQ(t.Kind, c.kind) << c.sql;
        EXPECT_EQ(t.SourceTable, c.table) << c.sql;
        EXPECT_EQ(t.IntoTable + t.IndexName + t.ColumnName, c.other) << c.sql;
        EXPECT_NO_THROW(db.Run(t)) << c.sql << "\n" << t.Sql.toStdString();
    }
    EXPECT_EQ(db.Query("SELECT * FROM [Customer Copy] ORDER BY ID"),
              (QStringList{"1|O'Brien", "3|ANDERSON", "5|Ärger"}));
    EXPECT_EQ(db.Query("SELECT City, Notes FROM Customers WHERE ID = 6"), QStringList{"Rome|<null>"});
    EXPECT_EQ(db.Query("SELECT Count(*) FROM [Order Details]"), QStringList{"0"});
    const Translation primary = TranslateStatement("CREATE INDEX PrimaryKey ON Customers (ID) WITH PRIMARY");
    EXPECT_TRUE(primary.PrimaryIndex);
    EXPECT_TRUE(primary.Sql.startsWith("CREATE UNIQUE INDEX \"Customers.PrimaryKey\""));
}

TEST_F(JetSql, DdlKeepsJetTypesAndTheStorageConventions) {
    db.Query(
        "CREATE TABLE [All Types] (t TEXT(20) WITH COMPRESSION, t2 CHAR, m MEMO, y YESNO, b BYTE, s SHORT, "
        "l LONG, c CURRENCY, f SINGLE, d DOUBLE, dt DATETIME, g GUID, bin BINARY(16), ob LONGBINARY, "
        "n DECIMAL(10, 2), k COUNTER(1, 1) CONSTRAINT PrimaryKey PRIMARY KEY, r LONG REFERENCES Customers (ID))");
    QStringList types;
    for (const QString& row : db.Raw("SELECT name, type, pk FROM pragma_table_info('All Types')"))
        types << row;
    EXPECT_EQ(types,
              (QStringList{"t|TEXT(20)|0", "t2|TEXT(255)|0", "m|LONGTEXT|0", "y|BIT|0", "b|TINYINT|0", "s|SMALLINT|0",
                           "l|INTEGER|0", "c|CURRENCY|0", "f|REAL|0", "d|DOUBLE|0", "dt|DATETIME|0", "g|GUID|0",
                           "bin|BINARY(16)|0", "ob|LONGBINARY|0", "n|DECIMAL(10,2)|0", "k|INTEGER|1", "r|INTEGER|0"}));
    EXPECT_TRUE(db.Raw("SELECT sql FROM sqlite_master WHERE name = 'All Types'").first().contains("AUTOINCREMENT"));
    // Text columns compare without regard to case; memo text that looks like a number stays text.
    db.Query("INSERT INTO [All Types] (t, m) VALUES ('Abc', '007')");
    EXPECT_EQ(db.Raw("SELECT k, m, typeof(m) FROM \"All Types\" WHERE t = 'aBC'"), QStringList{"1|007|text"});

    // A counter that cannot be the row id keeps its type word.
    db.Query("CREATE TABLE Two (a COUNTER, b AUTOINCREMENT)");
    EXPECT_EQ(db.Raw("SELECT type FROM pragma_table_info('Two')"), (QStringList{"COUNTER", "COUNTER"}));
}

TEST_F(JetSql, MalformedTextGivesJetErrors) {
    enum Kind { Statement, Expression, OrderBy };
    const struct {
        Kind kind;
        const char* text;
        const char* message;
    } cases[] = {
        {Statement, "SELECT * FROM t WHERE [a] = 'x' y",
         "Syntax error (missing operator) in query expression '[a] = 'x' y'."},
        {Statement, "SELECT * FROM t WHERE [a] = 'x", "Syntax error in string in query expression '[a] = 'x'."},
        {Statement, "SELECT * FROM t WHERE [a] = #13/45/2024# ORDER BY a",
         "Syntax error in date in query expression '[a] = #13/45/2024# ORDER BY a'."},
        {Statement, "SELECT * FROM t WHERE ([a] = 1", "Syntax error in query expression '([a] = 1'."},
        {Statement, "SELECT * FROM t WHERE [a] = 1) ORDER BY a", "Extra ) in query expression '[a] = 1)'."},
        {Statement, "SELECT * FROM t WHERE a = 1 AND", "Syntax error in query expression 'a = 1 AND'."},
        {Statement, "SELECT * FROM t x y", "Syntax error in FROM clause."},
        {Statement, "SELECT * FROM", "Syntax error in FROM clause."},
        {Statement, "SELECT * FROM a INNER JOIN b", "Syntax error in JOIN operation."},
        {Statement, "SELECT Foo([a]) FROM t", "Undefined function 'Foo' in expression."},
        {Statement, "SELECT Left([a]) AS x FROM t",
         "Wrong number of arguments used with function in query expression 'Left([a]) AS x'."},
        {Statement, "SELECT * FROM [t", "Invalid bracketing of name '[t'."},
        {Statement, "SELECT FROM t",
         "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
         "punctuation is incorrect."},
        {Statement, "SELECT a, FROM t",
         "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
         "punctuation is incorrect."},
        {Statement, "SELECT [t].Like FROM t", "Syntax error in query expression '[t].Like'."},
        {Statement, "SELECT * FROM t ORDER a", "Syntax error in ORDER BY clause."},
        {Statement, "SELECT * FROM t; x", "Characters found after end of SQL statement."},
        {Statement, "", "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        {Statement, "EXEC x",
         "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'."},
        {Statement, "PARAMETERS x Widget; SELECT x", "Syntax error in PARAMETER clause."},
        {Statement, "PARAMETERS x Text SELECT x", "Syntax error in PARAMETER clause."},
        {Statement, "INSERT INTO t VALUES 1", "Syntax error in INSERT INTO statement."},
        {Statement, "UPDATE t SET", "Syntax error in UPDATE statement."},
        {Statement, "UPDATE a LEFT JOIN b ON a.x = b.x SET a.y = 1", "UPDATE over an outer join is not supported."},
        {Statement, "TRANSFORM Sum(x) SELECT a FROM t GROUP BY a PIVOT b",
         "Crosstab queries without a list of column headings (PIVOT ... IN) are not supported here."},
        {Statement, "TRANSFORM x SELECT a FROM t GROUP BY a PIVOT b IN (1)",
         "The crosstab value (TRANSFORM) must be an aggregate such as Sum or Count."},
        {Statement, "CREATE TABLE t (a TEXT(300))", "Syntax error in field definition."},
        {Statement, "CREATE TABLE t (a WIDGET)", "Syntax error in field definition."},
        {Statement, "CREATE TABLE t (a TEXT, CONSTRAINT c CHECK (a))", "Syntax error in CONSTRAINT clause."},
        {Statement, "CREATE INDEX i ON t", "Syntax error in CREATE INDEX statement."},
        {Statement, "ALTER TABLE t ALTER COLUMN a LONG", "Changing a column with ALTER COLUMN is not supported."},
        {Statement, "DROP INDEX i", "Syntax error in DROP TABLE or DROP INDEX."},
        {Expression, "[a] = 1 [b]", "Syntax error (missing operator) in query expression '[a] = 1 [b]'."},
        {Expression, "[a] = 1)", "Extra ) in query expression '[a] = 1)'."},
        {Expression, "", "Syntax error in query expression ''."},
        {Expression, "[a] Is 1", "Syntax error in query expression '[a] Is 1'."},
        {Expression, "{guid {123}}", "Syntax error in query expression '{guid {123}}'."},
        {Expression, "a = #1/2/2024", "Syntax error in date in query expression 'a = #1/2/2024'."},
        {Expression, "a & ~", "Syntax error in query expression 'a & ~'."},
        {OrderBy, "[a] DESC [b]", "Syntax error (missing operator) in query expression '[a] DESC [b]'."},
        {OrderBy, "", "Syntax error in ORDER BY clause."},
    };
    for (const auto& c : cases) {
        try {
            if (c.kind == Statement)
                TranslateStatement(c.text);
            else if (c.kind == Expression)
                TranslateExpression(c.text);
            else
                TranslateOrderBy(c.text);
            ADD_FAILURE() << "no error for: " << c.text;
        } catch (const ETranslateError& e) {
            EXPECT_EQ(e.Message(), c.message) << c.text;
            EXPECT_GE(e.Position(), 0);
            EXPECT_LE(e.Position(), qstrlen(c.text));
        }
    }
}

TEST_F(JetSql, SortOrders) {
    const Translation t = TranslateOrderBy("[City] DESC, Left([Name], 2), ID");
    EXPECT_EQ(t.Sql, "\"City\" DESC, substr(\"Name\", 1, ?) COLLATE NOCASE, \"ID\"");
    ASSERT_EQ(t.Bindings.size(), 1);
    EXPECT_EQ(t.Bindings[0].Value, plat::Variant(int32_t(2)));
}

// Random and hostile input never crashes or hangs: it translates or raises ETranslateError,
// and what translates is either run or refused by SQLite.
TEST_F(JetSql, RandomInputNeverCrashes) {
    const QStringList vocabulary = {"SELECT",
                                    "*",
                                    "FROM",
                                    "Customers",
                                    "WHERE",
                                    "[Name]",
                                    "=",
                                    "'x'",
                                    "\"y\"",
                                    "#1/2/2024#",
                                    "(",
                                    ")",
                                    ",",
                                    "AND",
                                    "OR",
                                    "NOT",
                                    "Like",
                                    "'a*'",
                                    "In",
                                    "Between",
                                    "Is",
                                    "Null",
                                    "&",
                                    "+",
                                    "-",
                                    "\\",
                                    "^",
                                    "Mod",
                                    "?",
                                    "[T]![F]",
                                    "{guid {0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0}}",
                                    "IIf(",
                                    "Format(",
                                    "Nz(",
                                    "TOP",
                                    "5",
                                    "PERCENT",
                                    "INTO",
                                    "ORDER BY",
                                    "GROUP BY",
                                    "UNION",
                                    "INNER JOIN",
                                    "ON",
                                    ";",
                                    "PARAMETERS",
                                    "Text",
                                    "'",
                                    "[",
                                    "#",
                                    "DateAdd(",
                                    "'m'",
                                    "1.5e3",
                                    "DISTINCTROW",
                                    "Exists",
                                    "True",
                                    "CREATE TABLE",
                                    "COUNTER",
                                    "DROP",
                                    "INDEX"};
    QRandomGenerator random(20240131);
    auto attempt = [&](const QString& text) {
        for (int kind = 0; kind < 3; ++kind) {
            try {
                const Translation t = kind == 0   ? TranslateStatement(text)
                                      : kind == 1 ? TranslateExpression(text)
                                                  : TranslateOrderBy(text);
                if (kind == 0 && t.Kind == StatementKind::Select)
                    db.Run(t);
            } catch (const ETranslateError&) {
            } catch (const jetsqltest::SqliteError&) {
            }
        }
    };
    for (int i = 0; i < 1500; ++i) {
        QString text;
        const int length = random.bounded(1, 25);
        for (int k = 0; k < length; ++k)
            text += vocabulary[random.bounded(vocabulary.size())] + ' ';
        attempt(text);
        QString bytes;
        for (int k = random.bounded(1, 40); k > 0; --k)
            bytes += QChar(static_cast<char16_t>(random.bounded(1, 0x3000)));
        attempt(bytes);
    }
    const QStringList hostile = {
        QString(100000, '('),
        QString(50000, '(') + "1" + QString(50000, ')'),
        "SELECT " + QString("1+").repeated(20000) + "1",
        "SELECT " + QString("-").repeated(20000) + "1",
        "SELECT " + QString("Not ").repeated(20000) + "1",
        "SELECT " + QString("a & ").repeated(20000) + "a FROM Customers",
        "SELECT " + QString("?,").repeated(20000) + "? FROM Customers",
        QString(100000, 'a'),
        "'" + QString(100000, 'b'),
        "[" + QString(100000, 'c'),
        "#" + QString(100000, '1'),
        "SELECT * FROM Customers WHERE " + QString("(SELECT ").repeated(5000),
    };
    for (const QString& text : hostile)
        attempt(text);
}
