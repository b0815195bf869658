/*
 * Compares the names given to a directory's files with recorded DOSBox listings, and the cutting
 * of typed names with a table. DosboxNamesOf starts a fresh namer for each listing, so no number
 * carries over to the next. Within a listing the order of the host names is part of the input:
 * moving one can change the numbers of others.
 */
#include "setupcheck/dosbox_names.h"

#include <gtest/gtest.h>

namespace setupcheck {
namespace {

// Each row: a directory's host names in the order the host listed them,
// and the names DOSBox 0.74-3's DIR showed for them (matched by size).
struct ListingRow {
  const char* what;
  std::vector<std::string> host;
  std::vector<std::string> dos;
};
// The two lists run in step. "Zembrel.Quox.d" has too long an extension, counted from its first
// dot; "~6" leaves room for six characters and the last dot gives the extension, hence ZEMBRE~6.D.
// Numbers are shared across extensions: "abc def" becomes ABCDEF~2 after ABCDEF~1.ABC.
const ListingRow kListings[] = {
    {"long names and case twins, numbered in the host's order",
     {"ZembrelQuox", "a b.exe", "AAA.EXE", "Zembrel x", "Aaa.exe", "a.b.c", "ZEMBRELBETA",
      "toolong.html", "zembrelgamma", "Zeta.exe", "ZembrelAlpha", "ZETA.EXE", "Zembrel.Quox.d",
      "aaa.exe", "zeta.EXE"},
     {"ZEMBRE~1", "AB~1.EXE", "AAA.EXE", "ZEMBRE~2", "AAA~1.EXE", "A.B.C", "ZEMBRE~3",
      "TOOLON~1.HTM", "ZEMBRE~4", "ZETA.EXE", "ZEMBRE~5", "ZETA~1.EXE", "ZEMBRE~6.D", "AAA~2.EXE",
      "ZETA~2.EXE"}},
    {"blanks, leading and trailing dots, odd characters kept",
     {"  lead", ".hidden", "\xc3\xa9t\xc3\xa9.exe", "x..y", "a=b", "abcdefgh.abcd", "ab,c.exe",
      "ab.c d", "ab[1].exe", "abc def", "name.", "trail ", "UPPERLONGNAME.TXT", "tilde~1",
      "a+b.exe", "semi;c", "12345678.123", "abcdefghi"},
     {"LEAD~1", "HIDDEN~1", "\xc3\xa9T\xc3\xa9.EXE", "X..Y", "A=B", "ABCDEF~1.ABC", "AB,C.EXE",
      "AB~1.CD", "AB[1].EXE", "ABCDEF~2", "NAME", "TRAIL~1", "UPPERL~1.TXT", "TILDE~1", "A+B.EXE",
      "SEMI;C", "12345678.123", "ABCDEF~3"}},
};

TEST(DosboxNamesTest, NamesAsDosboxShowedThem) {
  for (const ListingRow& row : kListings) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(DosboxNamesOf(row.host), row.dos);
  }
}

// Past nine, the number takes a character of the prefix; a host name that
// is the made-up name of an earlier one gets one of its own.
TEST(DosboxNamesTest, NumbersPastNineAndNamesThatAreTakenAlready) {
  // The fourth entry, "zembre~1", would fit as it is, but the first has taken ZEMBRE~1, so it
  // becomes ZEMBRE~4.
  const char* order[] = {"07", "03", "23",  "~1", "02", "05",  "01",  "~3", "10", "13",
                         "17", "18", "20",  "09", "11", "14",  "04",  "19", "24", "~7",
                         "~2", "25", "21",  "15", "~9", "~12", "~10", "22", "~5", "~6",
                         "~8", "~4", "~11", "X",  "06", "16",  "08",  "12"};
  std::vector<std::string> host;
  for (const char* id : order) {
    const std::string text = id;
    host.push_back(text == "X"             ? "ZEMBR~10.X"
                   : text.starts_with('~') ? "zembre" + text
                                           : "Zembrellong" + text);
  }
  std::vector<std::string> expected;
  for (unsigned n = 1; n <= 37; ++n) {
    // "ZEMBR~10.X" comes after 33 others and keeps its name, since its extension sets it apart
    // from ZEMBR~10. It uses up no number: the next name is ZEMBR~34.
    if (expected.size() == 33) expected.push_back("ZEMBR~10.X");
    expected.push_back(n < 10 ? "ZEMBRE~" + std::to_string(n) : "ZEMBR~" + std::to_string(n));
  }
  EXPECT_EQ(DosboxNamesOf(host), expected);
}

TEST(DosboxNamesTest, ANameTypedIsCutToEightAndThree) {
  struct Row {
    const char* typed;
    // Cutting makes up no ~ name: "abcdefghij.com" typed is ABCDEFGH.COM, while a listing would
    // show ABCDEF~1.COM for such a host file.
    std::optional<std::string> cut;
  } const rows[] = {
      {"abcdefghij.com", "ABCDEFGH.COM"}, {"zembrel.exex", "ZEMBREL.EXE"},
      {"Quox.bat", "QUOX.BAT"},           {"..", ".."},
      {"zembre~1", "ZEMBRE~1"},           {"a.b.c", std::nullopt},
      {"my doors", std::nullopt},         {":X Y", std::nullopt},
      {".profile", std::nullopt},         {"na*e", std::nullopt},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.typed);
    EXPECT_EQ(CutToDosName(row.typed), row.cut);
  }
}

}  // namespace
}  // namespace setupcheck
