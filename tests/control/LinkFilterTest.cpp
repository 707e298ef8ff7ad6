// The row filter text built from link pairs and the record's values.
#include "control/HelperU.h"
#include "control/LinkFilter.h"
#include "platform/db/Fields.h"
#include "tests/control/ControlTestSupport.h"

#include <gtest/gtest.h>

namespace {

using K = TLinkKind;

struct FilterCase {
    const char* Name;
    QList<TLinkTerm> Terms;
    QString Filter;
};

void PrintTo(const FilterCase& c, std::ostream* os) { *os << c.Name; }

class LinkFilterText : public ::testing::TestWithParam<FilterCase> {};

TEST_P(LinkFilterText, IsBuiltFromThePairs) {
    // Day first, so that a date read in the month-first order would come out wrong.
    const plat::TFormatSettings dayFirst{QStringLiteral("d/M/yyyy"), QStringLiteral("H:mm:ss"), {}, {}};
    EXPECT_EQ(BuildLinkFilter(GetParam().Terms, dayFirst), GetParam().Filter);
}

const char* const kGuid = "1a2b3c4d-0000-4000-8000-00000000abcd";

INSTANTIATE_TEST_SUITE_P(
    Pairs, LinkFilterText,
    ::testing::Values(
        FilterCase{"TextAndNumberThenOr",
                   {{"Name", "Smith", K::Text}, {"Age", "42", K::Number, false}, {"City", "Paris", K::Text, true}},
                   "([Name] = 'Smith') AND ([Age] = 42) OR ([City] = 'Paris')"},
        FilterCase{"EmptyTextMatchesEmptyOrMissing",
                   {{"Zip", "", K::Text}, {"Age", "42", K::Number, true}},
                   "([Zip] Is Null OR [Zip] = '') OR ([Age] = 42)"},
        FilterCase{"EmptyTextAfterTheFirst",
                   {{"Age", "1", K::Number}, {"Zip", "", K::Text, false}},
                   "([Age] = 1) AND ([Zip] Is Null OR [Zip] = '')"},
        FilterCase{"NumbersIntegerOrDecimal",
                   {{"A", " 7 ", K::Number}, {"B", "12.5", K::Number}, {"C", "-3.25", K::Number}, {"D", "+.5", K::Number}},
                   "([A] = 7) AND ([B] = 12.5) AND ([C] = -3.25) AND ([D] = 0.5)"},
        FilterCase{"NumbersThatAreNone",
                   {{"A", "", K::Number}, {"B", "1,5", K::Number}, {"C", "1e5", K::Number}, {"D", "1) OR (1=1", K::Number},
                    {"E", "\u0661\u0662", K::Number}},
                   "([A] = -9999) AND ([B] = -9999) AND ([C] = -9999) AND ([D] = -9999) AND ([E] = -9999)"},
        FilterCase{"DatesInTheUsersFormat",
                   {{"Due", "1/2/2020", K::Date}, {"At", " 15/3/2020 13:05:09 ", K::Date}},
                   "([Due] = #2020-02-01#) AND ([At] = #2020-03-15 13:05:09#)"},
        FilterCase{"DatesThatAreNone",
                   {{"A", "", K::Date}, {"B", "3/15/2020", K::Date}, {"C", "#1/1/2020# OR 1", K::Date}},
                   "([A] = #1900-01-01#) AND ([B] = #1900-01-01#) AND ([C] = #1900-01-01#)"},
        FilterCase{"QuotesStayInsideTheLiteral",
                   {{"Name", "O'Brien \"Jr\"", K::Text}, {"Note", "x') OR ([Name] <> '", K::Text}},
                   "([Name] = 'O''Brien ''Jr''') AND ([Note] = 'x'') OR ([Name] <> ''')"},
        FilterCase{"SyntaxCharactersAreText",
                   {{"Note", "#1/1/2000# <<City>> ; [x]", K::Text}},
                   "([Note] = '#1/1/2000# <<City>> ; [x]')"},
        FilterCase{"FieldNamesWithBlanksAndMarks",
                   {{"Order Date's", "a", K::Text}},
                   "([Order Date's] = 'a')"},
        FilterCase{"GuidFormOnlyFirst",
                   {{"Contact_UNIQUEID", kGuid, K::Text}, {"UniqueID", kGuid, K::Text}},
                   "([Contact_UNIQUEID] = {guid {1A2B3C4D-0000-4000-8000-00000000ABCD}}) AND ([UniqueID] = '" +
                       QString(kGuid) + "')"},
        FilterCase{"GuidFormTakesBraces",
                   {{"uniqueid", "{" + QString(kGuid) + "}", K::Text}},
                   "([uniqueid] = {guid {1A2B3C4D-0000-4000-8000-00000000ABCD}})"},
        FilterCase{"GuidFormNeedsAGuid",
                   {{"UniqueID", "abc}}) OR (1=1", K::Text}, {"X", "", K::Text}},
                   "([UniqueID] = 'abc}}) OR (1=1') AND ([X] Is Null OR [X] = '')"},
        FilterCase{"GuidFormNeedsTheFieldName",
                   {{"ContactID", kGuid, K::Text}},
                   "([ContactID] = '" + QString(kGuid) + "')"},
        FilterCase{"RecordIdsAreEncoded",
                   {{"ContactID", "AB'C", K::Text, false, true}},
                   "([ContactID] = '065066039067')"}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.Name); });

TEST(LinkFilter, RefusesFieldNamesWithBrackets) {
    for (const char* field : {"a]b", "[a", " "})
        EXPECT_THROW(BuildLinkFilter({{field, "1", K::Text}}), db::EDatabaseError) << field;
}

}  // namespace
