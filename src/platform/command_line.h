// The one option parser of the game and its tools. A program describes its
// options in a table of CommandOption records; each names a member of the
// program's options record (by offset) and the value parser that fills it.
// The same table and the same value parsers read the command line
// ("--name VALUE", "--name=VALUE", "-x") and the "name = value" lines of a
// settings file, so an option behaves the same wherever it is given.
// No SDL, no GL: the headless tools use it too.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct CommandOption;

// Stores text into field (the option's member of the record). For an option
// without a value text is nullptr on the command line; a settings file
// always gives text. Returns false when text is no valid value.
using ValueParser = bool (*)(const CommandOption& option, const char* text, void* field);

struct CommandOption {
    const char* name;        // "--name" on the command line, "name = ..." in a settings file
    char letter;             // "-x" on the command line, or 0 for none
    const char* value_name;  // "N" in the help; nullptr when the option takes no value;
                             // "[N]" when it may be given without one (the parser gets nullptr)
    const char* help;        // what the option does, for --help (may hold '\n')
    ValueParser parse;
    size_t offset;           // offsetof(Record, member)
    const char* expected;    // what a bad value is told it should be ("a count from 1 to 8")
    int64_t low;             // bounds for parse_whole_number
    int64_t high;
    bool in_settings;        // may also be given in a settings file
};

// A text value kept in the options record itself, so that it outlives the
// line of a settings file it was read from.
struct OptionText {
    char text[1024];
};

// Value parsers for the table.
// bool: set by the bare option; in a settings file "true/false", "yes/no",
// "on/off" or "1/0".
bool parse_switch(const CommandOption& option, const char* text, void* field);
// int64_t: a decimal whole number from option.low to option.high.
bool parse_whole_number(const CommandOption& option, const char* text, void* field);
// OptionText: any non-empty text that fits.
bool parse_text(const CommandOption& option, const char* text, void* field);

// An option whose value may be left out ("--host" or "--host 7455").
bool value_is_optional(const CommandOption& option);

// Reads argv[1..argc-1] into record. given (when not null) has one entry per
// table row and is set for each option that appeared. On a fault writes one
// line (without the program's name) into error and returns false; record may
// then hold some of the values.
bool parse_command_line(const CommandOption* table, size_t count, void* record, int argc, const char* const* argv,
                        bool* given, char* error, size_t error_size);

// Whether the option called name was among those parse_command_line or
// parse_settings_line marked in given.
bool option_given(const CommandOption* table, size_t count, const bool* given, const char* name);

// One line of a settings file: "name = value", a blank line or a "# comment".
// Only rows marked in_settings are accepted. On a fault writes one line into
// error and returns false.
bool parse_settings_line(const CommandOption* table, size_t count, void* record, const char* line, bool* given,
                         char* error, size_t error_size);

// The option lines of --help: "  -x, --name VALUE   help", help aligned.
void print_option_help(std::FILE* out, const CommandOption* table, size_t count);

// Prints "program: message (try 'program --help')" on standard error and
// returns the exit status for a usage fault, 2.
int report_usage_error(const char* program, const char* message);

// The version of the project, as set in the build ("1.0").
const char* keldmark_version();
