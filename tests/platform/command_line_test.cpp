// The one option parser: the command line and settings lines through the
// same table, and the game's own options.
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/game_options.h"
#include "sim/computer_levels.h"

namespace {

// The defaults (false, 5, "unset") are what each case expects when the parser leaves a field
// alone, so a field that changes on a refused line shows up as a mismatch.
struct Record {
    bool loud = false;
    int64_t count = 5;
    OptionText name = {"unset"};
};

// Each row gives the long name, the short letter (0 for none), the value placeholder, the help
// text, the parser, the field's offset in Record, the words used in error messages, a minimum and
// maximum, and a last flag; that flag is false only for name, and the settings tests expect "name
// = x" to be an unknown setting.
const CommandOption table[] = {
    {"loud", 'l', nullptr, "be loud", parse_switch, offsetof(Record, loud), nullptr, 0, 0, true},
    {"count", 'c', "N", "how many", parse_whole_number, offsetof(Record, count), "a count from -3 to 8", -3, 8, true},
    {"name", 0, "TEXT", "a name\nover two lines", parse_text, offsetof(Record, name), "a name", 0, 0, false},
};
// The row count is passed with the table and also sizes the given arrays, which hold one flag per
// row.
constexpr size_t table_count = sizeof table / sizeof table[0];

// One command line, run with "prog" put in front: either the fields it should leave or the exact
// error it should give.
struct LineCase {
    std::vector<const char*> args;  // without the program name
    bool ok;
    const char* error;  // the whole one-line message when !ok
    bool loud;
    int64_t count;
    const char* name;
};

// The cases show that the last value given wins, that "-3" after --count is read as the value and
// not as an option, that "--" and "-" are plain arguments, that long names must match in full, and
// that an overflowing number gets the same message as one out of range.
TEST(CommandLine, ReadsEachFormAndRefusesBadInputWithOneLine) {
    const LineCase cases[] = {
        {{}, true, "", false, 5, "unset"},
        {{"--loud"}, true, "", true, 5, "unset"},
        {{"-l", "-c", "8"}, true, "", true, 8, "unset"},
        {{"--count", "-3"}, true, "", false, -3, "unset"},
        {{"--count=7", "--name", "a b"}, true, "", false, 7, "a b"},
        {{"--count", "2", "--count", "4"}, true, "", false, 4, "unset"},
        {{"--bogus"}, false, "unknown option '--bogus'", false, 5, "unset"},
        {{"-x"}, false, "unknown option '-x'", false, 5, "unset"},
        {{"--"}, false, "unexpected argument '--'", false, 5, "unset"},
        {{"-"}, false, "unexpected argument '-'", false, 5, "unset"},
        {{"file"}, false, "unexpected argument 'file'", false, 5, "unset"},
        {{"--loud=1"}, false, "--loud takes no value", false, 5, "unset"},
        {{"--count"}, false, "--count needs a value (N)", false, 5, "unset"},
        {{"--count", "9"}, false, "--count needs a count from -3 to 8, not '9'", false, 5, "unset"},
        {{"--count", "2x"}, false, "--count needs a count from -3 to 8, not '2x'", false, 5, "unset"},
        {{"--count", ""}, false, "--count needs a count from -3 to 8, not ''", false, 5, "unset"},
        {{"--count", "99999999999999999999"}, false,
         "--count needs a count from -3 to 8, not '99999999999999999999'", false, 5, "unset"},
        {{"--name="}, false, "--name needs a name, not ''", false, 5, "unset"},
        {{"--loudness"}, false, "unknown option '--loudness'", false, 5, "unset"},
    };
    // Each case gets a fresh Record, given array and error buffer, so nothing from a case before
    // can pass for a result.
    for (const LineCase& c : cases) {
        std::vector<const char*> argv = {"prog"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        Record record;
        // The given array starts all false, so only the rows the parser actually saw are marked.
        bool given[table_count] = {};
        char error[256] = "";
        const bool ok = parse_command_line(table, table_count, &record, int(argv.size()), argv.data(), given, error,
                                           sizeof error);
        std::string shown;
        for (const char* a : c.args) shown += std::string(" [") + a + "]";
        // Each argument is shown in brackets so an empty one is still visible in a failure
        // message.
        EXPECT_EQ(ok, c.ok) << shown << " said: " << error;
        if (!c.ok) {
            // Refused lines are checked for their exact message and for having no newline, even
            // though the name row's help text spans two lines.
            EXPECT_STREQ(error, c.error) << shown;
            EXPECT_EQ(std::strchr(error, '\n'), nullptr) << shown;
            continue;
        }
        EXPECT_EQ(record.loud, c.loud) << shown;
        EXPECT_EQ(record.count, c.count) << shown;
        EXPECT_STREQ(record.name.text, c.name) << shown;
        // given[0] belongs to the loud row, and only the cases that pass --loud or -l expect loud
        // to be true, so the flag must follow the value.
        EXPECT_EQ(given[0], c.loud) << shown;
    }
}

// An option counts as given even when its value equals the default; option_given looks rows up by
// their full name only, so "cou" finds nothing, and a null given array makes every lookup false.
TEST(CommandLine, MarksWhichOptionsWereGiven) {
    const char* argv[] = {"prog", "--count", "5"};
    Record record;
    bool given[table_count] = {};
    char error[128];
    ASSERT_TRUE(parse_command_line(table, table_count, &record, 3, argv, given, error, sizeof error));
    EXPECT_FALSE(given[0]);
    EXPECT_TRUE(given[1]) << "--count given with its default value is still given";
    EXPECT_FALSE(given[2]);
    EXPECT_TRUE(option_given(table, table_count, given, "count"));
    EXPECT_FALSE(option_given(table, table_count, given, "loud"));
    EXPECT_FALSE(option_given(table, table_count, given, "cou"));
    EXPECT_FALSE(option_given(table, table_count, nullptr, "count"));
}

struct SettingCase {
    const char* line;
    bool ok;
    const char* error;
    bool loud;
    int64_t count;
};

// A settings line uses the bare option name with no dashes, and its errors do too; blank lines and
// '#' comments (also after leading blanks) are accepted and change nothing; blanks and tabs around
// '=' and a trailing CR LF are trimmed; a switch takes yes, on, true or 1 and no or 0.
TEST(SettingsLine, SameValuesAsTheCommandLine) {
    const SettingCase cases[] = {
        {"", true, "", false, 5},
        {"   \t", true, "", false, 5},
        {"# count = 1", true, "", false, 5},
        {"  # loud = yes", true, "", false, 5},
        {"count = 3", true, "", false, 3},
        {"count=-2\r\n", true, "", false, -2},
        {"\tcount   =   8  ", true, "", false, 8},
        {"loud = yes", true, "", true, 5},
        {"loud = on", true, "", true, 5},
        {"loud = true", true, "", true, 5},
        {"loud = 1", true, "", true, 5},
        {"loud = no", true, "", false, 5},
        {"loud = 0", true, "", false, 5},
        {"count = 9", false, "count needs a count from -3 to 8, not '9'", false, 5},
        {"count =", false, "count needs a count from -3 to 8, not ''", false, 5},
        {"loud = maybe", false, "loud needs a value, not 'maybe'", false, 5},
        {"loud", false, "'loud' is not 'name = value'", false, 5},
        {"colour = red", false, "unknown setting 'colour'", false, 5},
        {"name = x", false, "unknown setting 'name'", false, 5},
        {" = 3", false, "unknown setting ''", false, 5},
    };
    // A fresh Record for each line means an accepted line is checked against the defaults plus
    // only its own change.
    for (const SettingCase& c : cases) {
        Record record;
        char error[256] = "";
        const bool ok = parse_settings_line(table, table_count, &record, c.line, nullptr, error, sizeof error);
        EXPECT_EQ(ok, c.ok) << "[" << c.line << "] said: " << error;
        if (!c.ok) {
            EXPECT_STREQ(error, c.error) << "[" << c.line << "]";
            continue;
        }
        EXPECT_EQ(record.loud, c.loud) << "[" << c.line << "]";
        EXPECT_EQ(record.count, c.count) << "[" << c.line << "]";
    }
}

// A 2000-digit value is refused with a message that says "too long" rather than being cut into a
// shorter number, and count keeps its default of 5.
TEST(SettingsLine, ALineLongerThanAnyValueIsRefusedNotCut) {
    const std::string line = "count = " + std::string(2000, '1');
    Record record;
    char error[256] = "";
    EXPECT_FALSE(parse_settings_line(table, table_count, &record, line.c_str(), nullptr, error, sizeof error));
    EXPECT_EQ(record.count, 5);
    EXPECT_NE(std::strstr(error, "too long"), nullptr) << error;

    // A line of exactly the longest length is read (its trailing blanks
    // trimmed); one character more is too long.
    const size_t longest = sizeof(OptionText) + 255;
    // "count = 3" is padded with spaces up to the longest length, so trimming brings it back to
    // "count = 3" and count becomes 3; one space more is refused and count stays 5.
    for (const size_t length : {longest, longest + 1}) {
        SCOPED_TRACE(::testing::Message() << "a line of " << length << " characters");
        std::string padded = "count = 3";
        padded.resize(length, ' ');
        Record r;
        const bool ok = parse_settings_line(table, table_count, &r, padded.c_str(), nullptr, error, sizeof error);
        EXPECT_EQ(ok, length == longest) << error;
        EXPECT_EQ(r.count, length == longest ? 3 : 5);
    }
}

// A text value fills its record up to one character short of its room (the
// terminator takes the last); a longer one is refused, never cut.
TEST(CommandLine, ATextValueOfTheLongestLengthIsKeptWholeAndOneLongerRefused) {
    // The test takes sizeof(OptionText) as a text field's room: a name of that size minus one fits
    // beside the terminator, while a name of that full size is refused and the field stays
    // "unset".
    for (const size_t length : {sizeof(OptionText) - 1, sizeof(OptionText)}) {
        SCOPED_TRACE(::testing::Message() << "a name of " << length << " characters");
        const std::string name(length, 'n');
        const char* argv[] = {"prog", "--name", name.c_str()};
        Record record;
        char error[256] = "";
        const bool ok = parse_command_line(table, table_count, &record, 3, argv, nullptr, error, sizeof error);
        EXPECT_EQ(ok, length < sizeof(OptionText)) << error;
        EXPECT_EQ(std::string(record.name.text), ok ? name : std::string("unset"));
    }
}

// Writes through the given printer into a temporary file, rewinds it and reads it back in 512-byte
// chunks until fread returns 0, so output meant for a FILE* can be compared as a string.
std::string captured(void (*write)(std::FILE*)) {
    std::FILE* file = std::tmpfile();
    write(file);
    std::rewind(file);
    std::string text;
    char buffer[512];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    std::fclose(file);
    return text;
}

// Each row is indented two spaces, has "-l, " or four spaces when there is no short letter, then
// the long name and placeholder padded so that the help starts after 24 characters; the second
// line of a two-line help text is indented to the same column.
TEST(OptionHelp, OneAlignedEntryPerRow) {
    const std::string help = captured([](std::FILE* out) { print_option_help(out, table, table_count); });
    EXPECT_EQ(help,
              "  -l, --loud            be loud\n"
              "  -c, --count N         how many\n"
              "      --name TEXT       a name\n"
              "                        over two lines\n");
}

// output_start is compared only as a prefix of what was written to the stream.
struct GameCase {
    std::vector<const char*> args;
    GameStart start;
    const char* output_start;  // the start of what goes to the output
};

// --help wins over --version when both are given; an unknown option gives usage_error even after
// --help, and --version takes no value, so "--version=2" is refused.
TEST(GameCommandLine, HelpVersionAndUsageFaults) {
    // The expected version line is the program name, a space, the macro's text and a newline,
    // which must be the whole output.
    const std::string version_line = std::string("keldmark ") + KELDMARK_EXPECTED_VERSION + "\n";
    const GameCase cases[] = {
        {{}, GameStart::play, ""},
        {{"--help"}, GameStart::help_shown, "usage: keldmark [options]\n"},
        {{"-h"}, GameStart::help_shown, "usage: keldmark [options]\n"},
        {{"--version"}, GameStart::version_shown, version_line.c_str()},
        {{"--help", "--version"}, GameStart::help_shown, "usage: keldmark [options]\n"},
        {{"--bogus"}, GameStart::usage_error, ""},
        {{"--help", "--bogus"}, GameStart::usage_error, ""},
        {{"--version=2"}, GameStart::usage_error, ""},
    };
    for (const GameCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        GameOptions options;
        std::FILE* out = std::tmpfile();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, out);
        std::rewind(out);
        char text[4096] = "";
        // At most 4095 bytes are read, and the terminator goes right after the last byte read.
        text[std::fread(text, 1, sizeof text - 1, out)] = '\0';
        std::fclose(out);
        EXPECT_EQ(int(start), int(c.start)) << (c.args.empty() ? "" : c.args[0]);
        // Only a prefix the length of output_start is compared, so an empty output_start accepts
        // any output.
        EXPECT_EQ(std::string(text).substr(0, std::strlen(c.output_start)), c.output_start);
        if (c.start == GameStart::version_shown) {
            EXPECT_EQ(std::string(text), version_line);
        }
    }
}

// The computer's level: the three names, normal when not given; anything
// else is refused with one line that names the option, what it takes and
// what it got.
TEST(GameCommandLine, ComputerLevel) {
    // level is only checked on play rows; error is the exact text expected on stderr.
    struct LevelCase {
        std::vector<const char*> args;
        GameStart start;
        uint8_t level;
        const char* error;
    };
    // The level names are case-sensitive and numbers are not accepted; the last --computer wins;
    // --host may be combined with it, but --join, --continue and --replay are each refused with
    // their own one-line message.
    const LevelCase cases[] = {
        {{}, GameStart::play, LEVEL_NORMAL, ""},
        {{"--computer", "easy"}, GameStart::play, LEVEL_EASY, ""},
        {{"--computer=hard"}, GameStart::play, LEVEL_HARD, ""},
        {{"--computer", "easy", "--computer", "normal"}, GameStart::play, LEVEL_NORMAL, ""},
        {{"--computer", "Easy"}, GameStart::usage_error, 0,
         "keldmark: --computer needs easy, normal or hard, not 'Easy' (try 'keldmark --help')\n"},
        {{"--computer", "expert"}, GameStart::usage_error, 0,
         "keldmark: --computer needs easy, normal or hard, not 'expert' (try 'keldmark --help')\n"},
        {{"--computer="}, GameStart::usage_error, 0,
         "keldmark: --computer needs easy, normal or hard, not '' (try 'keldmark --help')\n"},
        {{"--computer"}, GameStart::usage_error, 0,
         "keldmark: --computer needs a value (LEVEL) (try 'keldmark --help')\n"},
        {{"--computer", "2"}, GameStart::usage_error, 0,
         "keldmark: --computer needs easy, normal or hard, not '2' (try 'keldmark --help')\n"},
        {{"--host", "--computer", "hard"}, GameStart::play, LEVEL_HARD, ""},
        {{"--join", "somewhere", "--computer", "hard"}, GameStart::usage_error, 0,
         "keldmark: --computer goes with a game alone or --host: a guest plays at the host's level (try 'keldmark "
         "--help')\n"},
        {{"--continue", "--computer", "easy"}, GameStart::usage_error, 0,
         "keldmark: --continue and --replay play at the recorded level: not with --computer (try 'keldmark "
         "--help')\n"},
        {{"--replay", "x.kmreplay", "--computer=easy"}, GameStart::usage_error, 0,
         "keldmark: --continue and --replay play at the recorded level: not with --computer (try 'keldmark "
         "--help')\n"},
    };
    for (const LevelCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        // Usage errors go to stderr, not to the stream passed in, so stderr is captured around
        // each call to compare it whole.
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        EXPECT_EQ(err, c.error);
        if (c.start == GameStart::play) {
            EXPECT_EQ(options.computer, c.level);
        }
    }
}

// The words of text, one space between each.
std::string words_of(const std::string& text) {
    // Runs of spaces and newlines become one space: a separator only sets a flag, and a space is
    // added just before the next word, so "a \n  b\n" gives "a b" with no blank at either end;
    // tabs count as letters.
    std::string out;
    bool space = false;
    for (char c : text) {
        if (c == ' ' || c == '\n') {
            space = !out.empty();
            continue;
        }
        if (space) out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// --help says what each level changes, from the levels' table, in lines
// that fit 78 columns.
TEST(GameCommandLine, HelpTellsWhatEachLevelChanges) {
    // Each level's description is compared word by word, so the help may wrap it at any space;
    // each level's name must also start a line, indented two spaces and followed by ": ".
    std::FILE* out = std::tmpfile();
    print_game_help(out);
    std::rewind(out);
    std::string text;
    char buffer[1024];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, out)) > 0) text.append(buffer, n);
    std::fclose(out);
    EXPECT_NE(text.find("--computer LEVEL"), std::string::npos);
    const std::string all_words = words_of(text);
    for (size_t i = 0; i < computer_level_count; ++i) {
        char line[512];
        describe_computer_level(computer_levels[i], line, sizeof line);
        EXPECT_NE(all_words.find(words_of(line)), std::string::npos) << line;
        EXPECT_NE(text.find(std::string("\n  ") + computer_levels[i].name + ": "), std::string::npos);
    }
    // end - start is the length of one line without its newline, and each must be at most 78; any
    // text after the last newline is not checked.
    size_t start = 0;
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start))
        EXPECT_LE(end - start, 78u) << text.substr(start, end - start);
}

