#include "platform/network_options.h"

#include <cstdio>
#include <cstring>

namespace {

bool read_port(const CommandOption& option, const char* text, uint16_t* port) {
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
    uint16_t port = DEFAULT_GAME_PORT;
    if (text != nullptr && !read_port(option, text, &port)) return false;
    choice->port_given = text != nullptr;
    choice->host = true;
    choice->port = port;
    return true;
}

bool parse_join_address(const CommandOption& option, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    if (text == nullptr || text[0] == '\0' || text[0] == ':') return false;
    const char* colon = std::strrchr(text, ':');
    const size_t name_length = colon != nullptr ? size_t(colon - text) : std::strlen(text);
    if (name_length >= sizeof choice->address) return false;
    uint16_t port = DEFAULT_GAME_PORT;
    if (colon != nullptr && !read_port(option, colon + 1, &port)) return false;
    for (size_t i = 0; i < name_length; ++i)
        if (text[i] <= ' ' || text[i] == 0x7F) return false;
    std::memcpy(choice->address, text, name_length);
    choice->address[name_length] = '\0';
    choice->join = true;
    choice->port = port;
    return true;
}

bool parse_meet_option(const CommandOption&, const char* text, void* field) {
    NetworkChoice* choice = static_cast<NetworkChoice*>(field);
    return parse_meet_server(text, choice->meet_server, sizeof choice->meet_server, &choice->meet_port);
}

void settle_invite_code(NetworkChoice& choice) {
    choice.join_code = choice.join && choice.meet_server[0] != '\0' && is_invite_code(choice.address, choice.code);
}
