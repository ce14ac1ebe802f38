/*
 * Checks the code page 850 helpers: byte to Unicode and back, the display glyphs drawn for control
 * bytes, the compile-time _cp850 literal, UTF-8 and UTF-16 conversion that drops characters
 * outside the page, the upper-case rule, blank trimming, fixed-width fields and is_all_char.
 */
#include "platform/cp850.h"

#include <gtest/gtest.h>

#include <set>

using namespace platform;

namespace {

TEST(Cp850, EveryByteHasOneCharacterThatLeadsBack) {
    std::set<char32_t> seen;
    for (int b = 0; b < 256; ++b) {
        const char32_t text = cp850_to_unicode(static_cast<std::uint8_t>(b));
        // Inserting a repeat into the set fails, so every byte must map to a different character,
        // and that character must map back to the byte.
        EXPECT_TRUE(seen.insert(text).second) << "byte " << b;
        EXPECT_EQ(unicode_to_cp850(text), static_cast<std::uint8_t>(b)) << "byte " << b;
        const char32_t glyph = cp850_glyph(static_cast<std::uint8_t>(b));
        // Every byte, control bytes included, has a glyph at or above 0x20 for drawing.
        EXPECT_GE(glyph, 0x20u) << "byte " << b << " has no visible glyph";
        // 0 shows as a blank, 0x14 and 0x15 share their pictures with 0xF4
        // and 0xF5, and the soft hyphen shows as a hyphen.
        const bool shared_glyph = b == 0 || b == 0x14 || b == 0x15 || b == 0xF0;
        if (!shared_glyph) {
            EXPECT_EQ(unicode_to_cp850(glyph), static_cast<std::uint8_t>(b)) << "byte " << b;
        }
    }
}

TEST(Cp850, KnownPositions) {
    EXPECT_EQ(cp850_to_unicode(0xD5), U'€');
    EXPECT_EQ(cp850_to_unicode(0xA4), U'ñ');
    EXPECT_EQ(cp850_to_unicode(0xE0), U'Ó');
    EXPECT_EQ(cp850_to_unicode(0xC4), U'─');
    EXPECT_EQ(cp850_to_unicode(0xC9), U'╔');
    EXPECT_EQ(cp850_to_unicode(0xFF), U'\u00A0');
    EXPECT_EQ(cp850_glyph(0x10), U'►');
    EXPECT_EQ(cp850_glyph(0x11), U'◄');
    EXPECT_EQ(unicode_to_cp850(U'ı'), std::nullopt);  // 0xD5 is the euro here
    EXPECT_EQ(unicode_to_cp850(U'中'), std::nullopt);
}

TEST(Cp850, LiteralsAreConvertedAtCompileTime) {
    // Converted during compilation: the 18 characters become 18 bytes, with the accented last
    // letter as the single byte 0xE0.
    constexpr auto heading = "CODI    DESCRIPCIÓ"_cp850;
    static_assert(heading.view().size() == 18);
    static_assert(heading.view()[17] == '\xE0');
    EXPECT_EQ(std::string("Añy €"_cp850), "A\xA4y \xD5");
    EXPECT_EQ(std::string("◄►"_cp850), "\x11\x10");
    EXPECT_EQ(std::string(""_cp850), "");
}

TEST(Cp850, Utf8TextConversion) {
    EXPECT_EQ(utf8_to_cp850("Peó €"), "Pe\xA2 \xD5");
    EXPECT_EQ(utf8_to_cp850("a中b"), "ab");              // not in the code page: dropped
    EXPECT_EQ(utf8_to_cp850("\xA4\x80x"), "\xA4\x80x");  // not UTF-8: already code page 850
    EXPECT_EQ(cp850_to_utf8("Pe\xA2 \xD5"), "Peó €");
    std::string all;
    for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
    // Converting all 256 bytes to UTF-8 and back gives them unchanged.
    EXPECT_EQ(utf8_to_cp850(cp850_to_utf8(all)), all);
}

TEST(Cp850, UpperCaseRule) {
    std::string lower, upper;
    for (int b = 0; b < 256; ++b) lower += static_cast<char>(b);
    upper = upper_case(lower);
    for (int b = 0; b < 256; ++b) {
        // Only a to z and the seven listed pairs change; every other byte, capitals and unlisted
        // accented letters included, stays as it is.
        int expected = b;
        if (b >= 'a' && b <= 'z') expected = b - 32;
        const std::pair<int, int> letters[] = {{0x84, 0x8E}, {0x94, 0x99}, {0x81, 0x9A}, {0x82, 0x90},
                                               {0xA4, 0xA5}, {0x86, 0x8F}, {0x87, 0x80}};
        for (const auto& [small, capital] : letters)
            if (b == small) expected = capital;
        EXPECT_EQ(static_cast<unsigned char>(upper[static_cast<std::size_t>(b)]), expected) << "byte " << b;
    }
    // à has no pair in the list, so it stays small while the other three become capitals.
    EXPECT_EQ(upper_case("àéñç"_cp850.str()), "àÉÑÇ"_cp850.str());
}

TEST(Cp850, Utf16BothWays) {
    // Every byte has one UTF-16 unit, and it leads back to the byte.
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    const std::u16string wide = cp850_to_utf16(all);
    // There is one unit per byte, and code-page control bytes keep their own value rather than the
    // glyph picture.
    ASSERT_EQ(wide.size(), 256u);
    EXPECT_EQ(wide[0xD5], u'€');
    EXPECT_EQ(wide[0xA4], u'ñ');
    EXPECT_EQ(wide[0x10], u'\x10');  // text, not the glyph
    EXPECT_EQ(utf16_to_cp850(wide), all);
    // Outside the code page: dropped, lone surrogates and pairs alike.
    EXPECT_EQ(utf16_to_cp850(u"Pe\u00f3 \u03c9\U0001F600 \xD800€"), "Peó  €"_cp850.str());
}

TEST(Cp850, TrimAndFixedLength) {
    // Only spaces are trimmed; tabs count as text.
    EXPECT_EQ(trim_blanks("  a b  "), "a b");
    EXPECT_EQ(trim_blanks("\t a\t "), "\t a\t");
    EXPECT_EQ(trim_blanks("    "), "");
    EXPECT_EQ(trim_leading_blanks("  a "), "a ");
    EXPECT_EQ(trim_trailing_blanks("  a "), "  a");
    // fixed_length pads with spaces or cuts to the given width.
    EXPECT_EQ(fixed_length("ES", 3), "ES ");
    EXPECT_EQ(fixed_length("SPANISH", 3), "SPA");
    EXPECT_EQ(fixed_length("", 2), "  ");
}

TEST(Cp850, IsAllChar) {
    struct Case {
        std::string text;
        int character;
        int expected;
    };
    // is_all_char gives -1 when every byte equals the character, empty text included, and 0
    // otherwise. Bytes compare as unsigned, so 255 matches 0xFF. The character is taken whole, so
    // 'a' + 256 and -159, whose low byte is also 'a', match nothing.
    const Case cases[] = {
        {"", ' ', -1},         {"", 'x', -1},       {"   ", ' ', -1},
        {"  a", ' ', 0},       {"xxx", 'x', -1},    {"xX", 'x', 0},
        {"\xFF\xFF", 255, -1}, {"a", 'a' + 256, 0}, {std::string(1, '\0'), 0, -1},
        {"a", -159, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(platform::is_all_char(c.text, static_cast<std::int16_t>(c.character)), c.expected)
            << c.text << " " << c.character;
}

}  // namespace
