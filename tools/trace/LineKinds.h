// What one trace entry is, by the fixed text its writer gives it.
#ifndef VESKA_TOOLS_TRACE_LINEKINDS_H
#define VESKA_TOOLS_TRACE_LINEKINDS_H

#include <string>

#include "tools/trace/EntryReader.h"

namespace trace {

enum class LineKind {
    Unknown,
    Ignored,  // repeats what other lines of the same step say
    // Operations and the function runner.
    OpStart,
    OpEnd,
    Result,
    ConfigError,
    RunnerBefore,
    RunnerAfter,
    TooManyEmpty,
    CallbackException,
    SignOnTimeout,
    ContainerError,
    AsyncCallbackException,
    ConfigureBusy,     // a configuration refused from inside an operation
    WaitForOperation,  // configuring or closing waits for the operation under way
    Busy,              // an operation refused: another one runs
    AbortRunning,      // an abort sent to the operation under way
    Cancel,            // the modern interface's cancel and what became of it
    // Message layer.
    AnnounceIX,       // message about to be sent
    AnnounceAK,       // acknowledgement about to be sent
    AnnounceNKDsync,  // refusal of an unexpected function
    AnnounceNKOther,  // refusal of a frame of another type
    MessageTooLong,
    AckWaitResult,  // status of one acknowledgement wait
    SendResult,     // status of the whole send
    AckWaitData,    // what arrived during the acknowledgement wait
    ReceivedData,   // a message taken from the terminal
    Depil,
    WaitFailure,
    WaitFormatError,
    InvalidMode,
    InvalidRole,
    AbortSent,
    AbortAcknowledged,
    EmptyFrameIgnored,
    ReceiveTooManyEmpty,
    FrameSkipped,
    FinalRepeated,
    LateAnswer,
    AbortRefused,
    // Frame layer.
    PreSend,
    Elapsed,
    PreReceiveFrame,
    ReceivedIX,
    ReceivedAK,
    ReceivedNK,
    ReceivedOT,
    ReceivedOther,
    ReceivedBadTrailer,
    // Serial port.
    PortHandle,
    PortOpen,
    PortOpenFailure,
    PortError,
    NetworkReconnect,  // the network line connects again at the start of an operation
    NetworkWait,       // the server role waits for the terminal to connect
    NetworkSecond,     // a second terminal turned away
    PortClose,
    PortReopen,
    PortUnknown,
    Sent,
    SendFailure,
    ReceiveHeader,
    ReceiveBody,
    WaitingMessage,
    ReceiveBadMarker,
    ReceiveSkipped,
    ReceiveOverlong,
    ReceiveReadError,
    ReceiveCut,
    LineDown,
    LockWait,
    // Journal.
    JournalUnavailable,
    JournalInDoubt,
    JournalFallback,
    JournalMerged,
    JournalLost,
    JournalSettled,
};

struct Line {
    LineKind kind = LineKind::Unknown;
    std::string detail;   // the value after the fixed text (frame pieces for the raw kinds)
    long number = 0;      // the number of the numeric kinds
    long number2 = 0;     // the time-out of an Elapsed line
    std::string surplus;  // text after a line that takes none: raw pieces of another entry
};

Line Classify(const Entry& entry);

// The lines that carry no value of their own, after which a raw piece can only be a stray.
bool TakesNoText(LineKind kind);

}  // namespace trace

#endif
