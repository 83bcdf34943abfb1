#include "tracing/CardMask.h"

#include <algorithm>
#include <vector>

#include "tracing/ContainerWalk.h"

namespace tracing {

namespace {

constexpr size_t kMessageHeader = 3 + 4;
constexpr size_t kFrameHeader = 21;
constexpr size_t kMinDigits = 13;
constexpr size_t kMaxDigits = 19;
constexpr size_t kKeepFirst = 6;
constexpr size_t kKeepLast = 4;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// What may stand between the groups of a card number written for people to read.
bool isSeparator(char c) {
    return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_' || c == '\t';
}

// The separator at pos: its width (two spaces count as one), 0 when none stands there.
size_t separatorAt(const std::string& text, size_t pos, size_t end) {
    if (pos >= end || !isSeparator(text[pos])) return 0;
    if (text[pos] == ' ' && pos + 1 < end && text[pos + 1] == ' ') return 2;
    return 1;
}

bool isMonth(const std::string& text, size_t at) {
    const int month = (text[at] - '0') * 10 + (text[at + 1] - '0');
    return month >= 1 && month <= 12;
}

bool allDigits(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isDigit);
}

bool luhn(std::string_view digits) {
    int sum = 0;
    bool twice = false;
    for (size_t i = digits.size(); i-- > 0;) {
        int d = digits[i] - '0';
        if (twice) {
            d *= 2;
            if (d > 9) d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

// One run of digits within a chain of runs joined by single separators.
struct Group {
    size_t start;
    size_t length;
};

// Replaces the digits of groups [first, last] by '*', except the first 6 and, unless the number
// may still go on, the last 4.
bool maskGroups(std::string& text, const std::vector<Group>& groups, size_t first, size_t last,
                size_t digits, bool keepLast) {
    const size_t upTo = keepLast ? digits - kKeepLast : digits;
    size_t n = 0;
    bool masked = false;
    for (size_t g = first; g <= last; ++g)
        for (size_t i = 0; i < groups[g].length; ++i, ++n)
            if (n >= kKeepFirst && n < upTo) {
                masked = true;
                text[groups[g].start + i] = '*';
            }
    return masked;
}

// A card number inside a longer run of digits, in the forms data carries it in: followed by
// its expiry date (YYMM), as the value of the EMV tag 5A (its length before it, the tag's "A"
// ending the run before), and as the start of the EMV tag 57's track 2 equivalent (tag and
// length before it, its "D" separator after it). Judged on the digits as they were.
bool maskInsideRun(std::string& text, const std::string& original, size_t base, size_t start,
                   size_t length, size_t end) {
    const size_t stop = start + length;
    bool masked = false;
    auto mask = [&](size_t from, size_t digits) {
        for (size_t i = from + kKeepFirst; i < from + digits - kKeepLast; ++i) text[i] = '*';
        masked = true;
    };
    auto card = [&](size_t from, size_t digits) {
        return luhn(std::string_view(original).substr(from - base, digits));
    };
    for (size_t digits = kMinDigits; digits <= kMaxDigits; ++digits) {
        // Followed by an expiry date.
        if (length >= digits + 4 && isMonth(original, start - base + digits + 2) &&
            card(start, digits))
            mask(start, digits);
        if (length < digits + 2) continue;
        const size_t from = stop - digits;
        // 5A, its length, the number.
        if (from - start == 2 && start >= 2 && text[start - 1] == 'A' && text[start - 2] == '5' &&
            card(from, digits))
            mask(from, digits);
        // 57, its length, the number, "D".
        if (from - start >= 4 && stop < end && (text[stop] == 'D' || text[stop] == 'd') &&
            original[from - base - 4] == '5' && original[from - base - 3] == '7' &&
            card(from, digits))
            mask(from, digits);
    }
    return masked;
}

// Every card number among consecutive groups of one chain, each judged on the digits as they
// were, so that overlapping candidates all get masked. A run of digits is never split: 20 digits
// in a row are not a card number, whatever their first 16 are.
bool maskChain(std::string& text, const std::vector<Group>& groups, bool openEnd, size_t end) {
    bool masked = false;
    const size_t base = groups.front().start;
    const std::string original =
        text.substr(base, groups.back().start + groups.back().length - base);
    for (const Group& g : groups)
        if (g.length > kMinDigits + 1 && !(openEnd && &g == &groups.back()))
            masked |= maskInsideRun(text, original, base, g.start, g.length, end);
    std::string digits;
    for (size_t first = 0; first < groups.size(); ++first) {
        digits.clear();
        for (size_t last = first; last < groups.size(); ++last) {
            digits.append(original, groups[last].start - base, groups[last].length);
            if (digits.size() > kMaxDigits) break;
            if (openEnd && last + 1 == groups.size()) {
                // The number may go on past the end of what is there.
                if (digits.size() > kKeepFirst)
                    masked |= maskGroups(text, groups, first, last, digits.size(), false);
            } else if (digits.size() >= kMinDigits && luhn(digits)) {
                masked |= maskGroups(text, groups, first, last, digits.size(), true);
            }
        }
    }
    return masked;
}

// One pass over [begin, end); true when it masked anything.
bool maskPass(std::string& text, size_t begin, size_t end, bool openEnd) {
    thread_local std::vector<Group> groups;
    bool masked = false;
    size_t pos = begin;
    while (pos < end) {
        if (!isDigit(text[pos])) {
            ++pos;
            continue;
        }
        groups.clear();
        size_t digits = 0;
        bool reachesEnd = false;
        for (;;) {
            size_t start = pos;
            while (pos < end && isDigit(text[pos])) ++pos;
            groups.push_back({start, pos - start});
            digits += pos - start;
            if (pos == end) {
                reachesEnd = true;
                break;
            }
            const size_t width = separatorAt(text, pos, end);
            if (width == 0) break;
            if (pos + width >= end) {
                reachesEnd = true;
                break;
            }
            if (!isDigit(text[pos + width])) break;
            pos += width;
        }
        const bool open = openEnd && reachesEnd;
        if (digits >= kMinDigits || (open && digits > kKeepFirst))
            masked |= maskChain(text, groups, open, end);
    }
    return masked;
}

// Masks every card number in [begin, end). openEnd: the text goes on past end, unseen yet.
// The digits a mask leaves may join a neighbouring group into a new candidate: the text is
// searched again until nothing more is masked, so that none is left in what is shown. True
// when it masked anything: a mask only ever turns digits into '*', so that is a change.
bool maskRuns(std::string& text, size_t begin, size_t end, bool openEnd) {
    bool masked = false;
    while (maskPass(text, begin, end, openEnd)) masked = true;
    return masked;
}

bool digitsIn(std::string_view value, size_t at, size_t n, int low, int high) {
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (!isDigit(value[i])) return false;
        v = v * 10 + (value[i] - '0');
    }
    return v >= low && v <= high;
}

// A date and time as YYYYMMDDhhmmss (or without its seconds, or the date alone).
bool isDateTime(std::string_view v) {
    if (v.size() != 8 && v.size() != 12 && v.size() != 14) return false;
    return digitsIn(v, 0, 4, 1900, 2999) && digitsIn(v, 4, 2, 1, 12) && digitsIn(v, 6, 2, 1, 31) &&
           (v.size() < 12 || (digitsIn(v, 8, 2, 0, 23) && digitsIn(v, 10, 2, 0, 59))) &&
           (v.size() < 14 || digitsIn(v, 12, 2, 0, 60));
}

// Items that are never card numbers (docs/data-items.md): result codes, amounts, counts, the
// session and transaction numbers, the terminal's identifier, time-outs, and the date and time
// item when it reads as one. A number that merely passes the Luhn check there stays as it is.
// The authorisation number is free text of the terminal's: searched like any other value.
bool notACardNumber(std::string_view tag, std::string_view value) {
    static const char* const kNever[] = {"0001", "0003", "0004", "0006", "0007", "0008",
                                         "000B", "0016", "0018", "0019", "0035"};
    for (const char* t : kNever)
        if (tag == t) return true;
    return tag == "0017" && isDateTime(value);
}

// The walk of the container lookups (tracing/ContainerWalk.h, lengths as atoi reads them).
// Each value is searched on its own; where the walk cannot go on after a bad length, the rest
// is searched as plain text. The container ends at size; more may follow when openEnd. True
// when it masked anything.
bool maskFrom(std::string& text, size_t pos, size_t size, bool openEnd) {
    using Kind = walk::Step::Kind;
    bool masked = false;
    // The rest of the text searched as plain text from plainFrom on, finding nothing. A later
    // search from a place where no run of digits can have begun earlier finds the same runs,
    // and so nothing either: skipping it keeps a damaged container from being searched to its
    // end once per item.
    size_t plainFrom = std::string::npos;
    bool plainOpen = false;
    auto plain = [&](size_t from, bool open) {
        const bool before = from > 0 && (isDigit(text[from - 1]) || isSeparator(text[from - 1]));
        if (!masked && plainFrom <= from && plainOpen == open && (from == plainFrom || !before))
            return false;
        const bool found = maskRuns(text, from, size, open);
        if (!found && !masked && from < plainFrom) {
            plainFrom = from;
            plainOpen = open;
        }
        return found;
    };
    for (;;) {
        // Masking changes digits only, never the size: the view stays valid.
        const std::string_view container = std::string_view(text).substr(0, size);
        // Four digits read the same either way; atoi is asked only about the other fields.
        walk::Step step = walk::StepAt(container, pos, walk::Lengths::Digits);
        const bool strict = step.lengthRead;
        if (!strict) step = walk::StepAt(container, pos, walk::Lengths::AsAtoi);
        if (step.kind == Kind::BadLength) {
            // The value of the item whose length is bad would begin after its head: its
            // digits are searched from there too, so that a length's digits (or a sign's)
            // joining a card number's run never leave the number in the clear.
            masked |= plain(pos, openEnd);
            if (pos + walk::kHeadSize < size) masked |= plain(pos + walk::kHeadSize, openEnd);
            return masked;
        }
        if (step.kind == Kind::Item && strict && !step.cut() &&
            notACardNumber(step.tag, step.value)) {
            pos = step.next();
            continue;
        }
        if (step.kind == Kind::Item) {
            // A length that is not 4 digits, or one that runs past the end of a whole
            // container, says the walk has lost the items: what follows is searched as plain
            // text as well, so that a number the walk now cuts in two is still masked.
            if (!strict) masked |= plain(step.body(), openEnd);
            if (step.cut() && !openEnd) masked |= plain(pos, false);
            const size_t end = step.body() + step.value.size();
            masked |= maskRuns(text, step.body(), end, step.cut() || (openEnd && end == size));
        } else if (step.kind != Kind::Group) {
            return masked;
        }
        pos = step.next();
    }
}

void masked(std::string& out, std::string_view text, size_t containerStart, size_t containerEnd,
            bool openEnd) {
    out.assign(text.data(), text.size());
    if (containerEnd <= containerStart) return;
    // Where the walk reads plain text it may mask digits of a key or a length, and the next
    // reading then walks the container otherwise: mask again until a reading finds nothing
    // more. Each pass that changes something masks at least one digit, so this ends.
    while (maskFrom(out, containerStart, containerEnd, openEnd)) {
    }
}

}  // namespace

bool IsCardNumber(std::string_view value) {
    return value.size() >= kMinDigits && value.size() <= kMaxDigits && allDigits(value) &&
           luhn(value);
}

void MaskCardNumbersInPlace(std::string& text) {
    maskRuns(text, 0, text.size(), false);
}

std::string MaskCardNumbers(std::string_view text) {
    std::string out(text);
    MaskCardNumbersInPlace(out);
    return out;
}

std::string MaskContainer(std::string_view container) {
    std::string out;
    MaskContainerInto(out, container);
    return out;
}

std::string MaskMessage(std::string_view message) {
    std::string out;
    MaskMessageInto(out, message);
    return out;
}

std::string MaskFrame(std::string_view frame) {
    std::string out;
    MaskFrameInto(out, frame);
    return out;
}

std::string MaskItem(std::string_view tag, std::string_view value) {
    if (tag.size() != walk::kTagSize || value.size() > walk::kMaxLength)
        return MaskCardNumbers(value);
    const std::string item =
        std::string(tag) + walk::LengthField(value.size()) + std::string(value);
    return MaskContainer(item).substr(walk::kHeadSize);
}

void MaskContainerInto(std::string& out, std::string_view container) {
    masked(out, container, 0, container.size(), false);
}

void MaskMessageInto(std::string& out, std::string_view message) {
    masked(out, message, kMessageHeader, message.size(), false);
}

void MaskFrameInto(std::string& out, std::string_view frame) {
    // The message ends where the frame's length says; a trailer may follow. A frame shorter
    // than its length is still arriving.
    size_t end = frame.size();
    bool arriving = false;
    if (frame.size() >= kFrameHeader) {
        std::string_view length = frame.substr(17, 4);
        size_t counted = 0;
        if (walk::ReadLength(length, walk::Lengths::Digits, &counted)) {
            if (counted >= kFrameHeader) {
                arriving = counted > frame.size();
                end = std::min(end, counted);
            }
        }
    }
    masked(out, frame, kFrameHeader + kMessageHeader, end, arriving);
    if (end < out.size()) maskRuns(out, end, out.size(), false);
}

}  // namespace tracing
