// Eight bytes at a time through the texts of the trace: most hold nothing to escape and too few
// digits for a card number, and a test of a whole word says so in a few instructions instead of
// a few per byte. Each test is exact for every byte of the word, not a hint.
#ifndef VESKA_TRACING_BYTESCAN_H
#define VESKA_TRACING_BYTESCAN_H

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace tracing::scan {

constexpr uint64_t kOnes = 0x0101010101010101ULL;
constexpr uint64_t kHighs = 0x8080808080808080ULL;

inline uint64_t Load(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The high bit of each byte that is a control character (below 0x20, or 0x7f) or a backslash.
// The low seven bits of a byte plus at most 0x80 never carry into the next byte.
inline uint64_t SpecialBytes(uint64_t word) {
    const uint64_t low = word & ~kHighs;
    const uint64_t below20 = ~(low + 0x60 * kOnes);
    const uint64_t is7f = low + kOnes;
    const uint64_t isBackslash = ~((low ^ ('\\' * kOnes)) + 0x7f * kOnes);
    return (below20 | is7f | isBackslash) & ~word & kHighs;
}

// The high bit of each byte that is a digit.
inline uint64_t DigitBytes(uint64_t word) {
    const uint64_t low = word & ~kHighs;
    const uint64_t from0 = low + (0x80 - '0') * kOnes;
    const uint64_t past9 = low + (0x80 - '9' - 1) * kOnes;
    return from0 & ~past9 & ~word & kHighs;
}

// How many high bits a mask of the functions above holds.
inline size_t CountBytes(uint64_t mask) {
    return static_cast<size_t>(((mask >> 7) * kOnes) >> 56);
}

// Where in the word the first byte of a mask stands, in memory order.
inline size_t FirstByte(uint64_t mask) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return static_cast<size_t>(__builtin_ctzll(mask)) / 8;
#else
    return static_cast<size_t>(__builtin_clzll(mask)) / 8;
#endif
}

// The last n bytes (1 to 7) of a text of at least 8, as one word whose other bytes can be
// neither special nor digits: the word that ends the text, its earlier bytes made 'A'.
inline uint64_t LoadLast(const char* end, size_t n) {
    const unsigned shift = static_cast<unsigned>(8 * (8 - n));
    const uint64_t word = Load(end - 8);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return (word >> shift << shift) | ((0x4141414141414141ULL << (64 - shift)) >> (64 - shift));
#else
    return (word << shift >> shift) | ((0x4141414141414141ULL >> (64 - shift)) << (64 - shift));
#endif
}

inline bool IsSpecial(unsigned char c) {
    return c < 0x20 || c == 0x7f || c == '\\';
}

// The first byte from `from` on that escaping changes, or text.size().
inline size_t FindSpecial(std::string_view text, size_t from) {
    size_t i = from;
    for (; i + 8 <= text.size(); i += 8)
        if (const uint64_t mask = SpecialBytes(Load(text.data() + i))) return i + FirstByte(mask);
    for (; i < text.size(); ++i)
        if (IsSpecial(static_cast<unsigned char>(text[i]))) return i;
    return text.size();
}

// Whether the text holds at least `wanted` digits.
inline bool HasDigits(std::string_view text, size_t wanted) {
    size_t digits = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8)
        if ((digits += CountBytes(DigitBytes(Load(text.data() + i)))) >= wanted) return true;
    for (; i < text.size(); ++i)
        if (text[i] >= '0' && text[i] <= '9' && ++digits >= wanted) return true;
    return false;
}

// Whether the text can be appended as it is: nothing to escape, and fewer than `digits` digits.
// One pass for both, since most texts are plain.
inline bool IsPlain(std::string_view text, size_t digits) {
    size_t seen = 0;
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        const uint64_t word = Load(text.data() + i);
        seen += CountBytes(DigitBytes(word));
        if (SpecialBytes(word) != 0 || seen >= digits) return false;
    }
    const size_t left = text.size() - i;
    if (left == 0) return true;
    uint64_t word;
    if (i > 0) {
        // The rest in one word, read back from the end.
        word = LoadLast(text.data() + text.size(), left);
    } else {
        // A short text, in a word filled out with 'A'.
        char padded[8] = {'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A'};
        std::memcpy(padded, text.data(), left);
        word = Load(padded);
    }
    return SpecialBytes(word) == 0 && seen + CountBytes(DigitBytes(word)) < digits;
}

}  // namespace tracing::scan

#endif
