/*
 * Parses command-line arguments and settings-file lines against one table of CommandOption rows.
 * Each argument or line is matched to a row by long name or letter, its value text is picked out,
 * and the row's parse function writes it into the record at the row's offset. Both paths go
 * through store_value and mark_given, so their errors read alike and given records which rows
 * appeared. print_option_help lays the same table out as help text.
 */
#include "platform/command_line.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#ifndef KELDMARK_VERSION
#define KELDMARK_VERSION "unknown"
#endif

namespace {

// The row's member, reached by adding its byte offset to the start of the record.
void* field_of(void* record, const CommandOption& option) { return static_cast<char*>(record) + option.offset; }

bool same_word(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// The row whose name is the first length characters of name, or nullptr.
const CommandOption* find_by_name(const CommandOption* table, size_t count, const char* name, size_t length) {
    for (size_t i = 0; i < count; ++i) {
        // The length must match exactly, so 'host' in '--host=x' finds a row named host but not
        // one named hosts.
        if (std::strlen(table[i].name) == length && std::strncmp(table[i].name, name, length) == 0) return &table[i];
    }
    return nullptr;
}

const CommandOption* find_by_letter(const CommandOption* table, size_t count, char letter) {
    for (size_t i = 0; i < count; ++i) {
        if (table[i].letter != 0 && table[i].letter == letter) return &table[i];
    }
    return nullptr;
}

void mark_given(const CommandOption* table, const CommandOption* option, bool* given) {
    // The row's index in the table, found from its address.
    if (given != nullptr) given[option - table] = true;
}

// Runs the option's value parser and words its refusal.
bool store_value(const CommandOption& option, const char* shown_as, const char* text, void* record, char* error,
                 size_t error_size) {
    if (option.parse(option, text, field_of(record, option))) return true;
    // A missing text is shown as '' and a row without expected text as needing 'a value'.
    std::snprintf(error, error_size, "%s needs %s, not '%s'", shown_as, option.expected ? option.expected : "a value",
                  text ? text : "");
    return false;
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

bool parse_switch(const CommandOption&, const char* text, void* field) {
    bool* value = static_cast<bool*>(field);
    // Only the bare option on the command line reaches this case, and it turns the switch on.
    if (text == nullptr) {
        *value = true;
        return true;
    }
    static const char* const yes[] = {"true", "yes", "on", "1"};
    static const char* const no[] = {"false", "no", "off", "0"};
    // The words of yes and no pair up by index; anything else, 'True' included, fails and leaves
    // the field as it was.
    for (size_t i = 0; i < 4; ++i) {
        if (same_word(text, yes[i])) {
            *value = true;
            return true;
        }
        if (same_word(text, no[i])) {
            *value = false;
            return true;
        }
    }
    return false;
}

bool parse_whole_number(const CommandOption& option, const char* text, void* field) {
    // strtoll would skip leading blanks, so they are refused here, as is empty text.
    if (text == nullptr || *text == '\0' || is_blank(*text)) return false;
    errno = 0;
    char* end = nullptr;
    const long long parsed = std::strtoll(text, &end, 10);
    // end must reach the terminator, so '12x' fails; an out-of-range long long sets errno, and a
    // value outside low..high fails too, leaving the field unchanged.
    if (errno != 0 || *end != '\0' || parsed < option.low || parsed > option.high) return false;
    *static_cast<int64_t*>(field) = parsed;
    return true;
}

bool parse_text(const CommandOption&, const char* text, void* field) {
    OptionText* value = static_cast<OptionText*>(field);
    // At most 1023 characters, leaving room for the terminator in the 1024-byte buffer.
    if (text == nullptr || *text == '\0' || std::strlen(text) >= sizeof value->text) return false;
    std::memcpy(value->text, text, std::strlen(text) + 1);
    return true;
}

bool value_is_optional(const CommandOption& option) {
    return option.value_name != nullptr && option.value_name[0] == '[';
}

bool parse_command_line(const CommandOption* table, size_t count, void* record, int argc, const char* const* argv,
                        bool* given, char* error, size_t error_size) {
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const CommandOption* option = nullptr;
        const char* inline_value = nullptr;  // from "--name=value"
        // A lone '--' has nothing after it and falls to the unexpected-argument case.
        if (arg[0] == '-' && arg[1] == '-' && arg[2] != '\0') {
            const char* name = arg + 2;
            const char* equals = std::strchr(name, '=');
            const size_t length = equals ? size_t(equals - name) : std::strlen(name);
            option = find_by_name(table, count, name, length);
            if (equals != nullptr) inline_value = equals + 1;
        } else if (arg[0] == '-' && arg[1] != '\0' && arg[1] != '-' && arg[2] == '\0') {
            option = find_by_letter(table, count, arg[1]);
        } else {
            std::snprintf(error, error_size, "unexpected argument '%s'", arg);
            return false;
        }
        if (option == nullptr) {
            std::snprintf(error, error_size, "unknown option '%s'", arg);
            return false;
        }

        char shown_as[64];
        // Errors name the long form even when the letter was typed.
        std::snprintf(shown_as, sizeof shown_as, "--%s", option->name);
        const char* value = nullptr;
        if (option->value_name == nullptr) {
            if (inline_value != nullptr) {
                std::snprintf(error, error_size, "%s takes no value", shown_as);
                return false;
            }
        } else if (inline_value != nullptr) {
            value = inline_value;
        } else if (value_is_optional(*option)) {
            // "--host" alone, or followed by its value; never by another option.
            if (i + 1 < argc && argv[i + 1][0] != '-') value = argv[++i];
        } else if (i + 1 < argc) {
            // A required value takes the next argument whatever it looks like, so '-5' can be a
            // value here.
            value = argv[++i];
        } else {
            std::snprintf(error, error_size, "%s needs a value (%s)", shown_as, option->value_name);
            return false;
        }
        if (!store_value(*option, shown_as, value, record, error, error_size)) return false;
        // given is marked only after the value was stored; on the first fault parsing stops and
        // later arguments are not read.
        mark_given(table, option, given);
    }
    return true;
}

bool option_given(const CommandOption* table, size_t count, const bool* given, const char* name) {
    const CommandOption* option = find_by_name(table, count, name, std::strlen(name));
    // A name missing from the table, or no given array, counts as not given.
    return option != nullptr && given != nullptr && given[option - table];
}

bool parse_settings_line(const CommandOption* table, size_t count, void* record, const char* line, bool* given,
                         char* error, size_t error_size) {
    // Holds a line as long as a whole OptionText value plus 256 more characters, 1279 in all, and
    // is edited in place.
    char copy[sizeof(OptionText) + 256];
    if (std::strlen(line) >= sizeof copy) {
        std::snprintf(error, error_size, "line too long (at most %zu characters)", sizeof copy - 1);
        return false;
    }
    std::memcpy(copy, line, std::strlen(line) + 1);
    char* start = copy;
    while (is_blank(*start)) ++start;
    // '#' starts a comment only as the first non-blank character; after a value it is part of the
    // value.
    if (*start == '\0' || *start == '#') return true;
    char* end = start + std::strlen(start);
    while (end > start && is_blank(end[-1])) --end;
    *end = '\0';

    char* equals = std::strchr(start, '=');
    if (equals == nullptr) {
        std::snprintf(error, error_size, "'%s' is not 'name = value'", start);
        return false;
    }
    char* name_end = equals;
    while (name_end > start && is_blank(name_end[-1])) --name_end;
    char* value = equals + 1;
    while (is_blank(*value)) ++value;

    // Looked up by length before the name is cut at name_end, the cut name being what the error
    // message shows.
    const CommandOption* option = find_by_name(table, count, start, size_t(name_end - start));
    *name_end = '\0';
    if (option == nullptr || !option->in_settings) {
        std::snprintf(error, error_size, "unknown setting '%s'", start);
        return false;
    }
    // Settings errors name the bare setting, without '--'.
    if (!store_value(*option, option->name, value, record, error, error_size)) return false;
    mark_given(table, option, given);
    return true;
}

void print_option_help(std::FILE* out, const CommandOption* table, size_t count) {
    constexpr int column = 24;
    for (size_t i = 0; i < count; ++i) {
        const CommandOption& option = table[i];
        char head[128];
        if (option.letter != 0) {
            std::snprintf(head, sizeof head, "  -%c, --%s%s%s", option.letter, option.name,
                          option.value_name ? " " : "", option.value_name ? option.value_name : "");
        } else {
            std::snprintf(head, sizeof head, "      --%s%s%s", option.name, option.value_name ? " " : "",
                          option.value_name ? option.value_name : "");
        }
        std::fputs(head, out);
        int width = int(std::strlen(head));
        // A head of 23 characters or more would leave fewer than two blanks before the help, so
        // the help goes under the column on a new line; '  -p, --players N' is 17 wide and gets 7
        // blanks.
        if (width + 2 > column) {
            std::fputc('\n', out);
            width = 0;
        }
        // Continuation lines of the help start in the same column.
        for (const char* p = option.help; *p != '\0'; ++p) {
            // width is -1 while inside a help line and the column position at a line's start, so
            // padding is written only before each line's first character.
            if (width >= 0) {
                std::fprintf(out, "%*s", column - width, "");
                width = -1;
            }
            std::fputc(*p, out);
            if (*p == '\n') width = 0;
        }
        std::fputc('\n', out);
    }
}

int report_usage_error(const char* program, const char* message) {
    std::fprintf(stderr, "%s: %s (try '%s --help')\n", program, message, program);
    return 2;
}

const char* keldmark_version() { return KELDMARK_VERSION; }
