#include "core/util/text.h"

#include <gtest/gtest.h>

using namespace zentile;

TEST(Text, CutsOnCodePointsNeverSplittingACharacter)
{
    const QString s = QStringLiteral("ab\U0001F37Ecd");
    EXPECT_EQ(code_point_count(s), 5);
    EXPECT_EQ(left_code_points(s, 3), QStringLiteral("ab\U0001F37E"));
    EXPECT_EQ(left_code_points(s, 2), QStringLiteral("ab"));
    EXPECT_EQ(left_code_points(s, 99), s);
    EXPECT_EQ(from_code_points(code_points(s)), s);
}

TEST(Text, PythonCharacterClasses)
{
    struct Case
    {
        char32_t c;
        bool alnum;
    };
    const Case cases[] = {{U'a', true},  {U'\u00E9', true}, {U'\u0663', true}, {U'\u4E00', true},
                          {U'_', false}, {U' ', false},     {U'-', false},     {U'\U0001F37E', false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c.c));
        EXPECT_EQ(is_alnum_cp(c.c), c.alnum);
    }
    EXPECT_EQ(py_upper(QStringLiteral("stra\u00DFe")), QStringLiteral("STRASSE"));
    EXPECT_EQ(py_strip(QStringLiteral("\u3000 \t name \u00A0\n")), QStringLiteral("name"));
    EXPECT_EQ(py_strip(QStringLiteral("   ")), QString());
}

TEST(Text, WordsSplitAtPythonWhiteSpace)
{
    struct Case
    {
        const char *name;
        std::string text;
        std::vector<std::string> words;
        const char *trimmed;
    };
    const Case cases[] = {
        {"blanks and tabs", " f\t1  2 \v3\f", {"f", "1", "2", "3"}, "f\t1  2 \v3"},
        {"no-break and ideographic spaces",
         "g\xc2\xa0"
         "Cap\xe3\x80\x80Lid\xc2\x85",
         {"g", "Cap", "Lid"},
         "g\xc2\xa0"
         "Cap\xe3\x80\x80Lid"},
        {"separators 1C-1F and CR",
         "a\x1c"
         "b\x1f"
         "c\rd",
         {"a", "b", "c", "d"},
         "a\x1c"
         "b\x1f"
         "c\rd"},
        {"letters around spaces stay whole",
         "\xc3\x89tiquette \xe2\x80\x83x",
         {"\xc3\x89tiquette", "x"},
         "\xc3\x89tiquette \xe2\x80\x83x"},
        {"a zero-width space is no space",
         "a\xe2\x80\x8b"
         "b",
         {"a\xe2\x80\x8b"
          "b"},
         "a\xe2\x80\x8b"
         "b"},
        {"invalid bytes belong to words", "\xff\xc2 \xe2\x80", {"\xff\xc2", "\xe2\x80"}, "\xff\xc2 \xe2\x80"},
        {"only spaces", " \xe2\x80\xa8\t", {}, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> words;
        for (const std::string_view w : split_words(c.text))
            words.emplace_back(w);
        EXPECT_EQ(words, c.words);
        EXPECT_EQ(std::string(trim_blank(c.text)), c.trimmed);
    }
}

TEST(Text, PythonReprIsAValidLiteral)
{
    EXPECT_EQ(py_repr_text(QStringLiteral("Cap")), QStringLiteral("'Cap'"));
    EXPECT_EQ(py_repr_text(QStringLiteral("a'b\"c")), QStringLiteral("'a\\'b\"c'"));
    EXPECT_EQ(py_repr_text(QStringLiteral("C:\\dir")), QStringLiteral("'C:\\\\dir'"));
    EXPECT_EQ(py_repr_text(QStringLiteral("line\nbreak\r\ttab")), QStringLiteral("'line\\nbreak\\r\\ttab'"));
    QString controls = QStringLiteral("nul");
    controls += QChar(0);
    controls += QStringLiteral("bell\u0007del\u007f c1\u0085");
    EXPECT_EQ(py_repr_text(controls), QStringLiteral("'nul\\x00bell\\x07del\\x7f c1\\x85'"));
    EXPECT_EQ(py_repr_text(QStringLiteral("é📦")), QStringLiteral("'é📦'"));
    QString lone;
    lone += QChar(0xDC80);
    EXPECT_EQ(py_repr_text(lone), QStringLiteral("'\\udc80'"));
}
