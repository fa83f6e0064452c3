/*
 * Builds and reads the LAN question and answer datagrams byte by byte, little-endian, so the
 * layout does not depend on the machine. Both encoders write the shared head (marker, kind,
 * format, token) through put_head and then their own body. decode_lan_datagram is the only reader,
 * and it checks length, kind, format and every field before the caller uses the result.
 */
#include "platform/net/lan_discovery.h"

#include <cstring>

namespace {

void put_u16(uint8_t* out, size_t& n, uint16_t v) {
    out[n++] = uint8_t(v);
    out[n++] = uint8_t(v >> 8);
}
void put_u32(uint8_t* out, size_t& n, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[n++] = uint8_t(v >> (8 * i));
}

// Returns the offset just past the token, which is where the body of either kind starts.
size_t put_head(uint8_t kind, uint32_t token, uint8_t* out) {
    size_t n = 0;
    std::memcpy(out, RAW_DATAGRAM_MARKER, RAW_DATAGRAM_MARKER_BYTES);
    n += RAW_DATAGRAM_MARKER_BYTES;
    out[n++] = kind;
    out[n++] = LAN_FORMAT;
    put_u32(out, n, token);
    return n;
}

// Writes one length byte and then the text without its terminator: "1.1" becomes 3 followed by
// '1', '.', '1'.
size_t put_text(const char* text, uint8_t* out, size_t n) {
    const size_t length = std::strlen(text);
    out[n++] = uint8_t(length);
    std::memcpy(out + n, text, length);
    return n + length;
}

uint32_t take_u32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A length byte, then 1 to `most` printable ASCII characters, into out.
const char* take_text(const uint8_t* data, size_t size, size_t& at, size_t most, char* out, const char* what) {
    // A missing length byte, or fewer bytes left than the length, counts as a short answer. A zero
    // or too long length, or any byte outside space to tilde, gives the caller's own reason. out
    // needs room for `most` characters plus the terminator.
    if (at >= size) return "an answer cut short";
    const size_t length = data[at++];
    if (length == 0 || length > most) return what;
    if (size - at < length) return "an answer cut short";
    for (size_t i = 0; i < length; ++i)
        if (data[at + i] < 0x20 || data[at + i] > 0x7E) return what;
    std::memcpy(out, data + at, length);
    out[length] = '\0';
    at += length;
    return nullptr;
}

}  // namespace

size_t encode_lan_question(uint32_t token, uint8_t* out) {
    size_t n = put_head(LAN_QUESTION_KIND, token, out);
    // The padding is zeros up to the longest possible answer, which the decoder insists on, so an
    // answer is never bigger than the question that drew it.
    std::memset(out + n, 0, LAN_QUESTION_BYTES - n);
    return LAN_QUESTION_BYTES;
}

size_t encode_lan_answer(const LanDatagram& answer, uint8_t* out) {
    size_t n = put_head(LAN_ANSWER_KIND, answer.token, out);
    put_u32(out, n, answer.game);
    put_u16(out, n, answer.protocol);
    n = put_text(answer.version, out, n);
    return put_text(answer.name, out, n);
}

const char* decode_lan_datagram(const uint8_t* data, size_t size, LanDatagram& d) {
    constexpr size_t head = RAW_DATAGRAM_HEAD_BYTES + 1 + 4;
    if (!is_raw_datagram(data, size)) return "not a raw datagram";
    const uint8_t kind = data[RAW_DATAGRAM_MARKER_BYTES];
    if (kind != LAN_QUESTION_KIND && kind != LAN_ANSWER_KIND) return "not a LAN question or answer";
    if (size < head) return "cut short";
    if (data[RAW_DATAGRAM_HEAD_BYTES] != LAN_FORMAT) return "another format";
    // Cleared first, so a question leaves the answer fields at zero.
    d = LanDatagram{};
    d.token = take_u32(data + RAW_DATAGRAM_HEAD_BYTES + 1);
    if (kind == LAN_QUESTION_KIND) {
        d.kind = LanKind::question;
        if (size != LAN_QUESTION_BYTES) return "a question of the wrong length";
        for (size_t i = head; i < size; ++i)
            if (data[i] != 0) return "a question padded with something else than zeros";
        return nullptr;
    }
    d.kind = LanKind::answer;
    // The fixed size counts both length bytes with empty texts, and the maximum counts both texts
    // at full length. The texts themselves are checked one by one below.
    if (size < LAN_ANSWER_FIXED_BYTES) return "an answer cut short";
    if (size > LAN_ANSWER_MAX_BYTES) return "an answer too long";
    size_t at = head;
    d.game = take_u32(data + at);
    at += 4;
    d.protocol = uint16_t(data[at] | data[at + 1] << 8);
    at += 2;
    if (const char* why = take_text(data, size, at, LAN_VERSION_MAX_BYTES, d.version, "a game version that is not text"))
        return why;
    if (const char* why = take_text(data, size, at, PLAYER_NAME_MAX_BYTES, d.name, "a name that is not text"))
        return why;
    if (at != size) return "an answer with bytes after its name";
    return nullptr;
}