// Recording and playing back: where the replay goes, or whether it is made.
TEST(GameCommandLine, RecordAndReplayOptions) {
    // For usage_error rows only the single line on stderr is checked; their other fields are never
    // compared.
    struct ReplayCase {
        std::vector<const char*> args;
        GameStart start;
        bool record_off;
        const char* record_file;
        bool no_record;
        const char* replay;
    };
    // "no" for --record sets off and leaves the file empty, while "./no" is a file name; "yes"
    // after "off" turns recording back on without naming a file; --no-record is a separate flag
    // that can be combined with "--record no" but not with a named file.
    const ReplayCase cases[] = {
        {{}, GameStart::play, false, "", false, ""},
        {{"--record", "game.kmreplay"}, GameStart::play, false, "game.kmreplay", false, ""},
        {{"--record=/tmp/a b.kmreplay"}, GameStart::play, false, "/tmp/a b.kmreplay", false, ""},
        {{"--record", "no"}, GameStart::play, true, "", false, ""},
        {{"--record", "off", "--record", "yes"}, GameStart::play, false, "", false, ""},
        {{"--record", "./no"}, GameStart::play, false, "./no", false, ""},
        {{"--no-record"}, GameStart::play, false, "", true, ""},
        {{"--no-record", "--record", "no"}, GameStart::play, true, "", true, ""},
        {{"--replay", "old.kmreplay"}, GameStart::play, false, "", false, "old.kmreplay"},
        {{"--record", "x.kmreplay", "--no-record"}, GameStart::usage_error, false, "x.kmreplay", true, ""},
        {{"--record"}, GameStart::usage_error, false, "", false, ""},
        {{"--replay"}, GameStart::usage_error, false, "", false, ""},
        {{"--replay="}, GameStart::usage_error, false, "", false, ""},
    };
    for (const ReplayCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        if (c.start == GameStart::usage_error) {
            // Exactly one newline on stderr means the refusal fits on one line.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(options.record.off, c.record_off);
        EXPECT_STREQ(options.record.file.text, c.record_file);
        EXPECT_EQ(options.no_record, c.no_record);
        EXPECT_STREQ(options.replay.text, c.replay);
    }
}

// A settings file can turn recording off and on again.
TEST(GameCommandLine, RecordInASettingsLine) {
    // record is accepted in a settings line both ways, but replay has to be refused there.
    GameOptions options;
    char error[256] = "";
    ASSERT_TRUE(parse_settings_line(game_option_table, game_option_count, &options, "record = no", nullptr, error,
                                    sizeof error))
        << error;
    EXPECT_TRUE(options.record.off);
    ASSERT_TRUE(parse_settings_line(game_option_table, game_option_count, &options, "record = yes", nullptr, error,
                                    sizeof error))
        << error;
    EXPECT_FALSE(options.record.off);
    EXPECT_FALSE(parse_settings_line(game_option_table, game_option_count, &options, "replay = x.kmreplay", nullptr,
                                     error, sizeof error));
}

// The network options: --host, --join with or without an address, --find,
// and the host's --name (also a settings line).
TEST(GameCommandLine, NetworkOptions) {
    // The port defaults to 7455 for every row that gives none.
    struct NetCase {
        std::vector<const char*> args;
        GameStart start;
        bool host, join, find;
        uint16_t port;
        const char* address;
        const char* name;
    };
    // A name of exactly PLAYER_NAME_MAX_BYTES is accepted and one byte longer is refused.
    const std::string longest(PLAYER_NAME_MAX_BYTES, 'n');
    const std::string too_long(PLAYER_NAME_MAX_BYTES + 1, 'n');
    // --join takes an optional address, so "--fps" after it is read as the next option; ":port"
    // gives an empty address with that port; ports run from 1 to 65535, so an empty port, 0 and
    // 65536 are refused; --find's optional value is the port, and --find is refused with host,
    // join, replay or continue; a name is refused when empty, when it has a leading or trailing
    // blank, a tab, or bytes outside ASCII.
    const NetCase cases[] = {
        {{"--host"}, GameStart::play, true, false, false, 7455, "", ""},
        {{"--join", "lan-box"}, GameStart::play, false, true, false, 7455, "lan-box", ""},
        {{"--join", "192.0.2.7:9000"}, GameStart::play, false, true, false, 9000, "192.0.2.7", ""},
        {{"--join"}, GameStart::play, false, true, false, 7455, "", ""},
        {{"--join", "--fps", "30"}, GameStart::play, false, true, false, 7455, "", ""},
        {{"--join", ":7456"}, GameStart::play, false, true, false, 7456, "", ""},
        {{"--join=:65535"}, GameStart::play, false, true, false, 65535, "", ""},
        {{"--join", ":"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--join", ":0"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--join", ":65536"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--join="}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--find"}, GameStart::play, false, false, true, 7455, "", ""},
        {{"--find", "1"}, GameStart::play, false, false, true, 1, "", ""},
        {{"--find", "0"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--find", "--host"}, GameStart::usage_error, true, false, true, 7455, "", ""},
        {{"--find", "--join"}, GameStart::usage_error, false, true, true, 7455, "", ""},
        {{"--find", "--replay", "x.kmreplay"}, GameStart::usage_error, false, false, true, 7455, "", ""},
        {{"--find", "--continue"}, GameStart::usage_error, false, false, true, 7455, "", ""},
        {{"--host", "--name", "Ann of the LAN"}, GameStart::play, true, false, false, 7455, "", "Ann of the LAN"},
        {{"--host", "--name", longest.c_str()}, GameStart::play, true, false, false, 7455, "", longest.c_str()},
        {{"--name", too_long.c_str()}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--name", ""}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--name", " ann"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--name", "ann "}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--name", "Jos\xc3\xa9"}, GameStart::usage_error, false, false, false, 7455, "", ""},
        {{"--name", "tab\there"}, GameStart::usage_error, false, false, false, 7455, "", ""},
    };
    for (const NetCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        if (c.start == GameStart::usage_error) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(options.network.host, c.host);
        EXPECT_EQ(options.network.join, c.join);
        EXPECT_EQ(options.network.find, c.find);
        EXPECT_EQ(options.network.port, c.port);
        EXPECT_STREQ(options.network.address, c.address);
        EXPECT_STREQ(options.name.text, c.name);
    }
}

// --watch HOST[:PORT] or --watch CODE: a host must be named; it goes with no
// other way of playing; a word of the codes' alphabet is an invite code when
// a meeting server is known, while a port makes the same word a host's name.
TEST(GameCommandLine, WatchOptions) {
    // error is a piece of the single line expected on stderr; code is "" when the word named a
    // host.
    struct WatchCase {
        std::vector<const char*> args;
        GameStart start;
        uint16_t port;
        const char* address;
        const char* error;  // a part of the one line of a usage error
        const char* code;   // the invite code watched, or "" for a host named
    };
    // A port with no host is refused, and ports run from 1 to 65535 as with --join; --record may
    // go with --watch but --computer may not; with --meet, "k7m2qx" is kept as typed in address
    // while code holds it in capitals.
    const WatchCase cases[] = {
        {{"--watch", "lan-box"}, GameStart::play, 7455, "lan-box", "", ""},
        {{"--watch", "192.0.2.7:9000"}, GameStart::play, 9000, "192.0.2.7", "", ""},
        {{"--watch=192.0.2.7:65535", "--fps", "30"}, GameStart::play, 65535, "192.0.2.7", "", ""},
        {{"--watch", "192.0.2.7:1", "--record", "w.kmreplay"}, GameStart::play, 1, "192.0.2.7", "", ""},
        {{"--watch"}, GameStart::usage_error, 0, "", "--watch", ""},
        {{"--watch", ":7456"}, GameStart::usage_error, 0, "", "--watch", ""},
        {{"--watch", "h:0"}, GameStart::usage_error, 0, "", "--watch", ""},
        {{"--watch", "h:65536"}, GameStart::usage_error, 0, "", "--watch", ""},
        {{"--watch", "h", "--join", "x"}, GameStart::usage_error, 0, "", "not with --host, --join", ""},
        {{"--watch", "h", "--host"}, GameStart::usage_error, 0, "", "not with --host, --join", ""},
        {{"--watch", "h", "--find"}, GameStart::usage_error, 0, "", "not with --host, --join", ""},
        {{"--watch", "h", "--continue"}, GameStart::usage_error, 0, "", "not with --host, --join", ""},
        {{"--watch", "h", "--computer", "easy"}, GameStart::usage_error, 0, "", "--computer", ""},
        {{"--watch", "K7M2QX", "--meet", "192.0.2.1"}, GameStart::play, 7455, "K7M2QX", "", "K7M2QX"},
        {{"--watch", "k7m2qx", "--meet", "192.0.2.1:7000"}, GameStart::play, 7455, "k7m2qx", "", "K7M2QX"},
        {{"--watch", "K7M2QX:7455", "--meet", "192.0.2.1"}, GameStart::play, 7455, "K7M2QX", "", ""},
        {{"--watch", "K7M2QX"}, GameStart::play, 7455, "K7M2QX", "", ""},
    };
    for (const WatchCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        if (c.start == GameStart::usage_error) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find(c.error), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_TRUE(options.network.watch);
        EXPECT_FALSE(options.network.join);
        EXPECT_FALSE(options.network.join_code);
        EXPECT_EQ(options.network.port, c.port);
        EXPECT_STREQ(options.network.address, c.address);
        // watch_code must be set exactly for the rows that expect a code, and code is compared
        // only on those.
        EXPECT_EQ(options.network.watch_code, c.code[0] != '\0');
        if (c.code[0] != '\0') {
            EXPECT_STREQ(options.network.code, c.code);
        }
    }
}

// A meeting server (--meet, or "meet =" from the settings file read first)
// and --join CODE: a code is one only with a server, in either case.
TEST(GameCommandLine, MeetingServerAndInviteCodes) {
    // settings_line is applied to the same options before the command line, so a server from the
    // settings file must still be there after it.
    struct MeetCase {
        const char* settings_line;   // nullptr: none
        std::vector<const char*> args;
        GameStart start;
        const char* server;
        uint16_t server_port;
        bool join_code;
        const char* code;
        bool port_given;
    };
    // The default server port is 7456, not the game's 7455; port_given is set by a game port,
    // whether after --host or after ":" in the --join word, and such a port keeps the word a name;
    // an empty server, a port of 0 or 65536, a missing host or a missing value are each refused.
    const MeetCase cases[] = {
        {nullptr, {"--host", "--meet", "203.0.113.5"}, GameStart::play, "203.0.113.5", 7456, false, "", false},
        {nullptr, {"--host", "7000", "--meet", "m.keldmark.invalid:65535"}, GameStart::play, "m.keldmark.invalid",
         65535, false, "", true},
        {nullptr, {"--join", "k7m2qx", "--meet", "203.0.113.5:9"}, GameStart::play, "203.0.113.5", 9, true, "K7M2QX",
         false},
        {"meet = 203.0.113.5", {"--join", "K7M2QX"}, GameStart::play, "203.0.113.5", 7456, true, "K7M2QX", false},
        // Without a server, six letters are a host's name; with one, a name
        // that is no code (L, a port, a dot) stays a name.
        {nullptr, {"--join", "K7M2QX"}, GameStart::play, "", 7456, false, "", false},
        {"meet = 203.0.113.5", {"--join", "laptop"}, GameStart::play, "203.0.113.5", 7456, false, "", false},
        {"meet = 203.0.113.5", {"--join", "K7M2QX:7455"}, GameStart::play, "203.0.113.5", 7456, false, "", true},
        {"meet = 203.0.113.5", {"--join", "K7M2Q0"}, GameStart::play, "203.0.113.5", 7456, false, "", false},
        {"meet = 203.0.113.5", {"--join"}, GameStart::play, "203.0.113.5", 7456, false, "", false},
        {nullptr, {"--meet", ""}, GameStart::usage_error, "", 7456, false, "", false},
        {nullptr, {"--meet", "host:0"}, GameStart::usage_error, "", 7456, false, "", false},
        {nullptr, {"--meet", "host:65536"}, GameStart::usage_error, "", 7456, false, "", false},
        {nullptr, {"--meet", ":7456"}, GameStart::usage_error, "", 7456, false, "", false},
        {nullptr, {"--meet"}, GameStart::usage_error, "", 7456, false, "", false},
    };
    for (const MeetCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        char error[256] = "";
        // ASSERT_TRUE here ends the whole test, not just this case, when a settings line is
        // refused.
        if (c.settings_line != nullptr) {
            ASSERT_TRUE(parse_settings_line(game_option_table, game_option_count, &options, c.settings_line, nullptr,
                                            error, sizeof error))
                << error;
        }
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        if (c.start == GameStart::usage_error) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_STREQ(options.network.meet_server, c.server);
        EXPECT_EQ(options.network.meet_port, c.server_port);
        EXPECT_EQ(options.network.join_code, c.join_code);
        EXPECT_STREQ(options.network.code, c.code);
        EXPECT_EQ(options.network.port_given, c.port_given);
    }
}

// The value is trimmed of its surrounding blanks; an empty name is refused with a message giving
// the allowed length and characters, and the name set before is kept.
TEST(GameCommandLine, NameInASettingsLine) {
    GameOptions options;
    char error[256] = "";
    ASSERT_TRUE(parse_settings_line(game_option_table, game_option_count, &options, "name =  Ann the Bold  ", nullptr,
                                    error, sizeof error))
        << error;
    EXPECT_STREQ(options.name.text, "Ann the Bold");
    EXPECT_FALSE(parse_settings_line(game_option_table, game_option_count, &options, "name =", nullptr, error,
                                     sizeof error));
    EXPECT_NE(std::string(error).find("1 to 32 printable ASCII characters"), std::string::npos) << error;
    EXPECT_STREQ(options.name.text, "Ann the Bold");
}

// A name from elsewhere (the login name) is made fit to be shown.
TEST(PlayerNames, FitToBeShown) {
    // A blank or empty name becomes "player", bytes outside printable ASCII (tab and 0x7f
    // included) become '?', and a long name is cut to PLAYER_NAME_MAX_BYTES; in the last row the
    // cut ends just after the space before "tail", and that space is then trimmed, leaving one 'n'
    // fewer than the maximum.
    const std::string longest(PLAYER_NAME_MAX_BYTES, 'n');
    const struct {
        std::string raw;
        std::string fitted;
    } cases[] = {
        {"alice", "alice"},
        {"  bob  ", "bob"},
        {"Jos\xc3\xa9", "Jos?"},
        {"\xe6\x97\xa5\xe6\x9c\xac", "??"},
        {"a\tb\x7f", "a?b?"},
        {"", "player"},
        {"   ", "player"},
        {longest, longest},
        {longest + "xyz", longest},
        {std::string(PLAYER_NAME_MAX_BYTES - 1, 'n') + " tail", std::string(PLAYER_NAME_MAX_BYTES - 1, 'n')},
    };
    for (const auto& c : cases) {
        PlayerName out;
        fit_player_name(c.raw.c_str(), out);
        EXPECT_EQ(std::string(out.text), c.fitted) << c.raw;
    }
}

// A non-empty chosen name is kept as it is; for an empty one only the length bounds and printable
// range are checked, since the fallback name depends on the machine.
TEST(PlayerNames, TheChosenNameElseTheLoginName) {
    PlayerName chosen;
    std::snprintf(chosen.text, sizeof chosen.text, "%s", "Chosen One");
    PlayerName out;
    own_player_name(chosen, out);
    EXPECT_STREQ(out.text, "Chosen One");
    own_player_name(PlayerName{}, out);
    const size_t length = std::strlen(out.text);
    EXPECT_GE(length, 1u);
    EXPECT_LE(length, PLAYER_NAME_MAX_BYTES);
    // Every byte must lie between 0x20 and 0x7E, the same printable ASCII range fit_player_name
    // enforces.
    for (size_t i = 0; i < length; ++i) EXPECT_TRUE(out.text[i] >= 0x20 && out.text[i] <= 0x7E) << out.text;
}

// The colours: standard or safe, on the command line or in a settings
// line, the command line's last word winning; anything else refused with
// one line that names what is wanted.
TEST(GameCommandLine, ColoursStandardOrSafe) {
    struct ColourCase {
        std::vector<const char*> args;
        GameStart start;
        ColourPalette palette;
    };
    // Values are case-sensitive and the last one given wins; each refusal must be a single line
    // that mentions "standard".
    const ColourCase cases[] = {
        {{}, GameStart::play, ColourPalette::standard},
        {{"--colours", "safe"}, GameStart::play, ColourPalette::safe},
        {{"--colours=standard"}, GameStart::play, ColourPalette::standard},
        {{"--colours", "safe", "--colours", "standard"}, GameStart::play, ColourPalette::standard},
        {{"--colours", "Safe"}, GameStart::usage_error, ColourPalette::standard},
        {{"--colours", "colourblind"}, GameStart::usage_error, ColourPalette::standard},
        {{"--colours="}, GameStart::usage_error, ColourPalette::standard},
        {{"--colours"}, GameStart::usage_error, ColourPalette::standard},
    };
    for (const ColourCase& c : cases) {
        std::vector<const char*> argv = {"keldmark"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(testing::PrintToString(argv));
        GameOptions options;
        testing::internal::CaptureStderr();
        const GameStart start = read_game_command_line(int(argv.size()), argv.data(), options, stdout);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(int(start), int(c.start));
        if (c.start == GameStart::usage_error) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
            EXPECT_NE(err.find("standard"), std::string::npos) << err;
            continue;
        }
        EXPECT_EQ(err, "");
        EXPECT_EQ(int(options.colours), int(c.palette));
    }
    // A settings line can set the palette too, and a refused value leaves the palette that was set
    // before.
    GameOptions options;
    char error[256] = "";
    ASSERT_TRUE(parse_settings_line(game_option_table, game_option_count, &options, "colours = safe", nullptr, error,
                                    sizeof error))
        << error;
    EXPECT_EQ(int(options.colours), int(ColourPalette::safe));
    EXPECT_FALSE(parse_settings_line(game_option_table, game_option_count, &options, "colours = red", nullptr, error,
                                     sizeof error));
    EXPECT_EQ(int(options.colours), int(ColourPalette::safe));
}

// Every row of the game's table must appear in the help text as "--" followed by its name, so a
// new option cannot be left out of --help.
TEST(GameCommandLine, HelpNamesEveryOptionOfTheTable) {
    const std::string help = captured(print_game_help);
    for (size_t i = 0; i < game_option_count; ++i) {
        EXPECT_NE(help.find(std::string("--") + game_option_table[i].name), std::string::npos)
            << game_option_table[i].name;
    }
}

}  // namespace
