/*
 * Checks gedcomNames, which reads GEDCOM text and gives the names on lines that begin exactly with
 * the level-1 NAME marker, joined by line breaks with none after the last. Slashes around a
 * surname are removed and the name is then trimmed. LF, CRLF, lone CR and the Unicode line
 * separator all end a line, and a leading byte-order mark is skipped. Text that is not valid UTF-8
 * gives no result at all, not an empty one.
 */
#include <gtest/gtest.h>

#include "interface/panels/texteditor/Gedcom.h"

namespace zt::ui {
namespace {

TEST(GedcomNames, KeepsOnlyFirstLevelNamesWithoutSurnameMarks) {
    struct Case {
        const char* name;
        std::string file;
        std::string names;
    };
    const Case cases[] = {
        {"given and family", "0 HEAD\n1 NAME Given /Family/\n", "Given Family"},
        {"family only", "1 NAME /Family/\n", "Family"},
        {"other levels and records ignored", "0 HEAD\n2 NAME X\n0 @I1@ INDI\n1 SEX F\n", ""},
        {"a bare marker gives an empty entry", "1 NAME \n1 NAME Ann /Lee/\n", "\nAnn Lee"},
        {"CRLF line ends", "0 HEAD\r\n1 NAME Anna /Nowak/\r\n1 NAME Bob /Smith/\r\n", "Anna Nowak\nBob Smith"},
        {"byte-order mark", "\xEF\xBB\xBF" "1 NAME Zoë /Kraków/\n", "Zoë Kraków"},
        {"old Mac line ends", "1 NAME A /B/\r1 NAME C\r", "A B\nC"},
        {"Unicode line separator", "1 NAME A\xE2\x80\xA8" "1 NAME B", "A\nB"},
        {"trimmed after slashes go", "1 NAME   Jan  /Kowalski/  \n", "Jan  Kowalski"},
        {"marker must be exact", "1 NAMEX Y\n1  NAME Z\n 1 NAME W\n", ""},
    };
    for (const auto& c : cases) {
        auto names = gedcomNames(c.file);
        // ASSERT ends the whole test at the first case that gives no result, so the EXPECT below
        // never dereferences an empty optional.
        ASSERT_TRUE(names) << c.name;
        EXPECT_EQ(*names, c.names) << c.name;
    }
}

TEST(GedcomNames, RefusesTextThatIsNotUtf8) {
    EXPECT_FALSE(gedcomNames("1 NAME Caf\xE9 /X/\n"));
    EXPECT_FALSE(gedcomNames("1 NAME \xC3\n"));
}

}  // namespace
}  // namespace zt::ui
