// Card numbers never reach the trace file, the journal or a tool's output in the clear. Every
// run of 13 to 19 digits passing the Luhn check, also inside a longer value and also when
// written in groups separated by a space, two spaces, a tab, '-', '.', '/' or '_', keeps its
// first 6 and last 4 digits; the other digits become '*'. So does a number inside a longer run
// of digits in the forms data carries it in: followed by its expiry date, as the value of the
// EMV tags 5A and 57 (track 2 equivalent, "D" after the number). The masked text has the length
// of the original. What the host and the terminal receive is never changed.
//
// Masking goes by what a value is: the items known not to be card numbers (result codes,
// amounts, counts, session and transaction numbers, the date and time) are
// never masked, whatever their digits.
//
// Keys and length fields of a data container are digits too: a container is walked item by item
// and each value is searched on its own, so that a key, a length and the value beside them never
// make one run.
#ifndef VESKA_TRACING_CARDMASK_H
#define VESKA_TRACING_CARDMASK_H

#include <cstddef>
#include <string>
#include <string_view>

namespace tracing {

// 13 to 19 digits with a valid Luhn check digit.
bool IsCardNumber(std::string_view value);

// Any text: every card number in it, wherever it stands.
std::string MaskCardNumbers(std::string_view text);
void MaskCardNumbersInPlace(std::string& text);

// A data container, an application message (3-character header and function identifier before
// the container) and a frame (21-character header before the message, trailer after it).
// A value cut short by the end of the text is masked on what is there when its digits so far
// could still become a card number: the rest of it may still be on its way.
std::string MaskContainer(std::string_view container);
// One item's value, as it is masked inside a container.
std::string MaskItem(std::string_view tag, std::string_view value);
std::string MaskMessage(std::string_view message);
std::string MaskFrame(std::string_view frame);
// The same into a string the caller keeps (not one of the texts), so that masking costs no
// allocation once it has grown.
void MaskContainerInto(std::string& out, std::string_view container);
void MaskMessageInto(std::string& out, std::string_view message);
void MaskFrameInto(std::string& out, std::string_view frame);

// Trace lines whose detail is a message, a container or a frame, masked. Nothing is masked when
// the level is filtered out.
void TraceMessage(std::string_view prefix, std::string_view text, std::string_view message,
                  short level);
void TraceContainer(std::string_view prefix, std::string_view text, std::string_view container,
                    short level);
void TraceFrame(std::string_view prefix, std::string_view text, std::string_view frame,
                short level);
// Raw pieces: a message, or the characters of a frame from offset on, masked with the knowledge
// of the frame so far (a frame read in pieces is traced in pieces).
void TraceRawMessage(std::string_view message, short level);
void TraceRawFrame(std::string_view frameSoFar, size_t offset, short level);

}  // namespace tracing

#endif
