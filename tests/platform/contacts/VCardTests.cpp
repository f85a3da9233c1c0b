/*
 * Tests the vCard text reader on single cards and on broken cards placed between good ones. Each
 * result carries the contacts read plus a list of problems, each with the line where the bad card
 * begins and a reason. The reader must keep going after a bad card, handle folding,
 * quoted-printable text, character sets and escapes, and read a very long value in reasonable
 * time.
 */
#include "platform/contacts/VCard.h"

#include <gtest/gtest.h>

namespace zt {
namespace {

std::string card(const std::string& body, const std::string& version = "3.0") {
    // The wrapper adds three lines of its own, so card("FN:x\r\n") is exactly four lines long.
    return "BEGIN:VCARD\r\nVERSION:" + version + "\r\n" + body + "END:VCARD\r\n";
}

struct NameCase {
    const char* what;
    std::string text;
    std::optional<std::string> fullName;
};

TEST(VCardTest, NamesFromWellFormedCards) {
    // Covered: folded lines, LF-only line ends, and quoted-printable with soft breaks. Also the
    // 2.1 bare QUOTED-PRINTABLE parameter, and building a name from N when FN is missing. Also
    // group prefixes, escapes, lower-case keywords, a quoted colon in a parameter, and a byte
    // order mark. A card with no usable name still counts as a contact whose fullName is empty.
    const NameCase cases[] = {
        {"plain FN", card("FN:Anna Nowak\r\n"), "Anna Nowak"},
        {"folded FN, blank and tab continuations", card("FN:Anna Ma\r\n ria Now\r\n\tak\r\n"), "Anna Maria Nowak"},
        {"LF line ends", "BEGIN:VCARD\nVERSION:4.0\nFN:Bob\nEND:VCARD\n", "Bob"},
        {"quoted-printable UTF-8 with a soft break",
         card("FN;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:Zo=C3=AB Kowa=\r\nlska\r\n"), "Zo\u00eb Kowalska"},
        {"quoted-printable soft break before a blank", card("FN;ENCODING=QUOTED-PRINTABLE:Anna=\r\n Maria\r\n"),
         "Anna Maria"},
        {"quoted-printable soft break before an encoded blank",
         card("FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C5=81ucja=\r\n=20Kowalska\r\nEMAIL:x@example.org\r\n"),
         "\u0141ucja Kowalska"},
        {"2.1 bare quoted-printable in ISO-8859-1", card("FN;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:Ren=E9\r\n", "2.1"),
         "Ren\u00e9"},
        {"raw UTF-8", card("FN:\xC5\x81ucja \xC5\xBB" "ak\r\n", "4.0"), "\u0141ucja \u017bak"},
        {"no FN: given and family", card("N:Nowak;Jan;Maria;Dr.;\r\n"), "Jan Nowak"},
        {"no FN: family only", card("N:Nowak;;;;\r\n"), "Nowak"},
        {"no FN: several given names", card("N:Smith;Anna,Maria;;;\r\n", "4.0"), "Anna Maria Smith"},
        {"FN wins over N", card("N:Nowak;Jan;;;\r\nFN:Johnny\r\n"), "Johnny"},
        {"group prefix and escaped comma", card("item1.FN:Smith\\, John\r\n"), "Smith, John"},
        {"lower-case names", "begin:vcard\r\nversion:3.0\r\nfn:Eve\r\nend:vcard\r\n", "Eve"},
        {"escaped line break becomes a blank", card("FN:Anna\\nNowak\r\n"), "Anna Nowak"},
        {"quoted parameter holding a colon", card("FN;X-NOTE=\"a:b\":Carl\r\n"), "Carl"},
        {"byte order mark", "\xEF\xBB\xBF" + card("FN:Dora\r\n"), "Dora"},
        {"no name at all", card("EMAIL:x@example.org\r\n"), std::nullopt},
        {"blank FN and blank N", card("FN:  \r\nN:;;;;\r\n"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VCardReadResult result = readVCards(c.text);
        // The message is only built when the assertion fails, and then `problems` is not empty, so
        // front() is valid.
        ASSERT_TRUE(result.problems.empty()) << result.problems.front().reason;
        ASSERT_EQ(result.contacts.size(), 1u);
        EXPECT_EQ(result.contacts[0].fullName(), c.fullName);
    }
}

struct BrokenCase {
    const char* what;
    std::string brokenCard;
    std::string reason;
};

TEST(VCardTest, BrokenCardIsReportedAndTheNextOneStillRead) {
    const BrokenCase cases[] = {
        {"invalid UTF-8", card("FN:Ren\xE9\r\n"), "a name that is not valid UTF-8"},
        {"overlong UTF-8", card("FN:\xC0\xAF\r\n"), "a name that is not valid UTF-8"},
        {"bad quoted-printable", card("FN;ENCODING=QUOTED-PRINTABLE:Zo=ZZ\r\n"),
         "a name that is not valid quoted-printable"},
        {"truncated quoted-printable", card("FN;ENCODING=QUOTED-PRINTABLE:Zo=C\r\n"),
         "a name that is not valid quoted-printable"},
        {"unknown character set", card("FN;CHARSET=KOI8-R:Ivan\r\n"),
         "a name in the unsupported character set KOI8-R"},
        {"unsupported version", card("FN:Anna\r\n", "5.0"), "the unsupported version \"5.0\""},
        {"line without a colon", card("FN:Anna\r\ngarbage\r\n"), "a line without a colon at line 8"},
        {"no END before the next BEGIN", "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Anna\r\n",
         "no END:VCARD before the next BEGIN:VCARD"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        VCardReadResult result = readVCards(card("FN:First\r\n") + c.brokenCard + card("FN:Last\r\n"));
        ASSERT_EQ(result.contacts.size(), 2u);
        EXPECT_EQ(result.contacts[0].fullName(), "First");
        EXPECT_EQ(result.contacts[1].fullName(), "Last");
        ASSERT_EQ(result.problems.size(), 1u);
        // The problem is reported at the bad card's BEGIN line. Only the "line without a colon"
        // reason names the exact line: 5 BEGIN, 6 VERSION, 7 FN, 8 garbage.
        EXPECT_EQ(result.problems[0].line, 5);
        EXPECT_EQ(result.problems[0].reason, c.reason);
    }
}

TEST(VCardTest, CardCutShortAtTheEndOfTheText) {
    VCardReadResult result = readVCards(card("FN:Anna\r\n") + "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Bob\r\n");
    ASSERT_EQ(result.contacts.size(), 1u);
    ASSERT_EQ(result.problems.size(), 1u);
    EXPECT_EQ(result.problems[0].line, 5);
    EXPECT_EQ(result.problems[0].reason, "no END:VCARD before the end of the text");
}

TEST(VCardTest, LongQuotedPrintableValueIsUnfoldedInOnePass) {
    // 16 MB of soft-broken lines: looking at the whole value again for every
    // line took minutes; one pass takes a fraction of a second.
    const std::size_t lines = 16 * 1024 * 1024 / 75;
    std::string line;
    for (int i = 0; i < 24; ++i) line += "=41";
    line += "=\r\n";
    std::string body = "FN;ENCODING=QUOTED-PRINTABLE:";
    body.reserve(body.size() + lines * line.size() + 8);
    for (std::size_t i = 0; i < lines; ++i) body += line;
    body += "=42\r\n";
    VCardReadResult result = readVCards(card(body, "2.1"));
    ASSERT_EQ(result.contacts.size(), 1u);
    auto name = result.contacts[0].fullName();
    ASSERT_TRUE(name);
    // Each line decodes to 24 'A's, and the final "=42" adds the closing "B".
    EXPECT_EQ(*name, std::string(lines * 24, 'A') + "B");
}

TEST(VCardTest, TextWithoutCardsGivesNothing) {
    // Without a BEGIN:VCARD nothing is read, and even a stray END:VCARD produces no problem.
    for (std::string text : {"", "\r\n", "hello\r\nworld", "FN:Anna\r\nEND:VCARD\r\n"}) {
        VCardReadResult result = readVCards(text);
        EXPECT_TRUE(result.contacts.empty()) << text;
        EXPECT_TRUE(result.problems.empty()) << text;
    }
}

}  // namespace
}  // namespace zt
