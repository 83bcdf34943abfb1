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

bool isSeparator(char c) {
    return c == ' ' || c == '-';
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

// Every card number among consecutive groups of one chain, each judged on the digits as they
// were, so that overlapping candidates all get masked. A run of digits is never split: 20 digits
// in a row are not a card number, whatever their first 16 are.
bool maskChain(std::string& text, const std::vector<Group>& groups, bool openEnd) {
    bool masked = false;
    const size_t base = groups.front().start;
    const std::string original =
        text.substr(base, groups.back().start + groups.back().length - base);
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
            if (!isSeparator(text[pos])) break;
            if (pos + 1 == end) {
                reachesEnd = true;
                break;
            }
            if (!isDigit(text[pos + 1])) break;
            ++pos;
        }
        const bool open = openEnd && reachesEnd;
        if (digits >= kMinDigits || (open && digits > kKeepFirst))
            masked |= maskChain(text, groups, open);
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
