// Translation of Jet SQL into SQLite SQL.
//
// The source is split into tokens, then parsed by recursive descent. Parsing produces
// fragments: SQL text with literals, names and "?" placeholders kept apart, so that names
// are told from parameters only once the whole statement (with its FROM tables and select
// aliases) is known, and every literal becomes a bound value when the fragment is rendered.
#include "platform/jet/engine/JetSql.h"

#include "platform/datetime/DateText.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <limits>

namespace jetsql {
namespace {

// Deeper nesting of parentheses, subqueries and unary operators is refused, which keeps
// the recursion of the parser (and of SQLite's own) within safe bounds.
constexpr int MaxNesting = 200;

// Texts with %1 are filled by expressionFail with the text of the expression being parsed. The
// others are passed to fail unchanged.
const char* const SyntaxError = "Syntax error in query expression '%1'.";
const char* const MissingOperator = "Syntax error (missing operator) in query expression '%1'.";
const char* const StringError = "Syntax error in string in query expression '%1'.";
const char* const DateError = "Syntax error in date in query expression '%1'.";
const char* const WrongArguments = "Wrong number of arguments used with function in query expression '%1'.";
const char* const ExtraParenthesis = "Extra ) in query expression '%1'.";
const char* const SelectError =
    "The SELECT statement includes a reserved word or an argument name that is misspelled or missing, or the "
    "punctuation is incorrect.";
const char* const FromError = "Syntax error in FROM clause.";
const char* const JoinError = "Syntax error in JOIN operation.";
const char* const OrderByError = "Syntax error in ORDER BY clause.";
const char* const GroupByError = "Syntax error in GROUP BY clause.";
const char* const ParameterError = "Syntax error in PARAMETER clause.";
const char* const InsertError = "Syntax error in INSERT INTO statement.";
const char* const UpdateError = "Syntax error in UPDATE statement.";
const char* const DeleteError = "Syntax error in DELETE statement.";
const char* const CreateTableError = "Syntax error in CREATE TABLE statement.";
const char* const CreateIndexError = "Syntax error in CREATE INDEX statement.";
const char* const AlterTableError = "Syntax error in ALTER TABLE statement.";
const char* const DropError = "Syntax error in DROP TABLE or DROP INDEX.";
const char* const FieldError = "Syntax error in field definition.";
const char* const ConstraintError = "Syntax error in CONSTRAINT clause.";
const char* const TrailingText = "Characters found after end of SQL statement.";
const char* const InvalidStatement =
    "Invalid SQL statement; expected 'DELETE', 'INSERT', 'PROCEDURE', 'SELECT', or 'UPDATE'.";

// ---- tokens -----------------------------------------------------------------------------

enum class Tok { End, Word, Name, Literal, Symbol, Question, Bad };
// Why a token could not be read. badToken chooses its message by this value, and fail gives
// Bracket precedence over any message it is asked to raise.
enum class Fault { None, String, Date, Bracket, Other };

struct Token {
    Tok kind = Tok::End;
    // Offset of the token's first character in the source. Errors report it, and expressionText
    // uses it to cut out the failing expression. The final End token sits at the source length.
    int pos = 0;
    QString text;         // words, bracketed names (without brackets), symbols
    plat::Variant value;  // literals
    Fault fault = Fault::None;
    // A quoted text and a #date# literal both hold a text value. Only this flag tells them apart,
    // and runTypeChecks needs it to refuse a quoted text compared with a number field.
    bool quotedText = false;  // a literal in quotes
};

// A word must start with a letter or an underscore. "2x" is therefore read as the number 2
// followed by the word x.
bool isWordStart(QChar c) { return c.isLetter() || c == '_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == '_'; }

// Jet date literals are month/day/year whatever the user's settings say; as Jet does, a
// date that cannot be read so is read as day/month/year (#31/1/2024#).
bool readJetDate(const QString& text, QString& storage) {
    // Both settings use a 12-hour time with AM and PM. Example: "1/2/2024" reads as January 2 with
    // the month-first settings. "31/1/2024" fails there, because 31 is no month, and the day-first
    // retry reads it as January 31.
    static const plat::TFormatSettings monthFirst{"M/d/yyyy", "h:mm:ss tt", "AM", "PM"};
    static const plat::TFormatSettings dayFirst{"d/M/yyyy", "h:mm:ss tt", "AM", "PM"};
    plat::TDateTime value;
    if (!plat::TryStrToDateTime(text.trimmed(), value, monthFirst) &&
        !plat::TryStrToDateTime(text.trimmed(), value, dayFirst))
        return false;
    // The literal is kept as the engine's stored date text, so it binds as text, just as a stored
    // date value does.
    storage = DateToStorage(value);
    return true;
}

// {guid {...}}, {d '...'}, {ts '...'} and {t '...'} at pos: the literal's value and length.
bool readEscape(const QString& s, int pos, plat::Variant& value, int& length) {
    // The GUID form asks for lower-case hex digits, but the case-insensitive option also accepts
    // upper case, and the value is then upper-cased inside braces. The d, ts and t forms all go
    // through readJetDate. Their text cannot contain a single quote.
    static const QRegularExpression escape(
        R"(\{\s*(?:guid\s*\{([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})\}|(?:d|ts|t)\s*'([^']*)')\s*\})",
        QRegularExpression::CaseInsensitiveOption);
    const auto match =
        escape.match(s, pos, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
    if (!match.hasMatch())
        return false;
    // The length covers the whole escape, braces included, so tokenize resumes right after the
    // closing brace.
    length = static_cast<int>(match.capturedLength());
    if (match.capturedLength(1) > 0) {
        value = plat::Variant(QStringLiteral("{%1}").arg(match.captured(1).toUpper()));
        return true;
    }
    QString storage;
    // An escape whose date text cannot be read fails here. tokenize reports it as Fault::Other,
    // not as a date error.
    if (!readJetDate(match.captured(2), storage))
        return false;
    value = plat::Variant(storage);
    return true;
}

plat::Variant numberValue(const QString& text, bool integral, bool& ok) {
    if (integral) {
        const qlonglong n = text.toLongLong(&ok);
        if (ok && n <= std::numeric_limits<int32_t>::max())
            return plat::Variant(static_cast<int32_t>(n));
        // A whole number past a Long keeps all of its digits, as a BIGINT column holds them:
        // 9007199254740993 is no double.
        if (ok)
            return plat::Variant(static_cast<int64_t>(n));
    }
    const double d = text.toDouble(&ok);
    return plat::Variant(d);
}

// The tokens of s, ending with an End token. A token that cannot be read ends the list as
// a Bad token (followed by End): nothing after it can be read reliably.
QList<Token> tokenize(const QString& s) {
    QList<Token> out;
    const int n = static_cast<int>(s.size());
    int i = 0;
    for (;;) {
        // After trailing whitespace the End token's position is the source length, which
        // expressionText uses as the end of the last expression.
        while (i < n && s[i].isSpace())
            ++i;
        Token t;
        t.pos = i;
        if (i >= n) {
            out.append(t);
            return out;
        }
        const QChar c = s[i];
        // The lambda returns a copy of the list with Bad and End appended. The parser then stops
        // at the Bad token and raises the error for its fault.
        auto bad = [&](Fault fault) {
            t.kind = Tok::Bad;
            t.fault = fault;
            out.append(t);
            out.append(Token{Tok::End, n, {}, {}, Fault::None, false});
            return out;
        };
        if (isWordStart(c)) {
            int j = i + 1;
            while (j < n && isWordChar(s[j]))
                ++j;
            // A "$" right after a word joins it (UCase$). findFunction strips it again when it
            // looks the function up.
            if (j < n && s[j] == '$')  // UCase$, Left$, ...
                ++j;
            t.kind = Tok::Word;
            t.text = s.mid(i, j - i);
            i = j;
        } else if (c.isDigit() || (c == '.' && i + 1 < n && s[i + 1].isDigit())) {
            int j = i;
            while (j < n && s[j].isDigit())
                ++j;
            bool integral = true;
            if (j < n && s[j] == '.') {
                integral = false;
                ++j;
                while (j < n && s[j].isDigit())
                    ++j;
            }
            // The exponent is taken only when digits follow. "2E+3" reads as the double 2000,
            // while "1e" stops before the e and leaves it as a word.
            if (j < n && (s[j] == 'e' || s[j] == 'E')) {
                int k = j + 1;
                if (k < n && (s[k] == '+' || s[k] == '-'))
                    ++k;
                if (k < n && s[k].isDigit()) {
                    integral = false;
                    j = k;
                    while (j < n && s[j].isDigit())
                        ++j;
                }
            }
            bool ok = false;
            t.kind = Tok::Literal;
            t.value = numberValue(s.mid(i, j - i), integral, ok);
            if (!ok)
                return bad(Fault::Other);
            i = j;
        } else if (c == '[') {
            // A bracketed name runs to the first "]", taken as it is, so [Order Details] is one
            // Name token. Nothing inside brackets escapes a "]".
            const int close = static_cast<int>(s.indexOf(']', i + 1));
            if (close < 0)
                return bad(Fault::Bracket);
            t.kind = Tok::Name;
            t.text = s.mid(i + 1, close - i - 1);
            i = close + 1;
        } else if (c == '\'' || c == '"') {
            // Either quote mark opens a text, and the same mark doubled inside stands for itself.
            // Example: 'O''Brien' reads as O'Brien. A text without its closing mark is a String
            // fault.
            QString text;
            int j = i + 1;
            for (;;) {
                if (j >= n)
                    return bad(Fault::String);
                if (s[j] == c) {
                    if (j + 1 < n && s[j + 1] == c) {
                        text += c;
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                text += s[j++];
            }
            t.kind = Tok::Literal;
            t.value = plat::Variant(text);
            t.quotedText = true;
            i = j;
        } else if (c == '#') {
            // The text between two "#" must read as a date. A "#" with no partner, or an
            // unreadable date, is a Date fault, reported as a syntax error in date.
            const int close = static_cast<int>(s.indexOf('#', i + 1));
            QString storage;
            if (close < 0 || !readJetDate(s.mid(i + 1, close - i - 1), storage))
                return bad(Fault::Date);
            t.kind = Tok::Literal;
            t.value = plat::Variant(storage);
            i = close + 1;
        } else if (c == '{') {
            int length = 0;
            if (!readEscape(s, i, t.value, length))
                return bad(Fault::Other);
            t.kind = Tok::Literal;
            i += length;
        } else if (c == '?') {
            // A bare "?" is a positional parameter. primary numbers these ?1, ?2, ... in the order
            // they are parsed.
            t.kind = Tok::Question;
            ++i;
        } else {
            const QString two = s.mid(i, 2);
            // Two-character operators are tried first, so "<=" is not read as "<" followed by "=".
            // "!" separates parts such as Forms!F!C, and ";" may end a statement.
            if (two == "<>" || two == "<=" || two == ">=") {
                t.text = two;
            } else if (QStringLiteral("=<>+-*/\\^&(),.!;").contains(c)) {
                t.text = c;
            } else {
                return bad(Fault::Other);
            }
            t.kind = Tok::Symbol;
            i += static_cast<int>(t.text.size());
        }
        out.append(t);
    }
}

// Words that are never names without brackets.
bool isReservedWord(const QString& word) {
    // A bare word found here is never taken as a name; atName refuses it, so such names need
    // brackets. The lookup upper-cases the word, so the set must stay upper case.
    static const QSet<QString> words = {
        "SELECT",  "FROM",     "WHERE",       "GROUP",  "BY",      "HAVING",     "ORDER",     "UNION",
        "ALL",     "DISTINCT", "DISTINCTROW", "TOP",    "PERCENT", "INTO",       "AS",        "ON",
        "INNER",   "LEFT",     "RIGHT",       "OUTER",  "JOIN",    "AND",        "OR",        "NOT",
        "XOR",     "EQV",      "IMP",         "MOD",    "LIKE",    "ALIKE",      "IS",        "NULL",
        "BETWEEN", "IN",       "EXISTS",      "TRUE",   "FALSE",   "YES",        "NO",        "OFF",
        "ASC",     "DESC",     "SET",         "VALUES", "WITH",    "INSERT",     "UPDATE",    "DELETE",
        "CREATE",  "ALTER",    "DROP",        "TABLE",  "INDEX",   "PARAMETERS", "TRANSFORM", "PIVOT"};
    return words.contains(word.toUpper());
}

// Words at which the text of an expression ends, for error messages.
bool isClauseWord(const QString& word) {
    // Only expressionText uses these words: the text of a failing expression ends before the first
    // of them at parenthesis depth zero.
    static const QSet<QString> words = {"FROM",  "WHERE", "GROUP", "HAVING", "ORDER", "UNION",  "INTO", "ON",
                                        "INNER", "LEFT",  "RIGHT", "JOIN",   "SET",   "VALUES", "WITH"};
    return words.contains(word.toUpper());
}

// Embedded double quotes are doubled. Example: a"b becomes "a""b".
QString quoted(const QString& name) { return '"' + QString(name).replace('"', "\"\"") + '"'; }

// ---- fragments --------------------------------------------------------------------------

struct Piece {
    // append merges adjacent Sql pieces, so a fragment's Sql pieces alternate with literal, name
    // and parameter pieces, each of which becomes a bound value or a name at rendering.
    enum Kind { Sql, Literal, Name, Parameter } kind = Sql;
    QString text;         // Sql: the text; Name, Parameter: the name as written
    QStringList parts;    // Name: the parts of a qualified name
    plat::Variant value;  // Literal
    bool quotedText = false;  // Literal: a text in quotes (not a #date#)
};

// A fragment also carries whether it is a condition and which DAO type it has. append copies only
// the other fragment's pieces, so a combined fragment keeps the left operand's flags until
// markCondition or setType is called.
class Frag {
public:
    Frag() = default;
    // The constructors from text are implicit, so cat and append take plain SQL strings next to
    // fragments.
    Frag(const char* sql) { append(QString::fromUtf8(sql)); }
    Frag(const QString& sql) { append(sql); }

    static Frag literal(const plat::Variant& value, bool quotedText = false) {
        return single({Piece::Literal, {}, {}, value, quotedText});
    }
    static Frag name(const QString& written, const QStringList& parts) {
        return single({Piece::Name, written, parts, {}});
    }
    static Frag parameter(const QString& name) { return single({Piece::Parameter, name, {}, {}}); }

    Frag& append(const QString& sql) {
        // An empty string adds no piece, so Frag("") stays empty. Callers use isEmpty to tell an
        // ORDER BY, TOP count or pivot condition that was never set.
        if (sql.isEmpty())
            return *this;
        if (!pieces_.isEmpty() && pieces_.last().kind == Piece::Sql)
            pieces_.last().text += sql;
        else
            pieces_.append({Piece::Sql, sql, {}, {}});
        return *this;
    }
    Frag& append(const char* sql) { return append(QString::fromUtf8(sql)); }
    Frag& append(const Frag& other) {
        for (const Piece& p : other.pieces_) {
            if (p.kind == Piece::Sql)
                append(p.text);
            else
                pieces_.append(p);
        }
        return *this;
    }
    // Puts prefix before and suffix after the fragment (cheap for long fragments); the result
    // has no type of its own until one is set.
    Frag& wrap(const QString& prefix, const QString& suffix) {
        // The prefix is added as a separate piece even when the first piece is also Sql; render
        // concatenates them anyway. setType(0) clears the type but leaves the condition flag, so a
        // wrapped condition stays a condition.
        pieces_.prepend({Piece::Sql, prefix, {}, {}});
        setType(0);
        return append(suffix);
    }

    bool isEmpty() const { return pieces_.isEmpty(); }
    // A condition as SQLite gives it (1 or 0) rather than a Jet value (-1 or 0): comparisons,
    // Like, In, Between, Is Null, Exists and the logical operators over them.
    bool isCondition() const { return condition_; }
    Frag& markCondition(bool condition = true) {
        condition_ = condition;
        // A condition's type is 1 (Yes/No). Clearing the mark also clears the type.
        type_ = condition ? 1 : 0;
        return *this;
    }
    // The DAO type the value has where the expression tells (a condition: Yes/No; CCur:
    // Currency), 0 where its values tell; typeField: the type is that field's when the field is
    // Currency (Sum and Avg of a Currency field).
    int16_t type() const { return type_; }
    const std::optional<Piece>& typeField() const { return typeField_; }
    Frag& setType(int16_t type, std::optional<Piece> field = std::nullopt) {
        type_ = type;
        typeField_ = std::move(field);
        return *this;
    }
    bool isName() const { return pieces_.size() == 1 && pieces_[0].kind == Piece::Name; }
    // A string literal standing alone: true, with its text.
    bool isText(QString& text) const {
        // Only a single literal piece whose value has the text variant type qualifies. A column, a
        // parameter or a concatenation does not.
        if (pieces_.size() != 1 || pieces_[0].kind != Piece::Literal || pieces_[0].value.Type() != plat::VT_BSTR)
            return false;
        text = pieces_[0].value.ToString();
        return true;
    }
    const QList<Piece>& pieces() const { return pieces_; }

private:
    static Frag single(Piece p) {
        Frag f;
        f.pieces_.append(std::move(p));
        return f;
    }
    QList<Piece> pieces_;
    bool condition_ = false;
    int16_t type_ = 0;
    std::optional<Piece> typeField_;
};

// An expression used as a value: a condition gives Jet's True (-1) or False (0).
Frag value(Frag f) {
    // SQLite gives 1 for a true comparison; -(1) makes it Jet's -1, and false stays 0. The result
    // is no longer a condition, but keeps the Yes/No type.
    if (f.isCondition())
        f.wrap("(-(", "))").markCondition(false).setType(1);
    return f;
}

template <typename... Parts>
Frag cat(const Parts&... parts) {
    Frag f;
    (f.append(parts), ...);
    return f;
}

// ---- functions --------------------------------------------------------------------------

// A Jet function: its arity and the SQLite text it becomes. In the template, %1..%9 stand
// for the arguments and %* for all of them; an argument left out becomes the SQL `missing`.
struct JetFunction {
    const char* name;  // lower case
    int minArgs;
    int maxArgs;
    const char* sql;
    // Aggregates mark the SELECT being parsed as not updatable, and inside a crosstab they are
    // limited to the rows of one heading.
    bool aggregate = false;
    // Example: Nz(x) has no second argument, so its template becomes ifnull(x, '').
    const char* missing = "NULL";
};

const JetFunction* findFunction(const QString& written) {
    static const JetFunction functions[] = {
        {"left", 2, 2, "substr(%1, 1, %2)"},
        {"mid", 2, 3, "substr(%*)"},
        {"right", 2, 2, "jet_right(%*)"},
        {"len", 1, 1, "jet_len(%1)"},
        {"ucase", 1, 1, "jet_ucase(%1)"},
        {"lcase", 1, 1, "jet_lcase(%1)"},
        {"trim", 1, 1, "trim(%1)"},
        {"ltrim", 1, 1, "ltrim(%1)"},
        {"rtrim", 1, 1, "rtrim(%1)"},
        {"instr", 2, 4, "jet_instr(%*)"},
        {"nz", 1, 2, "ifnull(%1, %2)", false, "''"},
        {"iif", 3, 3, "(CASE WHEN %1 THEN %2 ELSE %3 END)"},
        {"isnull", 1, 1, "(-(%1 IS NULL))"},
        {"now", 0, 0, "jet_now()"},
        {"date", 0, 0, "jet_date()"},
        {"time", 0, 0, "jet_time()"},
        {"year", 1, 1, "jet_year(%1)"},
        {"month", 1, 1, "jet_month(%1)"},
        {"day", 1, 1, "jet_day(%1)"},
        {"hour", 1, 1, "jet_hour(%1)"},
        {"minute", 1, 1, "jet_minute(%1)"},
        {"second", 1, 1, "jet_second(%1)"},
        {"weekday", 1, 2, "jet_weekday(%*)"},
        {"int", 1, 1, "jet_int(%1)"},
        {"fix", 1, 1, "jet_fix(%1)"},
        {"abs", 1, 1, "abs(%1)"},
        {"sgn", 1, 1, "jet_sgn(%1)"},
        {"round", 1, 2, "jet_round(%*)"},
        {"cstr", 1, 1, "jet_cstr(%1)"},
        {"clng", 1, 1, "jet_clng(%1)"},
        {"cint", 1, 1, "jet_cint(%1)"},
        {"cdbl", 1, 1, "jet_cdbl(%1)"},
        {"cdate", 1, 1, "jet_cdate(%1)"},
        {"cvdate", 1, 1, "jet_cdate(%1)"},
        {"ccur", 1, 1, "jet_ccur(%1)"},
        {"cvar", 1, 1, "(%1)"},
        {"csng", 1, 1, "jet_cdbl(%1)"},
        {"cbyte", 1, 1, "jet_cbyte(%1)"},
        {"timevalue", 1, 1, "jet_timevalue(%1)"},
        {"timeserial", 3, 3, "jet_timeserial(%*)"},
        {"datepart", 2, 4, "jet_datepart(%*)"},
        {"chr", 1, 1, "jet_chr(%1)"},
        {"chrw", 1, 1, "jet_chrw(%1)"},
        {"asc", 1, 1, "jet_asc(%1)"},
        {"ascw", 1, 1, "jet_ascw(%1)"},
        {"monthname", 1, 2, "jet_monthname(%*)"},
        {"weekdayname", 1, 3, "jet_weekdayname(%*)"},
        {"cbool", 1, 1, "jet_cbool(%1)"},
        {"val", 1, 1, "jet_val(%1)"},
        {"str", 1, 1, "jet_str(%1)"},
        {"format", 1, 2, "jet_format(%*)"},
        {"dateadd", 3, 3, "jet_dateadd(%*)"},
        {"datediff", 3, 4, "jet_datediff(%*)"},
        {"dateserial", 3, 3, "jet_dateserial(%*)"},
        {"datevalue", 1, 1, "jet_datevalue(%1)"},
        {"space", 1, 1, "jet_space(%1)"},
        {"string", 2, 2, "jet_string(%*)"},
        {"replace", 3, 6, "jet_replace(%*)"},
        {"strcomp", 2, 3, "jet_strcomp(%*)"},
        {"count", 1, 1, "count(%1)", true},
        {"sum", 1, 1, "jet_sum(%1)", true},
        {"avg", 1, 1, "jet_avg(%1)", true},
        {"min", 1, 1, "min(%1 COLLATE NOCASE)", true},
        {"max", 1, 1, "max(%1 COLLATE NOCASE)", true},
        {"first", 1, 1, "jet_first(%1)", true},
        {"last", 1, 1, "jet_last(%1)", true},
    };
    // Lookup ignores case and a trailing "$": "UCase$" and "ucase" both find ucase. The table is
    // scanned in order, and a name it lacks yields nullptr.
    QString key = written.toLower();
    if (key.endsWith('$'))
        key.chop(1);
    for (const JetFunction& function : functions) {
        if (key == QLatin1String(function.name))
            return &function;
    }
    return nullptr;
}

Frag expandTemplate(const JetFunction& function, const QList<Frag>& args) {
    Frag out;
    const QString tpl = QString::fromUtf8(function.sql);
    QString text;
    for (int i = 0; i < tpl.size(); ++i) {
        // A "%" that is the last character of the template is kept as text.
        if (tpl[i] != '%' || i + 1 >= tpl.size()) {
            text += tpl[i];
            continue;
        }
        // Text collected before a placeholder is flushed as SQL, and the argument is appended as a
        // fragment, so its literals and names stay separate pieces for rendering.
        out.append(text);
        text.clear();
        const QChar which = tpl[++i];
        // Example: Mid(s, 2) becomes substr(s, 2), with only the arguments actually given joined
        // by ", ".
        if (which == '*') {
            for (int a = 0; a < args.size(); ++a)
                out.append(a ? Frag(", ") : Frag()).append(args[a]);
        } else {
            // The placeholder holds one digit, so %1 is argument index 0. Example: Left(x, 3)
            // becomes substr(x, 1, 3).
            const int a = which.digitValue() - 1;
            out.append(a < args.size() ? args[a] : Frag(function.missing));
        }
    }
    return out.append(text);
}

// ---- Jet types --------------------------------------------------------------------------

// The Jet type words of DDL and PARAMETERS with their DAO types; 0 marks an auto-increment
// type (a Long whose values the database numbers).
int16_t daoTypeOf(const QString& word) {
    // A word that is not a type gives -1, and counter words give 0. parameters refuses both.
    // columnDefinition passes them to declaredType, which accepts 0 as COUNTER and refuses -1.
    static const QHash<QString, int16_t> types = {{"TEXT", 10},       {"CHAR", 10},      {"CHARACTER", 10},
                                                  {"VARCHAR", 10},    {"STRING", 10},    {"ALPHANUMERIC", 10},
                                                  {"NCHAR", 10},      {"NVARCHAR", 10},  {"MEMO", 12},
                                                  {"LONGTEXT", 12},   {"LONGCHAR", 12},  {"NOTE", 12},
                                                  {"NTEXT", 12},      {"BYTE", 2},       {"TINYINT", 2},
                                                  {"INTEGER1", 2},    {"SHORT", 3},      {"SMALLINT", 3},
                                                  {"INTEGER2", 3},    {"LONG", 4},       {"INT", 4},
                                                  {"INTEGER", 4},     {"INTEGER4", 4},   {"CURRENCY", 5},
                                                  {"MONEY", 5},       {"SINGLE", 6},     {"REAL", 6},
                                                  {"FLOAT4", 6},      {"IEEESINGLE", 6}, {"DOUBLE", 7},
                                                  {"FLOAT", 7},       {"FLOAT8", 7},     {"IEEEDOUBLE", 7},
                                                  {"NUMBER", 7},      {"DATETIME", 8},   {"DATE", 8},
                                                  {"TIME", 8},        {"TIMESTAMP", 8},  {"BIT", 1},
                                                  {"YESNO", 1},       {"LOGICAL", 1},    {"LOGICAL1", 1},
                                                  {"BOOLEAN", 1},     {"BINARY", 9},     {"VARBINARY", 9},
                                                  {"LONGBINARY", 11}, {"OLEOBJECT", 11}, {"GENERAL", 11},
                                                  {"IMAGE", 11},      {"GUID", 15},      {"UNIQUEIDENTIFIER", 15},
                                                  {"DECIMAL", 20},    {"NUMERIC", 20},   {"DEC", 20},
                                                  {"BIGINT", 16},     {"COUNTER", 0},    {"AUTOINCREMENT", 0},
                                                  {"IDENTITY", 0}};
    return types.value(word.toUpper(), -1);
}

// ---- parser -----------------------------------------------------------------------------

struct SelectInfo {
    // Set only when FROM held exactly one plain table. statement exposes it as the source table
    // only while the query stays updatable.
    QString singleTable;  // the FROM clause is this one table
    QString into;         // SELECT ... INTO
    // DISTINCT, UNION, GROUP BY, HAVING or any aggregate call clear this.
    bool updatable = true;
};

// A parser is built for one translation and runs one entry point once: the names seen, the
// sources, the type checks and the parameter numbering all accumulate in its members. It keeps
// references to the source text and both resolvers, so these must outlive it.
class Parser {
public:
    Parser(const QString& source, const NameResolver& resolver, const FieldResolver& fields = {},
           const ValueLister* lister = nullptr)
        : source_(source), resolver_(resolver), fieldResolver_(fields), lister_(lister), toks_(tokenize(source)) {}

    Translation statement();
    Translation filter();
    Translation orderBy();

private:
    // -- tokens
    const Token& cur() const { return toks_[pos_]; }
    // Looking past the end yields the last token, which is always End. advance never moves beyond
    // it, so cur() is always valid.
    const Token& ahead(int k) const { return toks_[std::min<qsizetype>(pos_ + k, toks_.size() - 1)]; }
    void advance() {
        if (pos_ + 1 < toks_.size())
            ++pos_;
    }
    static bool isWord(const Token& t, const char* w) {
        return t.kind == Tok::Word && t.text.compare(QLatin1String(w), Qt::CaseInsensitive) == 0;
    }
    static bool isSymbol(const Token& t, const char* s) { return t.kind == Tok::Symbol && t.text == QLatin1String(s); }
    bool atWord(const char* w) const { return isWord(cur(), w); }
    bool atSymbol(const char* s) const { return isSymbol(cur(), s); }
    bool acceptWord(const char* w) {
        if (!atWord(w))
            return false;
        advance();
        return true;
    }
    bool acceptSymbol(const char* s) {
        if (!atSymbol(s))
            return false;
        advance();
        return true;
    }
    void expectWord(const char* w, const char* message) {
        if (!acceptWord(w))
            fail(message);
    }
    void expectSymbol(const char* s, const char* message) {
        if (!acceptSymbol(s))
            fail(message);
    }
    // A bracketed name, or a bare word that is not reserved. Example: in SELECT Left FROM T, Left
    // is reserved and is not taken as a name.
    bool atName() const { return cur().kind == Tok::Name || (cur().kind == Tok::Word && !isReservedWord(cur().text)); }
    // A table, column, index or alias name.
    QString identifier(const char* message) {
        if (!atName())
            fail(message);
        const QString name = cur().text;
        advance();
        return name;
    }
    // A possibly qualified name ([T].[F], [Forms]![F]![C]): its parts and its text as written.
    QStringList qualifiedName(const char* message, QString* written = nullptr) {
        QStringList parts{identifier(message)};
        QString text = parts.last();
        // The loop stops when the part after "." or "!" is reserved or is no name, leaving the
        // separator as the current token for the caller to judge. written keeps the separators but
        // drops brackets: [Forms]![F]![C] gives "Forms!F!C" with parts Forms, F, C.
        while ((atSymbol(".") || atSymbol("!")) &&
               (ahead(1).kind == Tok::Name || (ahead(1).kind == Tok::Word && !isReservedWord(ahead(1).text)))) {
            text += cur().text;
            advance();
            parts << cur().text;
            text += cur().text;
            advance();
        }
        if (written)
            *written = text;
        return parts;
    }

    // A token that can begin an expression; reserved words that are function names (Left,
    // Right) do when a "(" follows.
    bool startsExpression(qsizetype k) const {
        // An index past the end is clamped to the End token. "-" and "+" count as the start of a
        // unary operand. A reserved word counts only when it is a constant, NOT or EXISTS, or a
        // known function followed by "(".
        const Token& t = toks_[std::min(k, toks_.size() - 1)];
        if (t.kind == Tok::End || t.kind == Tok::Bad ||
            (t.kind == Tok::Symbol && t.text != "(" && t.text != "-" && t.text != "+"))
            return false;
        if (t.kind != Tok::Word || !isReservedWord(t.text))
            return true;
        static const QSet<QString> operands = {"NOT", "NULL", "TRUE", "FALSE", "YES", "NO", "ON", "OFF", "EXISTS"};
        return operands.contains(t.text.toUpper()) ||
               (isSymbol(toks_[std::min(k + 1, toks_.size() - 1)], "(") && findFunction(t.text));
    }

    // -- errors
    [[noreturn]] void fail(const QString& message) const {
        // An unclosed bracket at the current token takes precedence over the message given,
        // because its text tells more.
        if (cur().kind == Tok::Bad && cur().fault == Fault::Bracket)
            badToken();
        throw ETranslateError(message, cur().pos);
    }
    [[noreturn]] void fail(const char* message) const { fail(QString::fromUtf8(message)); }
    [[noreturn]] void expressionFail(const char* pattern) const {
        fail(QString::fromUtf8(pattern).arg(expressionText()));
    }
    // The expression being parsed, from its start to the end of its clause.
    QString expressionText() const {
        // The text runs from the start of the clause's expression to the first End, clause word,
        // or ",", ";" or ")" at depth zero after the current token. Example: for "a + b c FROM T"
        // with c current, the text is "a + b c". A Bad token stops the scan with the end left at
        // the source length.
        int end = static_cast<int>(source_.size());
        int depth = 0;
        for (qsizetype k = pos_; k < toks_.size(); ++k) {
            const Token& t = toks_[k];
            if (t.kind == Tok::End || (t.kind == Tok::Word && depth == 0 && k > pos_ && isClauseWord(t.text)) ||
                (depth == 0 && k > pos_ && (isSymbol(t, ",") || isSymbol(t, ";") || isSymbol(t, ")")))) {
                end = t.pos;
                break;
            }
            if (t.kind == Tok::Bad)
                break;
            if (isSymbol(t, "("))
                ++depth;
            else if (isSymbol(t, ")") && depth > 0)
                --depth;
        }
        // When the current token is the ")" at which the text ends, it is included, so the message
        // about an extra parenthesis shows it.
        if (isSymbol(cur(), ")") && end == cur().pos)
            end += 1;
        // Without a marked start (-1) the text begins at the source start. The start is clamped so
        // that it never passes the end.
        const int start = std::min(exprStart_ < 0 ? 0 : exprStart_, end);
        return source_.mid(start, end - start).trimmed();
    }
    [[noreturn]] void badToken() const {
        // Each case ends in a throw, so no case falls into the next.
        switch (cur().fault) {
            case Fault::String: expressionFail(StringError);
            case Fault::Date: expressionFail(DateError);
            case Fault::Bracket:
                throw ETranslateError(
                    QStringLiteral("Invalid bracketing of name '%1'.").arg(source_.mid(cur().pos).trimmed()),
                    cur().pos);
            default: expressionFail(SyntaxError);
        }
    }
    // The token after an expression does not belong there.
    [[noreturn]] void unexpectedAfterExpression() const {
        if (cur().kind == Tok::Bad)
            badToken();
        if (atSymbol(")"))
            expressionFail(ExtraParenthesis);
        expressionFail(startsExpression(pos_) && !atSymbol("-") && !atSymbol("+") ? MissingOperator : SyntaxError);
    }
    // After a clause's expression: the end, a list separator, a closing parenthesis that has
    // its opening one, or a reserved word for the clause parser to judge.
    void endOfExpression(bool onlyEnd = false) const {
        const Token& t = cur();
        if (t.kind == Tok::End)
            return;
        if (!onlyEnd && (isSymbol(t, ",") || isSymbol(t, ";") || (isSymbol(t, ")") && openParens_ > 0) ||
                         (t.kind == Tok::Word && isReservedWord(t.text))))
            return;
        unexpectedAfterExpression();
    }

    struct Nesting {
        // The depth counts every nested expression, subquery, parenthesis and unary operator. The
        // destructor undoes the count even when a parse error unwinds through it.
        explicit Nesting(Parser& p) : p_(p) {
            if (++p_.depth_ > MaxNesting)
                p_.fail("Query is too complex.");
        }
        ~Nesting() { --p_.depth_; }
        Parser& p_;
    };
    // Marks where the expression of a clause starts, for error messages.
    struct ExprStart {
        // The previous start is restored on exit, so an error after a subquery's WHERE reports the
        // outer expression again.
        explicit ExprStart(Parser& p) : p_(p), saved_(p.exprStart_) { p_.exprStart_ = p_.cur().pos; }
        ~ExprStart() { p_.exprStart_ = saved_; }
        Parser& p_;
        int saved_;
    };
    // Parentheses in which a ")" ends an expression.
    struct InParens {
        // Counted so that endOfExpression and fromClause accept a ")" only when one is open.
        explicit InParens(Parser& p) : p_(p) { ++p_.openParens_; }
        ~InParens() { --p_.openParens_; }
        Parser& p_;
    };

    // -- expressions
    // A condition (WHERE, HAVING, ON).
    Frag clauseExpression() {
        ExprStart start(*this);
        Frag f = expression();
        endOfExpression();
        return f;
    }
    // A value of a clause (INSERT VALUES, UPDATE SET).
    Frag clauseValue() { return value(clauseExpression()); }
    // Each expression counts one level of nesting before descending through the precedence levels,
    // from Eqv down to primary.
    Frag expression() {
        Nesting nesting(*this);
        return eqvExpression();
    }
    Frag eqvExpression();
    Frag xorExpression();
    Frag orExpression();
    Frag andExpression();
    Frag notExpression();
    Frag comparison();
    Frag concatenation();
    Frag additive();
    Frag modulo();
    Frag integerDivision();
    Frag multiplicative();
    Frag unary();
    Frag power();
    Frag primary();
    Frag functionCall();
    Frag nameReference();
    Frag like(Frag value, const Frag& pattern, bool negate, bool ansi);
    Frag subquery();

    // -- statements
    Frag selectStatement(bool outer, SelectInfo& info);
    // One SELECT of a statement, in parts: "SELECT [DISTINCT] ", the items, and the clauses
    // from FROM to HAVING; with its TOP clause.
    struct Member {
        Frag head, items, rest;
        Frag source;  // FROM and WHERE alone
        QList<std::pair<QString, Frag>> types;  // items whose expression tells their type
        QList<std::pair<QString, Frag>> itemList;  // each item's name (alias) and expression; "*" items unnamed
        bool distinct = false;
        bool grouped = false;
        Frag topCount;
        bool percent = false;
        Frag sql() const { return cat(head, items, rest); }
    };
    Member selectMember(bool outer, SelectInfo& info);
    Frag topLimit(const Member& member, const Frag* order, const Frag* windowOrder);
    Frag selectItem(int& exprNumber, Member& member);
    Frag fromClause(SelectInfo& info);
    Frag fromItem(int& tables, QString& firstTable);
    Frag fromPrimary(int& tables, QString& firstTable);
    // windowOrder: the same list with positions and aliases of member's items replaced by
    // their expressions (a window's ORDER BY knows neither); left empty when one cannot be.
    Frag orderList(const char* message, bool ordinals, const Member* member = nullptr, Frag* windowOrder = nullptr);
    void parameters();
    Translation insertStatement();
    Translation updateStatement();
    Translation crosstab();
    void updateJoin(QList<std::pair<QString, QString>>& tables, QList<Frag>& conditions);
    Translation deleteStatement();
    struct ColumnDef {
        QString name;
        QString type;         // with COLLATE NOCASE for text
        QString constraints;  // NOT NULL, UNIQUE, REFERENCES, named constraints
        QString primaryKey;   // the column's PRIMARY KEY clause, if any
        bool counter = false;
    };
    Translation createTable();
    Translation createIndex(bool unique);
    Translation alterTable();
    Translation dropStatement();
    ColumnDef columnDefinition();
    QString references();
    QStringList nameList(const char* message);
    void finish(const char* message);

    // -- output
    bool known(const QString& name) const {
        // Without a resolver every name is known, and so a column. With one, names from FROM,
        // aliases and select aliases are known first, and the resolver decides the rest.
        return !resolver_ || known_.contains(name.toCaseFolded()) || resolver_(name);
    }
    bool declared(const QString& name) const { return declaredNames_.contains(name.toCaseFolded()); }
    // A declared parameter name always renders as a parameter. Otherwise field information decides
    // when it can. A one-part name is a column when known, a two-part name when both parts are
    // known, and any longer name, such as Forms!F!C, is a parameter.
    bool isColumn(const Piece& p) const {
        if (declared(p.text))
            return false;
        if (const std::optional<bool> field = fieldOfSources(p, nullptr))
            return *field;
        if (p.parts.size() == 1)
            return known(p.parts[0]);
        return p.parts.size() == 2 && known(p.parts[0]) && known(p.parts[1]);
    }
    // A table (or alias) the statement reads, with its fields when the field resolver knows them.
    struct Source {
        QString table;
        bool fieldsKnown = false;
        QHash<QString, int16_t> fields;  // upper case
    };
    // A subquery or a parenthesized join has no table, so its fields stay unknown. That makes
    // fieldOfSources undecided for every unqualified name while it is read.
    void addSource(const QString& alias, const QString& table) {
        Source source;
        source.table = table;
        if (fieldResolver_ && !table.isEmpty())
            source.fieldsKnown = fieldResolver_(table, source.fields);
        sources_.insert(alias.toCaseFolded(), source);
    }
    // Whether a name is a field of the tables read, when every table read has known fields
    // (nullopt otherwise); type: the field's DAO type.
    std::optional<bool> fieldOfSources(const Piece& p, int16_t* type) const {
        // Undecided without a field resolver, without tables read, or for a name of more than two
        // parts.
        if (!fieldResolver_ || sources_.isEmpty() || p.parts.size() > 2)
            return std::nullopt;
        // A select alias that is not also a table or alias name is left undecided, so known()
        // treats it as a column.
        if (p.parts.size() == 1 && known_.contains(p.parts[0].toCaseFolded()) && !sources_.contains(p.parts[0].toCaseFolded()))
            return std::nullopt;  // a select alias
        const QString field = p.parts.last().toUpper();
        if (p.parts.size() == 2) {
            const auto it = sources_.find(p.parts[0].toCaseFolded());
            if (it == sources_.end() || !it->fieldsKnown)
                return std::nullopt;
            if (type)
                *type = it->fields.value(field, 0);
            return it->fields.contains(field);
        }
        // An unqualified name is decided only when the fields of every table read are known; then
        // it belongs to the first source that has the field. Example: with T(A, B) and U(C), C is
        // a field of U, and D is no field, so render binds D as a parameter.
        for (const Source& source : sources_)
            if (!source.fieldsKnown)
                return std::nullopt;
        for (const Source& source : sources_)
            if (source.fields.contains(field)) {
                if (type)
                    *type = source.fields.value(field);
                return true;
            }
        return false;
    }
    // A field compared with a literal of another kind (a text field with a number, a number
    // field with a quoted text) is refused as Jet refuses it, once the tables read are known.
    void checkTypes(const Frag& a, const Frag& b) {
        // Only a lone name compared with a lone literal is recorded. The check runs at render,
        // once every table of the statement has been read.
        const Frag* name = a.isName() ? &a : b.isName() ? &b : nullptr;
        const Frag* other = name == &a ? &b : &a;
        if (name && other->pieces().size() == 1 && other->pieces()[0].kind == Piece::Literal)
            typeChecks_.append({name->pieces()[0], other->pieces()[0]});
    }
    void runTypeChecks() const {
        for (const auto& [name, literal] : typeChecks_) {
            int16_t type = 0;
            // Names that are parameters, or not known to be fields, are skipped.
            if (declared(name.text) || fieldOfSources(name, &type) != std::optional<bool>(true))
                continue;
            const int vt = literal.value.Type();
            // An Int32 or double literal counts as a number here. Text types are 10, 12 and 18,
            // and the numeric list holds the Yes/No through Double types plus 16, 19, 20 and 21.
            // Example: [Qty] = 'five' with Qty a Long is refused, and so is [Name] = 5 with Name
            // text. A #date# literal has quotedText false and passes against a numeric field.
            const bool number = vt == plat::VT_I4 || vt == plat::VT_R8;
            const bool text = type == 10 || type == 12 || type == 18;
            const bool numeric = (type >= 1 && type <= 7) || type == 16 || type == 19 || type == 20 || type == 21;
            if ((text && number) || (numeric && literal.quotedText))
                throw ETranslateError(QStringLiteral("Data type mismatch in criteria expression."), 0);
        }
    }
    Translation render(const Frag& f, StatementKind kind) const;

    const QString& source_;
    const NameResolver& resolver_;
    const FieldResolver& fieldResolver_;
    const ValueLister* lister_ = nullptr;
    QHash<QString, Source> sources_;          // case-folded table or alias -> what it reads
    QList<std::pair<Piece, Piece>> typeChecks_;  // a field and the literal it is compared with
    // Set only while crosstab parses the value for one heading; functionCall limits each aggregate
    // to the rows that meet it.
    Frag pivotCondition_;  // in a crosstab's value for one column heading: the heading's condition
    // Keyed by the upper-cased column name. selectMember fills it from the outer SELECT only.
    QHash<QString, int16_t> columnTypes_;  // the outer SELECT's typed columns
    QList<Token> toks_;
    qsizetype pos_ = 0;
    int depth_ = 0;
    int openParens_ = 0;
    int exprStart_ = -1;
    // Each "?" gets the next number across the whole statement, and render binds it as a parameter
    // named ?1, ?2, and so on.
    int questionMarks_ = 0;
    QSet<QString> known_;                // case-folded FROM tables, aliases, select aliases
    QList<DeclaredParameter> declared_;  // PARAMETERS
    QSet<QString> declaredNames_;        // their names, case-folded
    // One flag per SELECT or crosstab value being parsed. Nested subqueries push their own, so an
    // aggregate in a subquery does not mark the outer query.
    QList<bool> aggregates_;             // per SELECT being parsed: an aggregate was called
};

Frag Parser::eqvExpression() {
    Frag left = xorExpression();
    while (acceptWord("EQV")) {
        const Frag right = xorExpression();
        // Each side is compared with 0, so any non-zero value counts as True. Example: 5 EQV -1
        // gives (1) = (1), true. The result is a 1/0 condition.
        left.wrap("(((", ") <> 0) = ((").append(right).append(") <> 0))").markCondition();
    }
    return left;
}

Frag Parser::xorExpression() {
    Frag left = orExpression();
    while (acceptWord("XOR")) {
        const Frag right = orExpression();
        // XOR uses the same tests: -1 XOR 0 is (1) <> (0), true.
        left.wrap("(((", ") <> 0) <> ((").append(right).append(") <> 0))").markCondition();
    }
    return left;
}

Frag Parser::orExpression() {
    Frag left = andExpression();
    while (acceptWord("OR"))
        left.wrap("(", " OR ").append(andExpression()).append(")").markCondition();
    return left;
}

Frag Parser::andExpression() {
    Frag left = notExpression();
    while (acceptWord("AND"))
        left.wrap("(", " AND ").append(notExpression()).append(")").markCondition();
    return left;
}

Frag Parser::notExpression() {
    if (!acceptWord("NOT"))
        return comparison();
    // Every NOT counts toward nesting through this recursion. NOT binds looser than comparison:
    // NOT a = b reads as NOT (a = b).
    Nesting nesting(*this);
    return notExpression().wrap("(NOT ", ")").markCondition();
}

// Text compares without regard to case: a comparison that involves no column (whose own
// collation applies and whose index stays usable) is made with NOCASE.
Frag Parser::comparison() {
    Frag left = concatenation();
    for (;;) {
        static const QStringList operators{"=", "<>", "<", ">", "<=", ">="};
        if (cur().kind == Tok::Symbol && operators.contains(cur().text)) {
            const QString op = cur().text;
            advance();
            // A condition on the left turns into -1/0 before it is compared. Example: (a = b) = -1
            // holds exactly when a equals b.
            left = value(std::move(left));
            // x op ALL (SELECT ...), x op ANY / SOME (SELECT ...)
            if ((atWord("ALL") || atWord("ANY") || atWord("SOME")) && isSymbol(ahead(1), "(") &&
                isWord(ahead(2), "SELECT")) {
                // Example: x > ALL (SELECT v FROM T) becomes NOT EXISTS over the rows where NOT
                // ifnull(x > v, 0); a Null comparison gives 0 there and counts as failing. An
                // empty subquery makes ALL true and ANY false.
                const bool all = atWord("ALL");
                advance();
                const Frag rows = subquery();
                // The rows become a table of one column; ALL holds when no row fails (a Null
                // comparison fails), ANY when one row holds.
                Frag test = cat("(WITH \"jet$rows\"(\"v\") AS ", rows, " SELECT 1 FROM \"jet$rows\" WHERE ");
                if (all)
                    test.append("NOT ifnull(").append(left).append(" " + op + " \"v\", 0))").wrap("(NOT EXISTS ", ")");
                else
                    test.append(left).append(" " + op + " \"v\")").wrap("(EXISTS ", ")");
                left = test.markCondition();
                continue;
            }
            const Frag right = value(concatenation());
            checkTypes(left, right);
            // Example: 'abc' = 'ABC' renders as (? COLLATE NOCASE = ?) and is true. [F] = 'abc'
            // keeps F's own collation, which declaredType makes NOCASE for text columns.
            const bool collate = !left.isName() && !right.isName();
            left.wrap("(", (collate ? " COLLATE NOCASE " : " ") + op + ' ').append(right).append(")").markCondition();
            continue;
        }
        if (acceptWord("IS")) {
            const bool negate = acceptWord("NOT");
            if (!acceptWord("NULL"))
                expressionFail(SyntaxError);
            left = value(std::move(left));
            left.wrap("(", negate ? " IS NOT NULL)" : " IS NULL)").markCondition();
            continue;
        }
        // NOT counts as the negation here only when one of these four words follows. Any other NOT
        // after an operand is left and later fails as a token out of place.
        const bool negate = atWord("NOT") && (isWord(ahead(1), "LIKE") || isWord(ahead(1), "ALIKE") ||
                                              isWord(ahead(1), "BETWEEN") || isWord(ahead(1), "IN"));
        if (negate)
            advance();
        const bool test = atWord("LIKE") || atWord("ALIKE") || atWord("BETWEEN") || atWord("IN");
        if (test)
            left = value(std::move(left)).markCondition();  // each test below gives a condition
        if (acceptWord("LIKE") || atWord("ALIKE")) {
            // ALIKE is only looked at in the condition above and is consumed here, which marks the
            // ANSI form.
            const bool ansi = acceptWord("ALIKE");
            left = like(std::move(left), value(concatenation()), negate, ansi).markCondition();
        } else if (acceptWord("BETWEEN")) {
            // The bounds are read at the concatenation level, so the AND between them is not taken
            // as a logical AND.
            const Frag low = value(concatenation());
            if (!acceptWord("AND"))
                unexpectedAfterExpression();
            const Frag high = value(concatenation());
            checkTypes(left, low);
            checkTypes(left, high);
            const bool collate = !left.isName() && !low.isName() && !high.isName();
            left.wrap("(", QString(collate ? " COLLATE NOCASE" : "") + (negate ? " NOT BETWEEN " : " BETWEEN "))
                .append(low)
                .append(" AND ")
                .append(high)
                .append(")");
        } else if (acceptWord("IN")) {
            if (!atSymbol("("))
                expressionFail(SyntaxError);
            // A list compared with a lone column uses the column's collation; otherwise NOCASE
            // applies. A subquery in place of the list is appended whole.
            const QString op = QString(left.isName() ? "" : " COLLATE NOCASE") + (negate ? " NOT IN " : " IN ");
            if (isWord(ahead(1), "SELECT")) {
                left.wrap("(", op).append(subquery()).append(")");
                continue;
            }
            Nesting nesting(*this);
            InParens parens(*this);
            advance();
            // A copy is kept before wrapping, so each list item is type-checked against the
            // subject alone.
            const Frag subject = left;
            left.wrap("(", op + '(');
            do {
                const Frag item = value(expression());
                checkTypes(subject, item);
                left.append(item);
            } while (acceptSymbol(",") && (left.append(", "), true));
            if (!acceptSymbol(")"))
                unexpectedAfterExpression();
            left.append("))");
        } else {
            return left;
        }
    }
}

// Jet wildcards: * any text, ? one character, # one digit, [a-z] [!a-z] character classes.
// A literal pattern of ASCII characters without classes or digits runs as SQLite's LIKE
// (which can use an index and ignores the case of ASCII letters only), anything else through
// jet_like.
Frag Parser::like(Frag value, const Frag& pattern, bool negate, bool ansi) {
    // Examples: Like 'ab*' becomes LIKE 'ab%'. 'a_b*' becomes 'a\_b%' with ESCAPE '\'. 'a#' goes
    // to jet_like. A pattern that is a column or a parameter always goes to jet_like. The "?" here
    // is a character of the text literal, not a parameter.
    QString text;
    const bool plain = pattern.isText(text) && !text.contains('[') && !text.contains('#') &&
                       std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 128; });
    if (ansi || plain) {
        value.wrap("(", negate ? " NOT LIKE " : " LIKE ");
        // ALIKE uses ANSI wildcards (% and _), so its pattern is passed on unchanged.
        if (ansi)
            return value.append(pattern).append(")");
        QString converted;
        bool escaped = false;
        for (QChar c : text) {
            if (c == '*') {
                converted += '%';
            } else if (c == '?') {
                converted += '_';
            } else if (c == '%' || c == '_' || c == '\\') {
                converted += QString('\\') + c;
                escaped = true;
            } else {
                converted += c;
            }
        }
        // Without an escape character the comparison is one a virtual table can take too.
        value.append(Frag::literal(plat::Variant(converted)));
        return escaped ? value.append(" ESCAPE '\\')") : value.append(")");
    }
    value.wrap(negate ? "(NOT jet_like(" : "jet_like(", ", ").append(pattern).append(negate ? "))" : ")");
    return value;
}

// "&" joins texts, a Null operand counting as "" (Null when every operand is Null); numbers and
// dates join as CStr writes them.
Frag Parser::concatenation() {
    Frag left = additive();
    if (!atSymbol("&"))
        return left;
    // A chain joins in a single call: a & b & c becomes jet_concat(a, b, c).
    left = value(std::move(left)).wrap("jet_concat(", "");
    while (acceptSymbol("&"))
        left.append(", ").append(value(additive()));
    return left.append(")");
}

Frag Parser::additive() {
    Frag left = modulo();
    for (;;) {
        // Operands pass through value, so True + 1 is -1 + 1, giving 0.
        if (acceptSymbol("+"))
            left = value(std::move(left)).wrap("jet_add(", ", ").append(value(modulo())).append(")");
        else if (acceptSymbol("-"))
            left = value(std::move(left)).wrap("jet_sub(", ", ").append(value(modulo())).append(")");
        else
            return left;
    }
}

Frag Parser::modulo() {
    Frag left = integerDivision();
    while (acceptWord("MOD"))
        left = value(std::move(left)).wrap("jet_mod(", ", ").append(value(integerDivision())).append(")");
    return left;
}

Frag Parser::integerDivision() {
    Frag left = multiplicative();
    while (acceptSymbol("\\"))
        left = value(std::move(left)).wrap("jet_idiv(", ", ").append(value(multiplicative())).append(")");
    return left;
}

Frag Parser::multiplicative() {
    Frag left = unary();
    for (;;) {
        if (acceptSymbol("*"))
            left = value(std::move(left)).wrap("(", " * ").append(value(unary())).append(")");
        else if (acceptSymbol("/"))  // always a division of real numbers
            left = value(std::move(left)).wrap("(CAST(", " AS REAL) / ").append(value(unary())).append(")");
        else
            return left;
    }
}

Frag Parser::unary() {
    // A sign binds looser than "^" but tighter than "*". Example: -2^2 becomes (- jet_pow(2, 2)),
    // which is -4. A unary "+" is dropped.
    if (atSymbol("-") || atSymbol("+")) {
        const bool minus = atSymbol("-");
        advance();
        Nesting nesting(*this);
        Frag operand = value(unary());
        return minus ? operand.wrap("(- ", ")") : operand;
    }
    return power();
}

Frag Parser::power() {
    Frag left = primary();
    // Powers associate to the left: 2^3^2 is jet_pow(jet_pow(2, 3), 2), which is 64. The right
    // operand may carry a sign, so 2^-1 is read.
    while (acceptSymbol("^")) {
        Frag right;
        if (atSymbol("-") || atSymbol("+"))
            right = unary();
        else
            right = primary();
        left = value(std::move(left)).wrap("jet_pow(", ", ").append(value(right)).append(")");
    }
    return left;
}

Frag Parser::primary() {
    const Token& t = cur();
    switch (t.kind) {
        case Tok::Literal: {
            Frag f = Frag::literal(t.value, t.quotedText);
            advance();
            return f;
        }
        case Tok::Question: advance(); return Frag::parameter(QStringLiteral("?%1").arg(++questionMarks_));
        case Tok::Name: return nameReference();
        case Tok::Word:
            // These words become bound numbers, -1 and 0, not SQL keywords.
            if (acceptWord("TRUE") || acceptWord("YES") || acceptWord("ON"))
                return Frag::literal(plat::Variant(int32_t(-1)));
            if (acceptWord("FALSE") || acceptWord("NO") || acceptWord("OFF"))
                return Frag::literal(plat::Variant(int32_t(0)));
            if (acceptWord("NULL"))
                return Frag("NULL");
            if (atWord("EXISTS")) {
                advance();
                if (!atSymbol("(") || !isWord(ahead(1), "SELECT"))
                    expressionFail(SyntaxError);
                return subquery().wrap("EXISTS ", "").markCondition();
            }
            // A word followed by "(" is a call unless it is a reserved word that names no
            // function. An unknown name such as MyFunc( reaches functionCall and fails there as
            // undefined.
            if (isSymbol(ahead(1), "(") && (!isReservedWord(t.text) || findFunction(t.text)))
                return functionCall();
            if (isReservedWord(t.text))
                expressionFail(SyntaxError);
            return nameReference();
        case Tok::Symbol:
            if (isSymbol(t, "(")) {
                if (isWord(ahead(1), "SELECT"))
                    return subquery();
                Nesting nesting(*this);
                InParens parens(*this);
                advance();
                Frag inner = expression();
                if (!acceptSymbol(")"))
                    unexpectedAfterExpression();
                const int16_t type = inner.type();
                const std::optional<Piece> field = inner.typeField();
                // The parentheses keep the inner type and, through wrap, its condition flag, so (a
                // = b) is still a condition.
                return inner.wrap("(", ")").setType(type, field);
            }
            expressionFail(SyntaxError);
        case Tok::Bad: badToken();
        case Tok::End: expressionFail(SyntaxError);
    }
    expressionFail(SyntaxError);
}

Frag Parser::nameReference() {
    if (!atName())
        expressionFail(SyntaxError);
    QString written;
    const QStringList parts = qualifiedName(SelectError, &written);
    // A separator still current after qualifiedName means T.* or T.<reserved word> in an
    // expression, which is refused.
    if (atSymbol(".") || atSymbol("!"))  // T.* or T.<reserved word>
        expressionFail(SyntaxError);
    return Frag::name(written, parts);
}

Frag Parser::functionCall() {
    const QString name = cur().text;
    const JetFunction* function = findFunction(name);
    if (!function)
        fail(QStringLiteral("Undefined function '%1' in expression.").arg(name));
    Nesting nesting(*this);
    InParens parens(*this);
    advance();  // the name
    advance();  // "("
    QList<Frag> args;
    // Count(*) is the only call whose argument may be "*"; it is passed on as raw SQL.
    if (QLatin1String(function->name) == QLatin1String("count") && atSymbol("*") && isSymbol(ahead(1), ")")) {
        advance();
        args << Frag("*");
    } else if (!atSymbol(")")) {
        do {
            // IIf's first argument is a condition; every other argument is a value.
            Frag arg = expression();
            // IIf's condition stays 1/0 for CASE WHEN; every other argument goes through value.
            args << (args.isEmpty() && QLatin1String(function->name) == QLatin1String("iif") ? arg : value(arg));
        } while (acceptSymbol(","));
    }
    if (!acceptSymbol(")"))
        unexpectedAfterExpression();
    // The count is checked after the whole list has been read. Example: Left("abc") fails with the
    // wrong-arguments message.
    if (args.size() < function->minArgs || args.size() > function->maxArgs)
        expressionFail(WrongArguments);
    if (function->aggregate && !aggregates_.isEmpty())
        aggregates_.last() = true;
    // A crosstab's value for one column heading: the aggregate reads only that heading's rows.
    if (function->aggregate && !pivotCondition_.isEmpty()) {
        // In a crosstab, Count(*) counts 1 for the heading's rows and Null elsewhere, so only that
        // heading's rows are counted.
        if (args.value(0).pieces().size() == 1 && args[0].pieces()[0].kind == Piece::Sql && args[0].pieces()[0].text == "*")
            args[0] = Frag("1");
        args[0] = cat("(CASE WHEN ", pivotCondition_, " THEN ", args[0], " END)");
    }
    const QLatin1String which(function->name);
    // A column's Min and Max compare as the column does (its text NOCASE, a decimal kept as text
    // DECIMAL); only a computed value's text is compared as the engine's texts are.
    const bool extreme = which == QLatin1String("min") || which == QLatin1String("max");
    // Min and Max of a lone column skip the template's COLLATE NOCASE, so the column's own
    // collation applies.
    Frag call = extreme && args.value(0).isName() ? cat(QString(which) + "(", args[0], ")")
                                                  : expandTemplate(*function, args);
    if (which == QLatin1String("ccur"))
        call.setType(5);
    else if (which == QLatin1String("cbool"))
        call.setType(1);
    else if ((which == QLatin1String("sum") || which == QLatin1String("avg")) && pivotCondition_.isEmpty() &&
             args.value(0).isName())
        call.setType(0, args[0].pieces()[0]);
    return call;
}

// "(SELECT ...)" at the current "(".
Frag Parser::subquery() {
    // The inner SELECT adds its tables to the same known_ and sources_ as the outer query, so a
    // name of an outer table used inside it resolves as a column. Its SelectInfo is discarded.
    Nesting nesting(*this);
    InParens parens(*this);
    advance();
    SelectInfo info;
    Frag select = selectStatement(false, info);
    if (!acceptSymbol(")"))
        unexpectedAfterExpression();
    return select.wrap("(", ")");
}

// ---- SELECT -------------------------------------------------------------------------------

Frag Parser::selectStatement(bool outer, SelectInfo& info) {
    Member first = selectMember(outer, info);
    Frag body = first.sql();
    const bool unionQuery = atWord("UNION");
    if (unionQuery) {
        info.updatable = false;
        // A member with TOP keeps its own limit inside a subquery.
        if (!first.topCount.isEmpty())
            body.wrap("SELECT * FROM (", "").append(topLimit(first, nullptr, nullptr)).append(")");
        while (acceptWord("UNION")) {
            body.append(acceptWord("ALL") ? " UNION ALL " : " UNION ");
            // A fresh SelectInfo for each later member, so INTO and the single table come only
            // from the first. Later members are not outer, so INTO in them fails.
            SelectInfo info;
            const Member member = selectMember(false, info);
            Frag next = member.sql();
            if (!member.topCount.isEmpty())
                next.wrap("SELECT * FROM (", "").append(topLimit(member, nullptr, nullptr)).append(")");
            body.append(next);
        }
    }
    Frag order, windowOrder;
    if (acceptWord("ORDER")) {
        expectWord("BY", OrderByError);
        // A union's ORDER BY gets no member, so its positions stay positions and no window order
        // is built.
        order = orderList(OrderByError, true, unionQuery ? nullptr : &first, &windowOrder);
        body.append(" ORDER BY ").append(order);
    }
    if (acceptWord("WITH")) {
        expectWord("OWNERACCESS", SelectError);
        expectWord("OPTION", SelectError);
    }
    if (!unionQuery && !first.topCount.isEmpty())
        body.append(topLimit(first, order.isEmpty() ? nullptr : &order, windowOrder.isEmpty() ? nullptr : &windowOrder));
    return body;
}

// TOP n [PERCENT]: the first n rows (n percent of the rows, rounded up) and, as Jet gives them,
// every row that ties with the last of them in the order.
Frag Parser::topLimit(const Member& member, const Frag* order, const Frag* windowOrder) {
    // A plain LIMIT is used when there is no order, when the order cannot be restated for a
    // window, or with DISTINCT. Percent example: 7 rows at TOP 50 PERCENT gives (7 * 50 + 99) /
    // 100, which is 4 rows in integer division.
    if (!order || !windowOrder || member.distinct) {
        if (!member.percent)
            return cat(" LIMIT ", member.topCount);
        return cat(" LIMIT (SELECT (COUNT(*) * ", member.topCount, " + 99) / 100 FROM (", member.sql(), "))");
    }
    // The rows to keep are those ranked within n: counted over the same rows ranked.
    Frag ranked = cat(member.head, member.items, ", rank() OVER (ORDER BY ", *windowOrder, ") AS \"jet$rank\"");
    if (member.percent)
        ranked.append(", count(*) OVER () AS \"jet$count\"");
    ranked.append(member.rest);
    Frag limit = cat(" LIMIT (SELECT count(*) FROM (", ranked, ") WHERE \"jet$rank\" <= ");
    if (member.percent)
        limit.append("(\"jet$count\" * ").append(member.topCount).append(" + 99) / 100");
    else
        limit.append(member.topCount);
    return limit.append(")");
}

// One SELECT of a statement, without ORDER BY.
Parser::Member Parser::selectMember(bool outer, SelectInfo& info) {
    expectWord("SELECT", SelectError);
    aggregates_.append(false);
    Member m;
    m.head = Frag("SELECT ");
    if (acceptWord("DISTINCT") || acceptWord("DISTINCTROW")) {
        m.head.append("DISTINCT ");
        m.distinct = true;
        info.updatable = false;
    } else {
        acceptWord("ALL");
    }
    if (acceptWord("TOP")) {
        // TOP takes only a non-negative whole-number literal; a parameter or an expression fails.
        if (cur().kind != Tok::Literal || cur().value.Type() != plat::VT_I4 || cur().value.ToInt() < 0)
            fail(SelectError);
        m.topCount = Frag::literal(cur().value);
        advance();
        m.percent = acceptWord("PERCENT");
    }
    // Computed columns without an alias are numbered from 1000 within each member: Expr1000,
    // Expr1001, ...
    int exprNumber = 1000;
    m.items.append(selectItem(exprNumber, m));
    while (acceptSymbol(","))
        m.items.append(", ").append(selectItem(exprNumber, m));
    if (atWord("INTO")) {
        if (!outer)
            fail(SelectError);
        advance();
        info.into = identifier(SelectError);
        if (atWord("IN"))
            fail("SELECT ... INTO another database is not supported.");
    }
    Frag& out = m.rest;
    if (acceptWord("FROM"))
        out.append(" FROM ").append(fromClause(info));
    if (acceptWord("WHERE"))
        out.append(" WHERE ").append(clauseExpression());
    // FROM and WHERE alone, without grouping. crosstab lists the distinct headings over these
    // rows.
    m.source = out;
    if (acceptWord("GROUP")) {
        expectWord("BY", GroupByError);
        info.updatable = false;
        m.grouped = true;
        out.append(" GROUP BY ").append(orderList(GroupByError, false));
    }
    if (acceptWord("HAVING")) {
        info.updatable = false;
        out.append(" HAVING ").append(clauseExpression());
    }
    // Pops this member's own flag. Aggregates in nested subqueries were counted on their own
    // entries.
    if (aggregates_.takeLast())
        info.updatable = false;
    // Only the outer query's columns are typed. Example: SELECT Sum([Price]) AS Total, with Price
    // a Currency field, gives columnTypes_["TOTAL"] = 5; any other field type records nothing.
    if (outer)
        for (const auto& [name, expr] : m.types) {
            int16_t type = expr.type();
            if (const std::optional<Piece>& field = expr.typeField()) {
                int16_t fieldType = 0;
                fieldOfSources(*field, &fieldType);
                type = fieldType == 5 ? int16_t(5) : int16_t(0);
            }
            if (type != 0)
                columnTypes_.insert(name.toUpper(), type);
        }
    return m;
}

Frag Parser::selectItem(int& exprNumber, Member& member) {
    if (acceptSymbol("*")) {
        // "*" items get no name, so an ORDER BY position that points at one cannot be replaced by
        // an expression.
        member.itemList.append(std::pair<QString, Frag>());
        return Frag("*");
    }
    if (!startsExpression(pos_))
        fail(SelectError);
    if (atName() && (isSymbol(ahead(1), ".") || isSymbol(ahead(1), "!")) && isSymbol(ahead(2), "*")) {
        const QString table = cur().text;
        advance();
        advance();
        advance();
        member.itemList.append(std::pair<QString, Frag>());
        // The table name is written as given and is not checked against the tables read.
        return Frag(quoted(table) + ".*");
    }
    ExprStart start(*this);
    Frag item = value(expression());
    const Frag expr = item;
    const bool isName = item.isName();
    // A computed text compares as the engine's columns do (DISTINCT, UNION, an outer query).
    if (!isName)
        item.append(" COLLATE NOCASE");
    QString name;
    if (acceptWord("AS")) {
        const QString alias = identifier(SelectError);
        known_.insert(alias.toCaseFolded());
        item.append(" AS " + quoted(alias));
        name = alias;
    } else if (!isName) {
        // Jet names a computed column it is not given a name for Expr1000, Expr1001, ...
        name = QStringLiteral("Expr%1").arg(exprNumber++);
        item.append(" AS " + quoted(name));
    } else {
        // A lone name's column name is its last part: [T].[F] gives F.
        name = expr.pieces().first().parts.last();
    }
    member.itemList.append({name, expr});
    if (expr.type() != 0 || expr.typeField())
        member.types.append({name, expr});
    endOfExpression();
    return item;
}

Frag Parser::fromClause(SelectInfo& info) {
    int tables = 0;
    QString firstTable;
    Frag from = fromItem(tables, firstTable);
    while (acceptSymbol(","))
        from.append(", ").append(fromItem(tables, firstTable));
    // Joins, commas and parenthesized items all raise the count above 1, and then no single table
    // is reported.
    if (tables == 1)
        info.singleTable = firstTable;
    const Token& t = cur();
    // Only these may follow a FROM clause. Anything else, such as a stray name, fails as a FROM
    // error.
    if (!(t.kind == Tok::End || isSymbol(t, ";") || (isSymbol(t, ")") && openParens_ > 0) || isWord(t, "WHERE") ||
          isWord(t, "GROUP") || isWord(t, "HAVING") || isWord(t, "ORDER") || isWord(t, "UNION") || isWord(t, "WITH")))
        fail(FromError);
    return from;
}

// A table or subquery, with the joins that follow it.
Frag Parser::fromItem(int& tables, QString& firstTable) {
    // Joins chain to the left: A INNER JOIN B ON ... LEFT JOIN C ON ... reads as ((A join B) join
    // C), each with its ON condition parsed as a clause.
    Frag left = fromPrimary(tables, firstTable);
    for (;;) {
        QString join;
        if (acceptWord("INNER"))
            join = " INNER JOIN ";
        else if (acceptWord("LEFT"))
            join = " LEFT JOIN ";
        else if (acceptWord("RIGHT"))
            join = " RIGHT JOIN ";
        else
            return left;
        acceptWord("OUTER");
        expectWord("JOIN", JoinError);
        left.append(join).append(fromPrimary(tables, firstTable));
        expectWord("ON", JoinError);
        left.append(" ON ").append(clauseExpression());
    }
}

// A table or a parenthesized subquery or join, with its alias; anything but a table counts
// as more than one table.
Frag Parser::fromPrimary(int& tables, QString& firstTable) {
    ++tables;
    Frag item;
    QString source;  // the table read, "" for a subquery or a join in parentheses
    if (atSymbol("(")) {
        Nesting nesting(*this);
        InParens parens(*this);
        advance();
        if (atWord("SELECT")) {
            SelectInfo info;
            item = selectStatement(false, info).wrap("(", ")");
        } else {
            item = fromItem(tables, firstTable).wrap("(", ")");
        }
        // A parenthesized item counts twice, so even one parenthesized table rules out a
        // single-table query.
        ++tables;
        expectSymbol(")", FromError);
    } else {
        const QString table = identifier(FromError);
        known_.insert(table.toCaseFolded());
        item = Frag(quoted(table));
        if (firstTable.isEmpty())
            firstTable = table;
        source = table;
    }
    // AS is optional. Any unreserved word after the item is its alias, while WHERE, being
    // reserved, ends the item.
    if (acceptWord("AS") || atName()) {
        const QString alias = identifier(FromError);
        known_.insert(alias.toCaseFolded());
        item.append(" AS " + quoted(alias));
        // With an alias the source is entered under the alias only; the table's own name stays
        // known.
        addSource(alias, source);
    } else {
        addSource(source, source);
    }
    return item;
}

// An ORDER BY or GROUP BY list. In ORDER BY a whole number alone is a column's position.
Frag Parser::orderList(const char* message, bool ordinals, const Member* member, Frag* windowOrder) {
    Frag list;
    Frag window;
    bool windowable = member != nullptr;
    do {
        if (!list.isEmpty()) {
            list.append(", ");
            window.append(", ");
        }
        ExprStart start(*this);
        if (!startsExpression(pos_))
            fail(message);
        Frag item, windowItem;
        const Token& next = ahead(1);
        // Only a lone whole number that ends its item is a position; "1 + 0" is an ordinary
        // expression.
        if (ordinals && cur().kind == Tok::Literal && cur().value.Type() == plat::VT_I4 &&
            (next.kind == Tok::End || isSymbol(next, ",") || isSymbol(next, ";") || isSymbol(next, ")") ||
             isWord(next, "ASC") || isWord(next, "DESC") || isWord(next, "WITH"))) {
            const int position = cur().value.ToInt();
            item = Frag(QString::number(position));
            // The item itself where it is known: the engine may put columns of its own first.
            if (member && position >= 1 && position <= member->itemList.size() &&
                !member->itemList[position - 1].first.isEmpty())
                item = windowItem = member->itemList[position - 1].second;
            else
                windowable = false;
            advance();
        } else {
            item = value(expression());
            windowItem = item;
            // An alias stays in the main list, which SQLite's ORDER BY accepts. In the window
            // order it is replaced by the aliased expression, because a window's ORDER BY does not
            // see select aliases.
            if (member && item.isName() && item.pieces().first().parts.size() == 1) {
                const QString name = item.pieces().first().parts.first();
                for (const auto& [alias, expr] : member->itemList)
                    if (alias.compare(name, Qt::CaseInsensitive) == 0) {
                        windowItem = expr;
                        break;
                    }
            }
        }
        // A position is kept as a single Sql piece holding its digits. That is how it is told
        // apart from an expression, which gets NOCASE.
        const bool position = item.pieces().size() == 1 && item.pieces()[0].kind == Piece::Sql;
        if (!item.isName() && !position)
            item.append(" COLLATE NOCASE");
        if (!windowItem.isName() && !windowItem.isEmpty())
            windowItem.append(" COLLATE NOCASE");
        if (acceptWord("DESC")) {
            item.append(" DESC");
            windowItem.append(" DESC");
        } else {
            acceptWord("ASC");
        }
        endOfExpression();
        list.append(item);
        window.append(windowItem);
    } while (acceptSymbol(","));
    // The window order is handed out only when every item could be restated.
    if (windowOrder && windowable)
        *windowOrder = window;
    return list;
}

// ---- PARAMETERS, action queries ----------------------------------------------------------

void Parser::parameters() {
    advance();
    // Example: PARAMETERS [Start Date] DateTime, Qty Long; declares types 8 and 4. A size such as
    // Text(255) is read but not kept. A name declared twice fails.
    do {
        QString name;
        qualifiedName(ParameterError, &name);
        if (cur().kind != Tok::Word)
            fail(ParameterError);
        const QString typeName = cur().text;
        const int16_t dao = typeName.compare("VALUE", Qt::CaseInsensitive) == 0 ? int16_t(10) : daoTypeOf(typeName);
        // Unknown type words (-1) and counter words (0) are refused.
        if (dao <= 0 || declared(name))
            fail(ParameterError);
        advance();
        if (acceptSymbol("(")) {  // Text (255)
            if (cur().kind != Tok::Literal || cur().value.Type() != plat::VT_I4)
                fail(ParameterError);
            advance();
            expectSymbol(")", ParameterError);
        }
        declared_.append({name, typeName, dao});
        declaredNames_.insert(name.toCaseFolded());
    } while (acceptSymbol(","));
    expectSymbol(";", ParameterError);
}

// Column names of a list, each possibly qualified by its table.
QStringList Parser::nameList(const char* message) {
    QStringList names;
    do {
        // Only the last part is kept: [T].[F] gives F.
        names << qualifiedName(message).last();
    } while (acceptSymbol(","));
    return names;
}

QString quotedList(const QStringList& names) {
    QStringList out;
    for (const QString& name : names)
        out << quoted(name);
    return out.join(", ");
}

Translation Parser::insertStatement() {
    advance();
    expectWord("INTO", InsertError);
    const QString table = identifier(InsertError);
    known_.insert(table.toCaseFolded());
    Frag out("INSERT INTO " + quoted(table));
    // A "(" followed by SELECT opens the source query, not a column list.
    if (atSymbol("(") && !isWord(ahead(1), "SELECT")) {
        advance();
        out.append(" (" + quotedList(nameList(InsertError)) + ")");
        expectSymbol(")", InsertError);
    }
    if (acceptWord("VALUES")) {
        InParens parens(*this);
        expectSymbol("(", InsertError);
        out.append(" VALUES (");
        do {
            // Each value goes through value, so a condition is inserted as -1 or 0.
            out.append(clauseValue());
        } while (acceptSymbol(",") && (out.append(", "), true));
        expectSymbol(")", InsertError);
        out.append(")");
    } else if (atWord("SELECT")) {
        SelectInfo info;
        out.append(" ").append(selectStatement(false, info));
    } else {
        fail(InsertError);
    }
    finish(InsertError);
    Translation t = render(out, StatementKind::Insert);
    t.SourceTable = table;
    return t;
}

// The tables of UPDATE's join (INNER JOINs, in parentheses or not): each table with its alias,
// and the join conditions.
void Parser::updateJoin(QList<std::pair<QString, QString>>& tables, QList<Frag>& conditions) {
    // Parentheses recurse into the same lists, so (A INNER JOIN B ON ...) INNER JOIN C ON ...
    // flattens to three tables and two conditions.
    Nesting nesting(*this);
    const auto source = [&] {
        if (acceptSymbol("(")) {
            InParens parens(*this);
            updateJoin(tables, conditions);
            expectSymbol(")", JoinError);
            return;
        }
        const QString table = identifier(UpdateError);
        QString alias = table;
        if (acceptWord("AS") || (atName() && !atWord("SET")))
            alias = identifier(UpdateError);
        known_.insert(table.toCaseFolded());
        known_.insert(alias.toCaseFolded());
        addSource(alias, table);
        tables.append({table, alias});
    };
    source();
    while (atWord("INNER") || atWord("LEFT") || atWord("RIGHT")) {
        // Only INNER joins can be written as UPDATE ... FROM; outer joins are refused.
        if (!atWord("INNER"))
            fail("UPDATE over an outer join is not supported.");
        advance();
        expectWord("JOIN", JoinError);
        source();
        expectWord("ON", JoinError);
        conditions << clauseExpression();
    }
}

Translation Parser::updateStatement() {
    advance();
    QList<std::pair<QString, QString>> tables;  // table, alias
    QList<Frag> conditions;
    updateJoin(tables, conditions);
    if (atSymbol(","))
        fail("UPDATE over joined tables is supported with INNER JOIN only.");
    expectWord("SET", UpdateError);
    // The table written is the one the SET fields belong to (the first table when none says).
    QList<std::pair<QStringList, Frag>> sets;
    do {
        const QStringList target = qualifiedName(UpdateError);
        expectSymbol("=", UpdateError);
        sets.append({target, clauseValue()});
    } while (acceptSymbol(","));
    int written = -1;
    // A qualified target picks the table by alias, the last match winning. An unqualified one,
    // with several tables, picks the first table whose fields hold it. Otherwise the first table,
    // or the one already chosen, is used. All targets must fall on one table.
    for (const auto& [target, value] : sets) {
        int which = -1;
        for (int i = 0; i < tables.size() && target.size() == 2; ++i)
            if (tables[i].second.compare(target[0], Qt::CaseInsensitive) == 0)
                which = i;
        if (which < 0 && tables.size() > 1 && fieldResolver_) {
            QHash<QString, int16_t> fields;
            for (int i = 0; i < tables.size() && which < 0; ++i)
                if (fields.clear(), fieldResolver_(tables[i].first, fields) && fields.contains(target.last().toUpper()))
                    which = i;
        }
        if (which < 0)
            which = written < 0 ? 0 : written;
        if (written >= 0 && which != written)
            fail("UPDATE of fields of more than one table is not supported.");
        written = which;
    }
    // written is at least 0 here, because the SET loop reads one assignment or more.
    const auto& [table, alias] = tables[written];
    Frag out("UPDATE " + quoted(table) + (alias == table ? QString() : " AS " + quoted(alias)) + " SET ");
    for (int i = 0; i < sets.size(); ++i)
        out.append(i ? ", " : "").append(quoted(sets[i].first.last()) + " = ").append(sets[i].second);
    QStringList others;
    for (int i = 0; i < tables.size(); ++i)
        if (i != written)
            others << quoted(tables[i].first) + (tables[i].second == tables[i].first ? QString() : " AS " + quoted(tables[i].second));
    // Example: UPDATE A INNER JOIN B ON A.id = B.id SET B.x = 1 writes UPDATE "B" SET "x" = ? FROM
    // "A", with the join condition moved into WHERE.
    if (!others.isEmpty())
        out.append(" FROM " + others.join(", "));
    Frag where;
    for (const Frag& condition : conditions)
        where.append(where.isEmpty() ? "(" : " AND (").append(condition).append(")");
    if (acceptWord("WHERE"))
        where.append(where.isEmpty() ? "(" : " AND (").append(clauseExpression()).append(")");
    if (!where.isEmpty())
        out.append(" WHERE ").append(where);
    finish(UpdateError);
    Translation t = render(out, StatementKind::Update);
    t.SourceTable = table;
    return t;
}

Translation Parser::deleteStatement() {
    advance();
    // Accepts DELETE * FROM T and DELETE T.* FROM T. The star and the qualifier are dropped.
    if (!acceptSymbol("*") && atName() && (isSymbol(ahead(1), ".") || isSymbol(ahead(1), "!")) &&
        isSymbol(ahead(2), "*")) {
        advance();
        advance();
        advance();
    }
    expectWord("FROM", DeleteError);
    const QString table = identifier(DeleteError);
    known_.insert(table.toCaseFolded());
    if (atWord("INNER") || atWord("LEFT") || atWord("RIGHT") || atSymbol(","))
        fail("DELETE from joined tables is not supported.");
    Frag out("DELETE FROM " + quoted(table));
    if (acceptWord("WHERE"))
        out.append(" WHERE ").append(clauseExpression());
    finish(DeleteError);
    Translation t = render(out, StatementKind::Delete);
    t.SourceTable = table;
    return t;
}

// TRANSFORM value SELECT ... GROUP BY ... PIVOT heading [IN (heading, ...)]: the SELECT's rows
// with one more column per heading, each the value over the rows of that heading. Without IN
// the headings are the values the rows give, in order.
Translation Parser::crosstab() {
    advance();
    // The value's tokens are read once here to check for an aggregate and to move past them. Each
    // heading then reads them again from this position.
    const qsizetype valueAt = pos_;
    aggregates_.append(false);
    {
        ExprStart start(*this);
        expression();  // read once to find where it ends; read again per heading
    }
    if (!aggregates_.takeLast())
        fail("The crosstab value (TRANSFORM) must be an aggregate such as Sum or Count.");
    QString valueAlias;
    if (acceptWord("AS"))
        valueAlias = identifier(SelectError);
    if (!atWord("SELECT"))
        fail(SelectError);
    SelectInfo info;
    const Member member = selectMember(true, info);
    if (!member.grouped)
        fail("A crosstab query needs a GROUP BY clause.");
    Frag order;
    if (acceptWord("ORDER")) {
        expectWord("BY", OrderByError);
        order = orderList(OrderByError, true);
    }
    expectWord("PIVOT", SelectError);
    Frag heading;
    {
        ExprStart start(*this);
        heading = value(concatenation());
    }
    QList<plat::Variant> headings;
    QList<Frag> headingLiterals;
    if (acceptWord("IN")) {
        InParens parens(*this);
        expectSymbol("(", SelectError);
        do {
            if (cur().kind != Tok::Literal)
                fail(SelectError);
            headings << cur().value;
            headingLiterals << Frag::literal(cur().value, cur().quotedText);
            advance();
        } while (acceptSymbol(","));
        expectSymbol(")", SelectError);
    }
    finish(SelectError);
    if (headingLiterals.isEmpty()) {
        // Without IN, the headings come from running a DISTINCT query over the FROM and WHERE
        // rows, sorted. That needs the lister, and a lister returning no list means the headings
        // cannot be listed.
        if (!lister_ || !*lister_)
            fail("Crosstab queries without a list of column headings (PIVOT ... IN) are not supported here.");
        const Translation distinct =
            render(cat("SELECT DISTINCT ", heading, " COLLATE NOCASE", member.source, " ORDER BY 1"), StatementKind::Select);
        std::optional<QList<plat::Variant>> values = (*lister_)(distinct);
        if (!values)
            fail("Crosstab queries whose column headings depend on parameters are not supported.");
        for (const plat::Variant& v : *values) {
            headings << v;
            headingLiterals << Frag::literal(v);
        }
    }
    Frag columns;
    for (int i = 0; i < headings.size(); ++i) {
        // A Null heading matches with IS NULL and names its column "<>".
        const bool null = plat::VarIsNull(headings[i]);
        pivotCondition_ = null ? cat("(", heading, " IS NULL)")
                               : cat("(", heading, " COLLATE NOCASE = ", headingLiterals[i], ")");
        // Reading the value again moves pos_, so the position after the statement is saved and
        // restored.
        const qsizetype resume = pos_;
        pos_ = valueAt;
        Frag column;
        {
            ExprStart start(*this);
            aggregates_.append(false);
            column = value(expression());
            aggregates_.takeLast();
        }
        pos_ = resume;
        pivotCondition_ = Frag();
        // Example: PIVOT [Year] IN (2023, 2024) gives columns named "2023" and "2024", after the
        // select items and before FROM.
        const QString name = null ? QStringLiteral("<>") : plat::VarToStr(headings[i]);
        columns.append(", ").append(column).append(" AS " + quoted(name));
    }
    Frag sql = cat(member.head, member.items, columns, member.rest);
    if (!order.isEmpty())
        sql.append(" ORDER BY ").append(order);
    (void)valueAlias;
    return render(sql, StatementKind::Select);
}

void Parser::finish(const char* message) {
    // One trailing ";" is allowed. Any token after it fails as text after the end of the
    // statement.
    if (acceptSymbol(";")) {
        if (cur().kind != Tok::End)
            fail(TrailingText);
        return;
    }
    if (cur().kind != Tok::End)
        fail(message);
}

// ---- DDL ------------------------------------------------------------------------------------

// The declared SQLite type of a Jet type: a Jet type word that the engine reads back, with
// the column affinity the storage conventions need.
QString declaredType(int16_t dao, const QList<int>& sizes, bool& ok) {
    // Sizes are refused unless a case allows them. Examples: Text(50) gives TEXT(50) COLLATE
    // NOCASE, and plain Text gives 255. Text(300) and Long(4) fail. Decimal gives DECIMAL(18,0),
    // Decimal(10,2) gives DECIMAL(10,2), and COUNTER(1,1) is accepted with its numbers dropped.
    const int first = sizes.value(0, -1);
    ok = sizes.isEmpty();
    switch (dao) {
        case 0:
            ok = sizes.isEmpty() || sizes.size() == 2;  // COUNTER (seed, increment)
            return QStringLiteral("COUNTER");
        case 10:
            ok = sizes.size() <= 1 && (sizes.isEmpty() || (first >= 1 && first <= 255));
            return QStringLiteral("TEXT(%1) COLLATE NOCASE").arg(sizes.isEmpty() ? 255 : first);
        case 9:
            ok = sizes.size() <= 1 && (sizes.isEmpty() || (first >= 1 && first <= 510));
            return QStringLiteral("BINARY(%1)").arg(sizes.isEmpty() ? 255 : first);
        case 20: {
            const int precision = sizes.isEmpty() ? 18 : first;
            const int scale = sizes.value(1, 0);
            ok = sizes.size() <= 2 && precision >= 1 && precision <= 28 && scale <= precision;
            return QStringLiteral("DECIMAL(%1,%2)").arg(precision).arg(scale);
        }
        case 12: return QStringLiteral("LONGTEXT COLLATE NOCASE");
        case 1: return QStringLiteral("BIT");
        case 2: return QStringLiteral("TINYINT");
        case 3: return QStringLiteral("SMALLINT");
        case 4: return QStringLiteral("INTEGER");
        case 5: return QStringLiteral("CURRENCY");
        case 6: return QStringLiteral("REAL");
        case 7: return QStringLiteral("DOUBLE");
        case 8: return QStringLiteral("DATETIME");
        case 11: return QStringLiteral("LONGBINARY");
        case 15: return QStringLiteral("GUID");
        case 16: return QStringLiteral("BIGINT");
    }
    // An unknown type word (-1) reaches here and fails.
    ok = false;
    return {};
}

QString Parser::references() {
    QString sql = " REFERENCES " + quoted(identifier(ConstraintError));
    if (acceptSymbol("(")) {
        sql += " (" + quotedList(nameList(ConstraintError)) + ")";
        expectSymbol(")", ConstraintError);
    }
    return sql;
}

Parser::ColumnDef Parser::columnDefinition() {
    ColumnDef column;
    column.name = identifier(FieldError);
    if (cur().kind != Tok::Word)
        fail(FieldError);
    const int16_t dao = daoTypeOf(cur().text);
    advance();
    QList<int> sizes;
    if (acceptSymbol("(")) {
        do {
            if (cur().kind != Tok::Literal || cur().value.Type() != plat::VT_I4 || cur().value.ToInt() < 0)
                fail(FieldError);
            sizes << cur().value.ToInt();
            advance();
        } while (acceptSymbol(","));
        expectSymbol(")", FieldError);
    }
    bool ok = false;
    column.type = declaredType(dao, sizes, ok);
    if (!ok)
        fail(FieldError);
    column.counter = dao == 0;
    // WITH COMPRESSION (or COMP) is accepted and dropped.
    if (acceptWord("WITH") && !acceptWord("COMPRESSION") && !acceptWord("COMP"))
        fail(FieldError);
    for (;;) {
        // A CONSTRAINT name applies to the next constraint only. A bare NULL is accepted and
        // ignored, while a named NULL fails as a constraint error.
        QString name;
        if (acceptWord("CONSTRAINT"))
            name = " CONSTRAINT " + quoted(identifier(ConstraintError));
        if (acceptWord("NOT")) {
            expectWord("NULL", FieldError);
            column.constraints += name + " NOT NULL";
        } else if (name.isEmpty() && acceptWord("NULL")) {
        } else if (acceptWord("PRIMARY")) {
            expectWord("KEY", ConstraintError);
            // The key is kept apart from the other constraints, so createTable can drop it when
            // the counter becomes the row id.
            column.primaryKey = name + " PRIMARY KEY";
        } else if (acceptWord("UNIQUE")) {
            column.constraints += name + " UNIQUE";
        } else if (acceptWord("REFERENCES")) {
            column.constraints += name + references();
        } else if (!name.isEmpty()) {
            fail(ConstraintError);
        } else {
            return column;
        }
    }
}

Translation Parser::createTable() {
    advance();
    const QString table = identifier(CreateTableError);
    expectSymbol("(", CreateTableError);
    QList<ColumnDef> columns;
    QStringList constraints;
    QList<QStringList> primaryKeys;  // per table constraint: its key columns, if a primary key
    do {
        if (atWord("CONSTRAINT") || atWord("PRIMARY") || atWord("UNIQUE") || atWord("FOREIGN")) {
            QString sql;
            if (acceptWord("CONSTRAINT"))
                sql = " CONSTRAINT " + quoted(identifier(ConstraintError));
            if (!atWord("PRIMARY") && !atWord("UNIQUE") && !atWord("FOREIGN"))
                fail(ConstraintError);
            const QString kind = cur().text.toUpper();
            advance();
            if (kind != "UNIQUE")
                expectWord("KEY", ConstraintError);
            expectSymbol("(", ConstraintError);
            const QStringList names = nameList(ConstraintError);
            expectSymbol(")", ConstraintError);
            sql += (kind == "UNIQUE" ? QString(" UNIQUE (") : " " + kind + " KEY (") + quotedList(names) + ")";
            if (kind == "FOREIGN") {
                expectWord("REFERENCES", ConstraintError);
                sql += references();
            }
            constraints << sql.trimmed();
            // Kept index for index with constraints, with an empty list for UNIQUE and FOREIGN, so
            // absorbed names the constraint to drop.
            primaryKeys << (kind == "PRIMARY" ? names : QStringList());
        } else {
            columns << columnDefinition();
        }
    } while (acceptSymbol(","));
    expectSymbol(")", CreateTableError);
    finish(CreateTableError);

    // One auto-increment column that is (or may become) the primary key is the row id.
    QList<int> counters;
    int keys = 0;
    for (int i = 0; i < columns.size(); ++i) {
        if (columns[i].counter)
            counters << i;
        keys += !columns[i].primaryKey.isEmpty();
    }
    int absorbed = -1;  // the table constraint that names the counter as the key
    for (int i = 0; i < primaryKeys.size(); ++i) {
        if (primaryKeys[i].isEmpty())
            continue;
        ++keys;
        if (counters.size() == 1 && primaryKeys[i].size() == 1 &&
            primaryKeys[i][0].compare(columns[counters[0]].name, Qt::CaseInsensitive) == 0)
            absorbed = i;
    }
    // Example: (ID COUNTER, Name TEXT, CONSTRAINT PK PRIMARY KEY (ID)) makes ID INTEGER PRIMARY
    // KEY AUTOINCREMENT, and the PK constraint is dropped. Two counters, or a counter beside a
    // different key, keep every counter as COUNTER.
    const bool rowId = counters.size() == 1 &&
                       (keys == 0 || (keys == 1 && (absorbed >= 0 || !columns[counters[0]].primaryKey.isEmpty())));
    QStringList elements;
    for (const ColumnDef& c : columns) {
        // Key columns take no Null (SQLite lets a key other than the row id hold one).
        const bool key = !c.primaryKey.isEmpty() || std::any_of(primaryKeys.cbegin(), primaryKeys.cend(), [&](const QStringList& k) {
                             return k.contains(c.name, Qt::CaseInsensitive);
                         });
        if (rowId && c.counter)
            elements << quoted(c.name) + " INTEGER PRIMARY KEY AUTOINCREMENT" + c.constraints;
        else
            elements << quoted(c.name) + ' ' + c.type + c.primaryKey + c.constraints +
                            (key && !c.constraints.contains(" NOT NULL") ? " NOT NULL" : "");
    }
    for (int i = 0; i < constraints.size(); ++i) {
        if (!(rowId && i == absorbed))
            elements << constraints[i];
    }
    Translation t =
        render(Frag("CREATE TABLE " + quoted(table) + " (" + elements.join(", ") + ")"), StatementKind::CreateTable);
    t.SourceTable = table;
    return t;
}

Translation Parser::createIndex(bool unique) {
    advance();
    const QString index = identifier(CreateIndexError);
    expectWord("ON", CreateIndexError);
    const QString table = identifier(CreateIndexError);
    expectSymbol("(", CreateIndexError);
    QStringList fields;
    do {
        QString field = quoted(identifier(CreateIndexError));
        if (acceptWord("DESC"))
            field += " DESC";
        else
            acceptWord("ASC");
        fields << field;
    } while (acceptSymbol(","));
    expectSymbol(")", CreateIndexError);
    bool primary = false;
    if (acceptWord("WITH")) {
        primary = acceptWord("PRIMARY");
        if (!primary && !((acceptWord("DISALLOW") || acceptWord("IGNORE")) && acceptWord("NULL")))
            fail(CreateIndexError);
    }
    finish(CreateIndexError);
    // Example: CREATE INDEX ByName ON Customers (Name) stores the index as "Customers.ByName".
    // WITH PRIMARY makes it unique and marks it primary, and DISALLOW NULL or IGNORE NULL is
    // accepted and dropped.
    Translation t = render(Frag(QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                                    .arg(unique || primary ? "UNIQUE " : "", quoted(IndexStorageName(table, index)),
                                         quoted(table), fields.join(", "))),
                           StatementKind::CreateIndex);
    t.SourceTable = table;
    t.IndexName = index;
    t.PrimaryIndex = primary;
    return t;
}

Translation Parser::alterTable() {
    advance();
    expectWord("TABLE", AlterTableError);
    const QString table = identifier(AlterTableError);
    QString sql = "ALTER TABLE " + quoted(table);
    QString column;
    if (acceptWord("ADD")) {
        if (atWord("CONSTRAINT") || atWord("PRIMARY") || atWord("UNIQUE") || atWord("FOREIGN"))
            fail("Adding constraints to an existing table is not supported.");
        acceptWord("COLUMN");
        const ColumnDef c = columnDefinition();
        column = c.name;
        // An added counter column keeps the COUNTER type; only CREATE TABLE turns a counter into
        // the row id.
        sql += " ADD COLUMN " + quoted(c.name) + ' ' + c.type + c.primaryKey + c.constraints;
    } else if (acceptWord("DROP")) {
        if (atWord("CONSTRAINT"))
            fail("Dropping constraints of a table is not supported.");
        acceptWord("COLUMN");
        column = identifier(AlterTableError);
        sql += " DROP COLUMN " + quoted(column);
    } else if (atWord("ALTER")) {
        fail("Changing a column with ALTER COLUMN is not supported.");
    } else {
        fail(AlterTableError);
    }
    finish(AlterTableError);
    Translation t = render(Frag(sql), StatementKind::AlterTable);
    t.SourceTable = table;
    t.ColumnName = column;
    return t;
}

Translation Parser::dropStatement() {
    advance();
    Translation t;
    if (acceptWord("TABLE")) {
        const QString table = identifier(DropError);
        finish(DropError);
        t = render(Frag("DROP TABLE " + quoted(table)), StatementKind::DropTable);
        t.SourceTable = table;
    } else if (acceptWord("INDEX")) {
        const QString index = identifier(DropError);
        expectWord("ON", DropError);
        const QString table = identifier(DropError);
        finish(DropError);
        t = render(Frag("DROP INDEX " + quoted(IndexStorageName(table, index))), StatementKind::DropIndex);
        t.SourceTable = table;
        t.IndexName = index;
    } else {
        fail(DropError);
    }
    return t;
}

// ---- entry points and output --------------------------------------------------------------

Translation Parser::statement() {
    // PARAMETERS may precede only SELECT, INSERT, UPDATE, DELETE and TRANSFORM; DDL after it fails
    // as an invalid statement.
    const bool withParameters = atWord("PARAMETERS");
    if (withParameters)
        parameters();
    if (atWord("SELECT")) {
        SelectInfo info;
        Frag sql = selectStatement(true, info);
        finish(SelectError);
        if (!info.into.isEmpty()) {
            // SELECT ... INTO becomes CREATE TABLE ... AS over the same query.
            Translation t =
                render(sql.wrap("CREATE TABLE " + quoted(info.into) + " AS ", ""), StatementKind::MakeTable);
            t.IntoTable = info.into;
            return t;
        }
        Translation t = render(sql, StatementKind::Select);
        // A source table is reported only for a single-table query that stayed updatable.
        if (info.updatable)
            t.SourceTable = info.singleTable;
        return t;
    }
    if (atWord("INSERT"))
        return insertStatement();
    if (atWord("UPDATE"))
        return updateStatement();
    if (atWord("DELETE"))
        return deleteStatement();
    if (atWord("TRANSFORM"))
        return crosstab();
    if (!withParameters) {
        if (acceptWord("CREATE")) {
            if (atWord("TABLE"))
                return createTable();
            const bool unique = acceptWord("UNIQUE");
            if (atWord("INDEX"))
                return createIndex(unique);
            fail(InvalidStatement);
        }
        if (atWord("ALTER"))
            return alterTable();
        if (atWord("DROP"))
            return dropStatement();
    }
    fail(InvalidStatement);
}

Translation Parser::filter() {
    ExprStart start(*this);
    Frag f = expression();
    // The whole text must be one expression. Clause words and list separators after it fail.
    endOfExpression(true);
    return render(f, StatementKind::Other);
}

Translation Parser::orderBy() {
    // Positions are not recognized here, so a number is an ordinary value.
    Frag f = orderList(OrderByError, false);
    if (cur().kind != Tok::End)
        unexpectedAfterExpression();
    return render(f, StatementKind::Other);
}

Translation Parser::render(const Frag& f, StatementKind kind) const {
    // Type checks run first, so a mismatch fails before any SQL is produced.
    runTypeChecks();
    Translation t;
    t.ColumnTypes = columnTypes_;
    t.Kind = kind;
    t.Declared = declared_;
    QHash<QString, QString> spelling;  // case-folded name -> first spelling
    // Names are matched without regard to case and bound under their first spelling. Declared
    // parameters come first in ParameterNames, in declared order, then the rest by first use. Each
    // occurrence gets its own "?": [Start] used twice binds Start twice.
    auto parameter = [&](const QString& name) {
        const QString key = name.toCaseFolded();
        auto it = spelling.find(key);
        if (it == spelling.end()) {
            it = spelling.insert(key, name);
            t.ParameterNames << name;
        }
        t.Sql += '?';
        t.Bindings.append({true, *it, {}});
    };
    for (const DeclaredParameter& d : declared_) {
        spelling.insert(d.Name.toCaseFolded(), d.Name);
        t.ParameterNames << d.Name;
    }
    for (const Piece& p : f.pieces()) {
        switch (p.kind) {
            case Piece::Sql: t.Sql += p.text; break;
            case Piece::Literal:
                t.Sql += '?';
                t.Bindings.append({false, {}, p.value});
                break;
            case Piece::Parameter: parameter(p.text); break;
            case Piece::Name:
                if (!isColumn(p)) {
                    parameter(p.text);
                    break;
                }
                // Each part of a column name is quoted separately: T.F becomes "T"."F".
                for (int i = 0; i < p.parts.size(); ++i)
                    t.Sql += (i ? "." : "") + quoted(p.parts[i]);
                break;
        }
    }
    return t;
}

}  // namespace

Translation TranslateStatement(const QString& jetSql, const NameResolver& isKnownName,
                               const FieldResolver& fields, const ValueLister& values) {
    // The lister goes in by pointer. crosstab still checks that the function it holds is set.
    return Parser(jetSql, isKnownName, fields, &values).statement();
}

Translation TranslateExpression(const QString& jetExpression, const NameResolver& isKnownName) {
    // No field resolver is passed, so type checks never fire and names resolve only through
    // isKnownName.
    return Parser(jetExpression, isKnownName).filter();
}

Translation TranslateOrderBy(const QString& jetOrderBy, const NameResolver& isKnownName) {
    return Parser(jetOrderBy, isKnownName).orderBy();
}

// The table name is prefixed, so indexes of the same name on different tables get distinct SQLite
// names.
QString IndexStorageName(const QString& table, const QString& index) { return table + '.' + index; }

}  // namespace jetsql
