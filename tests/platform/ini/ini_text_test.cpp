// SPDX-License-Identifier: GPL-3.0-or-later
// The text of INI files on its own, without a file: what is read, and what an edit writes back.
#include "platform/ini/ini_text.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using ini::IniText;

TEST(IniTextTest, ValuesAreFoundWithoutRegardToCaseAndBlanks)
{
    const IniText text = IniText::parse("; a comment\n"
                                                "[Drives]\r\n"
                                                "  d = /media/stick  \r\n"
                                                "D=/second/of/the/name\n"
                                                "[drives]\n"
                                                "E=/in/a/later/section/of/the/same/name\n"
                                                "[Other]\n"
                                                "no equals sign\n"
                                                "Key=\n");
    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"DRIVES", "D", "/media/stick"}, // the first key of a name in the first section of a name
        {"drives", "e", std::nullopt},
        {"Other", "KEY", ""},
        {"Other", "no equals sign", std::nullopt},
        {"Missing", "D", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        const std::optional<std::string_view> value = text.value(c.section, c.key);
        EXPECT_EQ(value ? std::optional<std::string>(std::string(*value)) : std::nullopt, c.value);
    }
}

TEST(IniTextTest, EditsKeepEveryOtherLineAndWriteCrLf)
{
    IniText text = IniText::parse("; kept\n[A]\nx=1\n\n[B]\ny=2\n");
    EXPECT_TRUE(text.setValue("a", "X", "3"));      // its line replaced, the key as given
    EXPECT_TRUE(text.setValue("A", "z", "4"));      // after the last key of its section
    EXPECT_TRUE(text.setValue("C", "w", "5"));      // a new section at the end, after a blank line
    EXPECT_FALSE(text.setValue("B", "y", "2"));     // no change
    EXPECT_TRUE(text.removeKey("b", "Y"));
    EXPECT_FALSE(text.removeKey("B", "y"));
    EXPECT_EQ(text.serialize(), "; kept\r\n[A]\r\nX=3\r\nz=4\r\n\r\n[B]\r\n\r\n[C]\r\nw=5\r\n");
    EXPECT_TRUE(text.removeSection("A"));
    EXPECT_EQ(text.serialize(), "; kept\r\n[B]\r\n\r\n[C]\r\nw=5\r\n");
}

TEST(IniTextTest, OnlyWhatReadsBackTheSameCanBeWritten)
{
    EXPECT_TRUE(IniText::isWritableKey("File_1"));
    EXPECT_FALSE(IniText::isWritableKey("a=b"));
    EXPECT_FALSE(IniText::isWritableSection("a]b"));
    EXPECT_FALSE(IniText::isWritableValue("two\nlines"));
    EXPECT_TRUE(IniText::isWritableValue("C:\\DATA\\A.TXT"));
}

} // namespace
