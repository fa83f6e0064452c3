/*
 * Parses the network command-line options into one NetworkChoice, each parser writing only the
 * fields its option owns. Once the options are read, settle_invite_code decides whether a join or
 * watch value is an invite code. parse_watch_address runs parse_join_address on a copy, so a
 * refused value leaves the choice as it was. Player names are checked strictly when given, and
 * otherwise fitted from the login name into printable ASCII.
 */
#include "platform/network_options.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool read_port(const CommandOption& option, const char* text, uint16_t* port) {
    // Narrows a copy of the caller's option to 1..65535, so any value that parses fits uint16_t
    // and port 0 is refused.
    CommandOption number = option;
    number.low = 1;
    number.high = 65535;
    int64_t value = 0;
    if (!parse_whole_number(number, text, &value)) return false;
    *port = uint16_t(value);
    return true;
}

}  // namespace

bool parse_host_port(const CommandOption& option, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    // Without a value the default port is used and port_given stays false.
    uint16_t port = DEFAULT_GAME_PORT;
    if (text != nullptr && !read_port(option, text, &port)) return false;
    choice->port_given = text != nullptr;
    choice->host = true;
    choice->port = port;
    return true;
}

bool parse_join_address(const CommandOption& option, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    // An empty value is refused, while a missing one (nullptr) means the LAN game below.
    if (text != nullptr && text[0] == '\0') return false;
    // An IPv6 address ("::1", "[::1]:7455") is taken whole, port and all,
    // so that joining can say it is not supported yet.
    const char* first_colon = text != nullptr ? std::strchr(text, ':') : nullptr;
    // Example: "::1" has a second colon after the first and "[::1]:7455" starts with '[', so both
    // count as IPv6; "box:7455" has one colon and does not.
    const bool ipv6 = text != nullptr && (text[0] == '[' || (first_colon != nullptr &&
                                                              std::strchr(first_colon + 1, ':') != nullptr));
    // No value, or ":PORT" such as ":7000", clears the address to mean the game found on the LAN.
    // This path leaves port_given as it was.
    if (text == nullptr || (text[0] == ':' && !ipv6)) {
        uint16_t port = DEFAULT_GAME_PORT;
        if (text != nullptr && !read_port(option, text + 1, &port)) return false;
        choice->address[0] = '\0';
        choice->join = true;
        choice->port = port;
        return true;
    }
    // The last colon splits name from port, so "box:80" gives name "box" and port 80. IPv6 values
    // keep their colons in the name.
    const char* colon = ipv6 ? nullptr : std::strrchr(text, ':');
    const size_t name_length = colon != nullptr ? size_t(colon - text) : std::strlen(text);
    // A name that would not fit with its terminating NUL is refused before anything is written to
    // the choice.
    if (name_length >= sizeof choice->address) return false;
    uint16_t port = DEFAULT_GAME_PORT;
    if (colon != nullptr && !read_port(option, colon + 1, &port)) return false;
    for (size_t i = 0; i < name_length; ++i)
        if (text[i] <= ' ' || text[i] == 0x7F) return false;
    std::memcpy(choice->address, text, name_length);
    choice->address[name_length] = '\0';
    choice->join = true;
    choice->port = port;
    choice->port_given = colon != nullptr;
    return true;
}

bool parse_watch_address(const CommandOption& option, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    // A host must be named: there is no looking for games to watch on the LAN.
    if (text == nullptr || text[0] == '\0' || text[0] == ':') return false;
    // Parses into a copy so that a refused value changes nothing, and restores join so that
    // --watch does not also turn joining on.
    NetworkChoice read = *choice;
    if (!parse_join_address(option, text, &read)) return false;
    read.join = choice->join;
    read.watch = true;
    *choice = read;
    return true;
}

bool parse_meet_option(const CommandOption&, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    return parse_meet_server(text, choice->meet_server, sizeof choice->meet_server, &choice->meet_port);
}

void settle_invite_code(NetworkChoice& choice) {
    // HOST:PORT names a host, whatever HOST looks like.
    const bool code =
        !choice.port_given && choice.meet_server[0] != '\0' && is_invite_code(choice.address, choice.code);
    choice.join_code = choice.join && code;
    choice.watch_code = choice.watch && code;
}

bool parse_find_port(const CommandOption& option, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    uint16_t port = DEFAULT_GAME_PORT;
    if (text != nullptr && !read_port(option, text, &port)) return false;
    choice->find = true;
    choice->port = port;
    return true;
}

bool parse_player_name(const CommandOption&, const char* text, void* field) {
    if (text == nullptr) return false;
    const size_t length = std::strlen(text);
    // Checks the length first, so the memcpy below, which copies the NUL too, fits the
    // PLAYER_NAME_MAX_BYTES + 1 buffer.
    if (length == 0 || length > PLAYER_NAME_MAX_BYTES || text[0] == ' ' || text[length - 1] == ' ') return false;
    for (size_t i = 0; i < length; ++i)
        if (text[i] < 0x20 || text[i] > 0x7E) return false;
    std::memcpy(static_cast<PlayerName*>(field)->text, text, length + 1);
    return true;
}

void fit_player_name(const char* raw, PlayerName& out) {
    size_t n = 0;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(raw); *p != 0 && n < PLAYER_NAME_MAX_BYTES;
         ++p) {
        // One '?' for each character that is not printable ASCII: a UTF-8
        // sequence's continuation bytes add none.
        if (*p >= 0x80 && *p < 0xC0) continue;
        const bool printable = *p >= 0x20 && *p <= 0x7E;
        // Leading spaces are skipped before anything is kept; trailing ones are trimmed after the
        // loop. The loop stops once PLAYER_NAME_MAX_BYTES characters are written.
        if (n == 0 && *p == ' ') continue;
        // Example: "  é x" gives "? x". The two spaces are skipped, é's lead byte 0xC3 becomes
        // '?', and its continuation byte adds nothing.
        out.text[n++] = printable ? char(*p) : '?';
    }
    while (n > 0 && out.text[n - 1] == ' ') --n;
    out.text[n] = '\0';
    // A name made only of spaces or continuation bytes ends up empty and becomes "player".
    if (n == 0) std::snprintf(out.text, sizeof out.text, "player");
}

void own_player_name(const PlayerName& chosen, PlayerName& out) {
    if (chosen.text[0] != '\0') return fit_player_name(chosen.text, out);
    const char* login = getlogin();
    if (login == nullptr || login[0] == '\0') {
        const passwd* entry = getpwuid(getuid());
        login = entry != nullptr ? entry->pw_name : nullptr;
    }
    if (login == nullptr || login[0] == '\0') login = std::getenv("USER");
    // With no login name from any source, fit_player_name gets an empty string and yields
    // "player".
    fit_player_name(login != nullptr ? login : "", out);
}
