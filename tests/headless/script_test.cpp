/*
 * Checks how key script text becomes a list of events, with one event per key except inside a
 * paste. The accepting tests go through parse_ok and compare kinds, key words and the fields of
 * the other events; the rejecting ones call headless_parse_script directly and check the message,
 * which carries the line number. No host is made, so the events are never played.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hosts/headless/headless_host.h"

namespace {

using Kind = ScriptEvent::Kind;

// A failed parse is recorded but does not stop the caller, since ASSERT cannot be used in a
// function that returns a value. Callers therefore assert the size before they index the result.
std::vector<ScriptEvent> parse_ok(const std::string& text) {
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_TRUE(headless_parse_script(text, events, error)) << error;
    return events;
}

TEST(KeyScript, EveryWord) {
    // The # on the type line is typed, while the one after the key names starts a comment, and the
    // \r before a newline is dropped. The lines yield 8, 4, 3, 1, 1, 2, 1, 1 and 1 events, 22 in
    // all.
    std::vector<ScriptEvent> e = parse_ok(
        "# a comment\n"
        "\n"
        "key k K Enter F8 Ctrl+E Alt+x Shift+Tab PgDn   # trailing comment\n"
        "type a1 #\n"
        "line ok\r\n"
        "line\n"
        "interrupt\n"
        "key Ctrl+C Ctrl+Break\n"
        "poll 12\n"
        "snapshot chart-1\n"
        "expect Screen Print: press E\n");
    // Ctrl+C and Ctrl+Break become interrupts and not keys; the word tells them apart, 2E03h for
    // the first and 0 for the second. Poll, snapshot and expect leave the word at 0 and carry
    // their value in count or text.
    const std::vector<std::pair<Kind, uint16_t>> want = {
        {Kind::Key, 0x256B},       {Kind::Key, 0x254B},       {Kind::Key, 0x1C0D},
        {Kind::Key, 0x4200},       {Kind::Key, 0x1205},       {Kind::Key, 0x2D00},
        {Kind::Key, 0x0F00},       {Kind::Key, 0x5100},       {Kind::Key, 0x1E61},
        {Kind::Key, 0x0231},       {Kind::Key, 0x3920},       {Kind::Key, 0x0423},
        {Kind::Key, 0x186F},       {Kind::Key, 0x256B},       {Kind::Key, 0x1C0D},
        {Kind::Key, 0x1C0D},       {Kind::Interrupt, 0x0000}, {Kind::Interrupt, 0x2E03},
        {Kind::Interrupt, 0x0000}, {Kind::Poll, 0},           {Kind::Snapshot, 0},
        {Kind::Expect, 0}};
    ASSERT_EQ(e.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(e[i].kind, want[i].first);
        EXPECT_EQ(e[i].word, want[i].second);
    }
    EXPECT_EQ(e[0].line, 3);
    EXPECT_EQ(e[19].count, 12u);
    EXPECT_EQ(e[20].text, "chart-1");
    EXPECT_EQ(e[21].text, "Screen Print: press E");
}

TEST(KeyScript, APasteIsOneEventOfItsKeys) {
    std::vector<ScriptEvent> e =
        parse_ok("key x\npaste\nkey k\n# its answers\nline 12\nend\nkey y\n");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[1].kind, Kind::Paste);
    // The four words are k, 1, 2 and the Enter that line adds; the comment inside the paste leaves
    // nothing.
    EXPECT_EQ(e[1].words, (std::vector<uint16_t>{0x256B, 0x0231, 0x0332, 0x1C0D}));
    EXPECT_EQ(e[2].word, 0x1579);
}

TEST(KeyScript, TypesCodePageCharacters) {
    std::vector<ScriptEvent> e = parse_ok("type é½\tx\n");
    ASSERT_EQ(e.size(), 4u);
    // The characters are given as UTF-8 and arrive as code page 437 bytes, 82h and ABh. No single
    // key makes them, so their scan code is 0; Tab and x have theirs.
    EXPECT_EQ(e[0].word, 0x0082);
    EXPECT_EQ(e[1].word, 0x00AB);
    EXPECT_EQ(e[2].word, 0x0F09);
    EXPECT_EQ(e[3].word, 0x2D78);
}

TEST(KeyScript, ErrorsNameTheLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"key Enter\n\n\n\n\n\n\n\n\n\n\n\n\nkey F13\n",
         "headless: key script line 14: unknown key name 'F13'"},
        {"press Enter\n", "headless: key script line 1: unknown word 'press'"},
        {"key\n", "headless: key script line 1: key needs a key name"},
        {"key Ctrl+1\n",
         "headless: key script line 1: the keyboard gives no key word for 'Ctrl+1'"},
        {"key Ctrl+\n", "headless: key script line 1: unknown key name 'Ctrl+'"},
        {"poll 0\n",
         "headless: key script line 1: poll needs a count of key tests from 1 to 999999999"},
        {"poll x\n",
         "headless: key script line 1: poll needs a count of key tests from 1 to 999999999"},
        {"snapshot ../x\n",
         "headless: key script line 1: snapshot needs one name of letters, digits, "
         "'-', '_' and '.' (not starting with '.', at most 64)"},
        {"snapshot a b\n",
         "headless: key script line 1: snapshot needs one name of letters, digits, "
         "'-', '_' and '.' (not starting with '.', at most 64)"},
        {"expect\n", "headless: key script line 1: expect needs the text to look for"},
        {"interrupt now\n", "headless: key script line 1: interrupt takes nothing after it"},
        {"type \xFF\n", "headless: key script line 1: the text is not UTF-8"},
        {"type \xE2\x82\xAC\n",
         "headless: key script line 1: no code page 437 character for "
         "'\\xE2\\x82\\xAC'"},
        {"key \x01\x7F\n", "headless: key script line 1: unknown key name '\\x01\\x7F'"},
        {"end\n", "headless: key script line 1: end without paste"},
        {"paste\nline 1\npaste\n", "headless: key script line 3: a paste is already open"},
        {"paste\nkey a Ctrl+C\nend\n",
         "headless: key script line 2: an interrupt cannot be pasted"},
        {"paste\nsnapshot x\nend\n",
         "headless: key script line 2: only keys, type and line between paste and end"},
    };
    // The second line is 5 + 5000 characters long, past the limit of 4096.
    const std::string long_line = "key Enter\ntype " + std::string(5000, 'a') + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::vector<ScriptEvent> events;
        std::string error;
        EXPECT_FALSE(headless_parse_script(c.script, events, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(events.empty());
    }
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(headless_parse_script(long_line, events, error));
    EXPECT_EQ(error, "headless: key script line 2: longer than 4096 characters");
}

TEST(KeyScript, SurvivesArbitraryBytes) {
    std::string junk;
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        // A fixed seed and unsigned wraparound give the same bytes on each run, so a failure can
        // be repeated. The top byte is taken because the low bits of such a generator repeat after
        // short periods.
        x = x * 1103515245u + 12345u;
        junk += char(x >> 24);
        // Starting a key line every 37 bytes brings junk to the key name parser too, not just to
        // the lookup of the first word.
        if (i % 37 == 0) junk += "\nkey ";
    }
    // The length is given because the literal starts with a NUL, which would otherwise end it at
    // once: 1 + 9 bytes.
    junk += std::string("\0key Enter", 10);
    std::vector<ScriptEvent> events;
    std::string error;
    EXPECT_FALSE(headless_parse_script(junk, events, error));
    EXPECT_EQ(error.rfind("headless: key script line ", 0), 0u);
    // The input is over 20000 bytes, so the message must not quote it at full length.
    EXPECT_LT(error.size(), 200u);
}

}  // namespace
