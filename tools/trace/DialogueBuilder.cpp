/*
 * Hands traced lines to the operations still open and folds those that tell of one frame into a
 * single step. A frame line picks its operation by score, then joins the last frame there or
 * becomes a new one, with a rank recording how far that frame has been told. A result goes out at
 * once unless several unfinished operations could own it; then it waits for an end line. Lines
 * must come in file order with finish() last. Operations are held by index because their vector
 * grows, while a pointer into open_ lasts only until that vector changes.
 */
#include "tools/trace/DialogueBuilder.h"

#include <algorithm>

#include "message/ResultCodes.h"
#include "tools/trace/Container.h"
#include "tools/trace/FrameText.h"
#include "tools/trace/Functions.h"

namespace trace {

namespace {

// The trace level bits a line proves to be on (255 lines prove nothing: they pass every mode).
unsigned levelBits(const Entry& e, const Line& line) {
    // A prefix proves bit 4 whatever the kind of line, so it is combined with the kind's own bit:
    // a prefixed Sent line gives 4 | 16 = 20.
    unsigned bits = e.prefix.empty() ? 0u : 4u;
    switch (line.kind) {
        case LineKind::RunnerBefore:
        case LineKind::RunnerAfter:
            return bits | 128u;
        case LineKind::Ignored:
        case LineKind::AnnounceIX:
        case LineKind::AnnounceAK:
        case LineKind::AnnounceNKDsync:
        case LineKind::AnnounceNKOther:
        case LineKind::AckWaitResult:
        case LineKind::SendResult:
        case LineKind::AckWaitData:
        case LineKind::ReceivedData:
        case LineKind::Depil:
        case LineKind::ReceivedIX:
        case LineKind::ReceivedAK:
        case LineKind::ReceivedNK:
        case LineKind::ReceivedOT:
        case LineKind::ReceivedOther:
        case LineKind::ReceivedBadTrailer:
        case LineKind::ReceiveBadMarker:
            return bits | 32u;
        case LineKind::Sent:
        case LineKind::ReceiveHeader:
        case LineKind::ReceiveBody:
            return bits | 16u;
        case LineKind::Elapsed:
        case LineKind::PreReceiveFrame:
        case LineKind::WaitingMessage:
        case LineKind::SignOnTimeout:
            return bits | 8u;
        case LineKind::PreSend:
            // The start marker and type are written at level 2 only.
            return bits | (line.detail.compare(0, 3, "DLE") == 0 ? 2u : 1u);
        case LineKind::WaitFailure:
        case LineKind::WaitFormatError:
            return bits | 1u;
        default:
            return bits;
    }
}

}  // namespace

// The pointer leads into the operation's steps and may dangle once a step is added or erased
// there. The index in lastFrame survives growth; -1 means no frame yet.
Frame* DialogueBuilder::lastFrame(Open& o) {
    if (o.lastFrame < 0) return nullptr;
    return &op(o).steps[static_cast<size_t>(o.lastFrame)].frame;
}

bool DialogueBuilder::canMerge(const Open& o, const FramePart& part) const {
    if (o.lastFrame < 0) return false;
    const Frame& f = op(o).steps[static_cast<size_t>(o.lastFrame)].frame;
    // Direction is checked before any rank because both sides reuse the same numbers: kAnnounce
    // and kHeader are both 1, so ranks compare only within one direction.
    if (f.dir != part.dir || f.inferred) return false;
    // Rank is not looked at for a message taken: it may repeat on a frame already told to the end,
    // and only different data refuses it.
    if (part.source == kData && part.dir == Direction::FromTerminal)
        return !f.data || *f.data == part.data;
    if (part.dir == Direction::FromTerminal && part.source == kBody) return o.lastRank == kHeader;
    // Ranks must rise strictly. After kSent (3), another kAnnounce (1) starts a new frame even
    // with identical content, which keeps a repeated send apart from the first.
    if (part.source <= o.lastRank) return false;
    if (part.hasData && f.data && *f.data != part.data) return false;
    if (!part.type.empty() && !f.type.empty() && !f.typeInferred && part.type != f.type)
        return false;
    // One source may have caught fewer characters, so only the common length is compared: 3
    // characters agree with 10 when the first 3 match. Appended text continues the frame and has
    // nothing to be compared with.
    if (!part.raw.empty() && !f.raw.empty() && !part.appendRaw) {
        size_t n = std::min(part.raw.size(), f.raw.size());
        if (part.raw.compare(0, n, f.raw, 0, n) != 0) return false;
    }
    return true;
}

int DialogueBuilder::score(const Open& o, const Line& line, const FramePart* part) const {
    // A finished operation starts 100 down, and the best sum of hints below, 5 + 20 + 40 + 30 =
    // 95, does not bring it back to zero. It can still win a repeated message that fits its frame:
    // -100 + 59 + 10 = -31 beats the -50 of an unfinished operation that cannot merge it.
    int s = o.finished ? -100 : 0;
    const Operation& operation = op(o);
    const Frame* f =
        o.lastFrame >= 0 ? &operation.steps[static_cast<size_t>(o.lastFrame)].frame : nullptr;
    if (part != nullptr) {
        const bool mergeOnly = part->source == kData && part->dir == Direction::FromTerminal;
        if (canMerge(o, *part)) {
            // Each process writes a frame's lines in a fixed order: the operation whose frame
            // is one line short of this one is the likeliest writer.
            const int gap = static_cast<int>(part->source) - o.lastRank;
            // One rank short gives 50 + 9 = 59, two short 58. A gap of 0, as when a message is
            // repeated on its own frame, leaves the plain 50.
            s += 50 + (gap > 0 ? 10 - std::min(gap, 10) : 0);
            if (part->hasData && f != nullptr && f->data && *f->data == part->data) s += 10;
            return s;
        }
        // These lines can never open a frame in frameLine(), so an operation unable to merge one
        // must rank below an operation that can.
        if (mergeOnly || (part->dir == Direction::FromTerminal && part->source == kBody))
            return s - 50;
        // The function is the four characters after a three-character header: "FFF1234" gives
        // "1234". Shorter data names no function and earns no function points.
        std::string fct = part->hasData && part->data.size() >= 7 ? part->data.substr(3, 4) : "";
        // Two tills rarely share a dialogue: a header of the other kind is a strong sign.
        if (part->hasData && part->data.size() >= 3 && !o.style.empty() &&
            part->data.compare(0, 2, "F0") != 0) {
            const bool plain = part->data.compare(0, 3, "FFF") == 0;
            s += (plain == (o.style == "FFF")) ? 5 : -30;
        }
        if (part->dir == Direction::ToTerminal) {
            if (part->type == "AK" || part->type == "NK") {
                if (f != nullptr && f->dir == Direction::FromTerminal) s += 30;
            } else if (!fct.empty()) {
                // A matching function weighs double while the operation has no frame, so an
                // opening request leans towards the one just started rather than one already under
                // way.
                if (fct == operation.fct) s += f == nullptr ? 40 : 20;
                if (IsTerminalRequest(fct) && f != nullptr && f->dir == Direction::FromTerminal &&
                    f->fct() == fct)
                    s += 40;
                if (o.runnerOut == fct) s += 30;
            }
        } else {
            // Waiting, once the register's frame is on the line as far as the levels show.
            const unsigned levels = operation.levels;
            // The levels seen so far tell which line would be the last before a wait. With bit 16
            // on, a frame only announced (rank 1) is not yet out and earns nothing; with no send
            // level seen, the announcement has to be enough.
            const int written = (levels & 16u) ? kSent : (levels & 3u) ? kPreSend : kAnnounce;
            if (f != nullptr && f->dir == Direction::ToTerminal && o.lastRank >= written) s += 20;
            if (!fct.empty() && (fct == operation.fct || IsTerminalRequest(fct))) s += 10;
            // A frame is read right after the wait's timing line of the same process.
            if (o.lastKind == LineKind::Elapsed || o.lastKind == LineKind::WaitingMessage) s += 15;
        }
        return s;
    }
    switch (line.kind) {
        case LineKind::RunnerBefore:
        case LineKind::RunnerAfter: {
            std::string out = line.detail.substr(0, 4);
            if (out == operation.fct || (f != nullptr && f->fct() == out)) s += 30;
            break;
        }
        // After another poll on a register frame this adds 15 + 10 = 25, and directly after a send
        // 10 + 10 = 20.
        case LineKind::Elapsed:
            // Polls follow each other; the first follows what was sent.
            if (o.lastKind == LineKind::Elapsed) s += 15;
            if (o.lastKind == LineKind::Sent || o.lastKind == LineKind::PreSend ||
                o.lastKind == LineKind::SendResult || o.lastKind == LineKind::AnnounceIX)
                s += 10;
            if (f != nullptr && f->dir == Direction::ToTerminal) s += 10;
            break;
        default:
            if (f != nullptr && f->dir == Direction::ToTerminal) s += 10;
            break;
    }
    return s;
}

// With a single open operation the score is not consulted, so even a poor fit goes there. Equal
// scores go to the most recent activity, and if that is equal too, to the operation opened later.
// The caller must handle nullptr when none is open.
DialogueBuilder::Open* DialogueBuilder::pick(const Line& line, const FramePart* part) {
    if (open_.empty()) return nullptr;
    if (open_.size() == 1) return &open_.front();
    Open* best = nullptr;
    int bestScore = 0;
    for (auto& o : open_) {
        int s = score(o, line, part);
        if (best == nullptr || s > bestScore ||
            (s == bestScore && o.lastActivity >= best->lastActivity)) {
            best = &o;
            bestScore = s;
        }
    }
    return best;
}

// Stands in when a line has no open operation to go to. The name "?" and the lack of a start let
// end() recognise it in its last pass and fill in name and function. Adding to open_ may move its
// elements, so earlier Open pointers must not be used afterwards.
DialogueBuilder::Open& DialogueBuilder::implicitOperation(const Entry& e) {
    Operation operation;
    operation.index = static_cast<int>(day_.operations.size()) + 1;
    operation.name = "?";
    operation.start = e.at;
    operation.startLine = e.line;
    operation.warnings.push_back("line " + std::to_string(e.line) +
                                 ": the start of this operation is not in the file");
    day_.operations.push_back(operation);
    Open o;
    o.op = day_.operations.size() - 1;
    o.lastActivity = e.at.ms();
    open_.push_back(o);
    return open_.back();
}

// Takes the frame's whole text, not just the new piece, and parses it from the beginning, so a
// frame arriving in parts completes as soon as the last part is joined on. Data already known is
// kept, and the check flag is only ever raised.
void DialogueBuilder::applyRaw(Frame& f, const std::string& raw) {
    f.raw = raw;
    FrameText t = ParseFrame(raw);
    if (!t.marker) {
        // Below 21 characters a missing marker is not yet called a fault; the text is judged again
        // whenever more is added.
        if (raw.size() >= static_cast<size_t>(21)) f.fault = Fault::BadMarker;
        return;
    }
    if (f.type.empty() || f.typeInferred) {
        f.type = t.type;
        f.typeInferred = false;
    }
    if (t.complete && !f.data) f.data = t.data;
    if (t.trailerOk) f.crc = true;
}

// The first source to give a type or data wins, except that an inferred type yields to one
// actually traced. The rank never falls, so a message repeated later does not reopen the frame to
// earlier sources.
void DialogueBuilder::mergeInto(Open& o, Frame& f, const FramePart& part) {
    if (!part.type.empty() && (f.type.empty() || f.typeInferred)) {
        f.type = part.type;
        f.typeInferred = false;
    }
    if (part.hasData && !f.data) f.data = part.data;
    if (o.style.empty() && f.data && f.data->size() >= 3 && f.data->compare(0, 2, "F0") != 0)
        o.style = f.data->compare(0, 3, "FFF") == 0 ? "FFF" : "FF1";
    if (part.appendRaw)
        applyRaw(f, f.raw + part.raw);
    else if (!part.raw.empty() && part.raw.size() >= f.raw.size())
        applyRaw(f, part.raw);
    o.lastRank = std::max(o.lastRank, static_cast<int>(part.source));
}

Frame* DialogueBuilder::frameLine(const Entry& e, const Line& line, FramePart part, Open** where) {
    const bool mergeOnly =
        part.dir == Direction::FromTerminal && (part.source == kData || part.source == kBody);
    // The choice comes before noteLevels() because the score reads lastKind, the kind of the
    // previous line; recording this one first would spoil the hint that a frame follows its timing
    // line.
    Open* o = pick(line, &part);
    if (o == nullptr) {
        if (mergeOnly) return nullptr;
        o = &implicitOperation(e);
    }
    if (where != nullptr) *where = o;
    noteLevels(o, e, line);
    o->lastActivity = e.at.ms();
    if (canMerge(*o, part)) {
        Frame* f = lastFrame(*o);
        const bool hadData = f->hasData();
        mergeInto(*o, *f, part);
        // The owner is reconsidered only when data has just become known and another operation is
        // open, since until then the function could not be compared. settle() may change o, so the
        // caller's pointer is set again.
        if (!hadData && f->hasData() && open_.size() > 1) {
            f = settle(o, f);
            if (where != nullptr) *where = o;
        }
        return f;
    }
    // A message dump with nothing to attach to repeats an older one (the wait kept it).
    if (mergeOnly) return nullptr;
    Step step;
    step.kind = StepKind::Frame;
    step.at = e.at;
    step.line = e.line;
    step.frame.dir = part.dir;
    Operation& operation = op(*o);
    operation.steps.push_back(step);
    o->lastFrame = static_cast<int>(operation.steps.size()) - 1;
    // Rank 0 lets mergeInto() raise it to this line's source. Leftover send pieces belong to the
    // previous frame and would otherwise attract stray text to this one.
    o->lastRank = 0;
    o->pieces.clear();
    Frame* f = lastFrame(*o);
    mergeInto(*o, *f, part);
    return f;
}

// The frame stays put if its function is unknown, is the operation's own, or is one a terminal may
// request, as none of these shows a wrong owner. Otherwise it moves to the first unfinished
// operation with that function, and o follows it.
Frame* DialogueBuilder::settle(Open*& o, Frame* f) {
    const std::string fct = f->fct();
    if (f->dir != Direction::FromTerminal || fct.empty() || fct == op(*o).fct ||
        IsTerminalRequest(fct))
        return f;
    for (auto& other : open_) {
        if (&other == o || other.finished || op(other).fct != fct) continue;
        const int rank = o->lastRank;
        Operation& from = op(*o);
        // The step is copied before the erase, which would leave a reference to it invalid. Its
        // index is stale afterwards too, hence the search backwards for the nearest remaining
        // frame, or -1 if there is none.
        Step step = from.steps[static_cast<size_t>(o->lastFrame)];
        from.steps.erase(from.steps.begin() + o->lastFrame);
        o->lastFrame = -1;
        for (int i = static_cast<int>(from.steps.size()) - 1; i >= 0; --i)
            if (from.steps[static_cast<size_t>(i)].kind == StepKind::Frame) {
                o->lastFrame = i;
                break;
            }
        // What the rest of that frame's lines say now goes to its new owner.
        o->lastRank = kData;
        op(other).steps.push_back(step);
        other.lastFrame = static_cast<int>(op(other).steps.size()) - 1;
        // The new owner takes over the rank reached so far, so the next source in order still
        // merges: a frame moved at kPreReceive (3) accepts kType (4) next.
        other.lastRank = rank;
        other.lastActivity = o->lastActivity;
        o = &other;
        return lastFrame(other);
    }
    return f;
}

// Parses all pieces gathered so far, not only the newest. While the frame is incomplete they are
// stored again, which is the sign stray() looks for when it has more text to attach.
void DialogueBuilder::presendPieces(Open& o, Frame& f, const std::string& pieces) {
    FrameText t = ParseFramePieces(pieces);
    if (!t.type.empty() && (f.type.empty() || f.typeInferred)) {
        f.type = t.type;
        f.typeInferred = false;
    }
    if (t.trailerOk) f.crc = true;
    if (t.complete) {
        if (!f.data) f.data = t.data;
        if (t.extra.size() == 4) f.crc = true;  // a trailer that cannot be checked without the type
        o.pieces.clear();
    } else {
        o.pieces = pieces;
    }
}

// Text after a line that takes none: a raw piece of a frame line that another process's entry
// came in front of. It belongs to the last frame that still lacks characters.
void DialogueBuilder::stray(const Entry& e, const std::string& text) {
    // Operations opened last are tried first. Unfinished send pieces take the text before raw
    // bytes are considered, and text that no frame can use becomes a warning for the day, cut to
    // 60 characters.
    for (auto it = open_.rbegin(); it != open_.rend(); ++it) {
        Frame* f = lastFrame(*it);
        if (f == nullptr) continue;
        if (f->dir == Direction::ToTerminal && !it->pieces.empty()) {
            presendPieces(*it, *f, it->pieces + text);
            return;
        }
        // A serial port line still waiting for its bytes, or holding only some of them.
        const bool wantsBytes = f->dir == Direction::ToTerminal
                                    ? it->lastRank == kSent
                                    : it->lastRank == kHeader || it->lastRank == kBody;
        if (wantsBytes && !f->data && (f->raw.empty() || !ParseFrame(f->raw).complete)) {
            applyRaw(*f, f->raw + text);
            return;
        }
    }
    day_.warnings.push_back("line " + std::to_string(e.line) +
                            ": text after the entry: " + common::Quote(text.substr(0, 60)));
}

// Adds a step without touching lastFrame or lastRank, so a frame interrupted by an event can still
// take its remaining lines.
void DialogueBuilder::event(Open& o, const Entry& e, EventKind kind, const std::string& text) {
    Step step;
    step.kind = StepKind::Event;
    step.at = e.at;
    step.line = e.line;
    step.event = kind;
    step.what = text;
    op(o).steps.push_back(step);
    o.lastActivity = e.at.ms();
}

void DialogueBuilder::outside(const Entry& e, EventKind kind, const std::string& text) {
    Step step;
    step.kind = StepKind::Event;
    step.at = e.at;
    step.line = e.line;
    step.event = kind;
    step.what = text;
    day_.outside.push_back(step);
}

// Levels only accumulate, since one line can prove a level on but its absence proves nothing.
// lastKind is a hint for scoring the next line.
void DialogueBuilder::noteLevels(Open* o, const Entry& e, const Line& line) {
    if (o == nullptr) return;
    op(*o).levels |= levelBits(e, line);
    // Lines that only repeat a value say nothing of what the process does next.
    if (line.kind != LineKind::Ignored) o->lastKind = line.kind;
}

// Opens a further operation even while others are open; an older one is not closed here, as it may
// belong to another process. An unknown name leaves the function empty and adds a warning, but its
// lines are still collected.
void DialogueBuilder::start(const Entry& e, const Line& line, const LineRule&) {
    Operation operation;
    operation.index = static_cast<int>(day_.operations.size()) + 1;
    operation.name = line.detail;
    operation.fct = FunctionOfOperation(line.detail);
    operation.start = e.at;
    operation.startLine = e.line;
    operation.hasStart = true;
    if (operation.fct.empty())
        operation.warnings.push_back("line " + std::to_string(e.line) + ": \"" + line.detail +
                                     "\" is not an operation of the library");
    day_.operations.push_back(operation);
    Open o;
    o.op = day_.operations.size() - 1;
    o.lastActivity = e.at.ms();
    open_.push_back(o);
}

void DialogueBuilder::end(const Entry& e, const Line& line, const LineRule&) {
    // An open operation of that name that has its result, else one of that name, else one whose
    // start is missing. Of several, the latest: one process runs one operation at a time, so an
    // older one still open was cut short (Ctrl-C, a crash) unless another process wrote it.
    auto match = open_.end();
    size_t named = 0;
    // Later passes run only if the earlier ones found nothing. The inner loop does not stop at a
    // match, so the last one in opening order remains.
    for (int pass = 0; pass < 3 && match == open_.end(); ++pass) {
        for (auto it = open_.begin(); it != open_.end(); ++it) {
            const Operation& operation = op(*it);
            const bool fits = pass == 0   ? operation.name == line.detail && it->finished
                              : pass == 1 ? operation.name == line.detail
                                          : !operation.hasStart;
            if (!fits) continue;
            match = it;
            // Counted in the second pass only, so the warning appears only when no operation of
            // that name has a result. Two unfinished ones give 2 and a warning; if either had its
            // result, the first pass takes it and this stays 0.
            if (pass == 1) ++named;
        }
    }
    if (match == open_.end()) {
        // Nothing fits, so the end line is recorded as an operation of its own with equal start
        // and end. It never enters open_, and later lines cannot join it.
        Operation operation;
        operation.index = static_cast<int>(day_.operations.size()) + 1;
        operation.name = line.detail;
        operation.fct = FunctionOfOperation(line.detail);
        operation.start = operation.end = e.at;
        operation.startLine = e.line;
        operation.hasEnd = true;
        operation.warnings.push_back("line " + std::to_string(e.line) +
                                     ": end line without a start line or anything before it");
        day_.operations.push_back(operation);
        return;
    }
    Operation& operation = op(*match);
    if (named > 1)
        operation.warnings.push_back(
            "line " + std::to_string(e.line) + ": " + std::to_string(named) + " operations " +
            line.detail +
            " were open; the file cannot tell which one this end line closes (taken as the "
            "latest)");
    if (!operation.hasStart) {
        operation.name = line.detail;
        operation.fct = FunctionOfOperation(line.detail);
    }
    operation.end = e.at;
    operation.hasEnd = true;
    // Must come before the check for a missing result, since a waiting result may be handed over
    // here and mark the operation finished.
    settlePending(*match);
    if (!match->finished)
        operation.warnings.push_back("line " + std::to_string(e.line) +
                                     ": the operation ended without a result line");
    open_.erase(match);
}

// A second result replaces the first and leaves a warning. An item without a code is stored as
// well, also with a warning.
void DialogueBuilder::giveResult(Open& o, const Result& r, size_t line, int64_t at) {
    Operation& operation = op(o);
    if (o.finished)
        operation.warnings.push_back("line " + std::to_string(line) + ": a second result line");
    if (!r.item.empty() && r.code.empty())
        operation.warnings.push_back("line " + std::to_string(line) + ": result item " +
                                     common::Quote(r.item) + " carries no code");
    operation.result = r;
    o.finished = true;
    o.lastActivity = at;
}

void DialogueBuilder::settlePending(Open& ending) {
    // Of the results it could take, the one its dialogue fits best; the oldest of those.
    auto chosen = pending_.end();
    // Starting at -1 lets a score of 0 be chosen. Only a higher score replaces the choice, so the
    // older result wins a tie: waiting results scoring 2, 3 and 3 give the second.
    int chosenScore = -1;
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        const auto& c = it->candidates;
        const auto at = std::find(c.begin(), c.end(), ending.op);
        if (at == c.end()) continue;
        const int s = it->scores[static_cast<size_t>(at - c.begin())];
        if (s > chosenScore) {
            chosenScore = s;
            chosen = it;
        }
    }
    if (chosen != pending_.end() && !ending.finished) {
        // Copied because the erase destroys the element. An operation that already has its result
        // takes none, but is still struck from the lists below.
        const PendingResult p = *chosen;
        pending_.erase(chosen);
        giveResult(ending, p.result, p.line, p.at);
    }
    // The others waiting on this operation are left with one fewer choice.
    for (auto& p : pending_) {
        // Runs from the back so that an erase does not shift entries still to be visited.
        // Candidates and scores are parallel and must lose the same position, or later scores
        // would be read for the wrong operation.
        for (size_t i = p.candidates.size(); i-- > 0;) {
            if (p.candidates[i] != ending.op) continue;
            p.candidates.erase(p.candidates.begin() + static_cast<std::ptrdiff_t>(i));
            p.scores.erase(p.scores.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void DialogueBuilder::result(const Entry& e, const Line& line, const LineRule&) {
    // Of the unfinished operations, the one whose dialogue has come to an end (it took its final
    // response, or a failure was its last step) is the likeliest. With several open, the end
    // line that follows in the same process decides: an operation cut short (Ctrl-C, a crash)
    // may have come to an end too, and never takes a later operation's result.
    std::vector<Open*> best;
    std::vector<int> scores;
    for (auto& candidate : open_) {
        if (candidate.finished) continue;
        const Operation& operation = op(candidate);
        const Frame* f = lastFrame(candidate);
        int s = 0;
        // A final response for the operation's own function counts 3, a last step that is an event
        // or a register frame of type NK counts 2, and anything else 0. A score of 0 still leaves
        // the operation a candidate.
        if (f != nullptr && f->dir == Direction::FromTerminal && f->fct() == operation.fct)
            s = 3;
        else if (!operation.steps.empty() && operation.steps.back().kind == StepKind::Event)
            s = 2;
        else if (f != nullptr && f->dir == Direction::ToTerminal && f->type == "NK")
            s = 2;
        best.push_back(&candidate);
        scores.push_back(s);
    }
    Result r;
    r.item = line.detail;
    // Only top-level items are searched, so a "0008" inside a group does not count; if it occurs
    // twice, the last one stands. An item without it leaves the code empty, which giveResult()
    // reports.
    for (const auto& n : DecodeContainer(r.item).nodes)
        if (!n.group && n.key == "0008") r.code = n.value;
    if (const char* m = VeskaConsts::resultMessage(r.code.c_str())) r.message = m;
    if (best.size() > 1) {
        PendingResult p;
        p.result = r;
        p.line = e.line;
        p.at = e.at.ms();
        // Indexes are stored rather than the Open pointers, because open_ can change before the
        // deciding end line arrives.
        for (const Open* o : best) p.candidates.push_back(o->op);
        p.scores = scores;
        pending_.push_back(p);
        return;
    }
    Open* o = best.empty() ? nullptr : best.front();
    // With no unfinished operation left, the last open one takes the result and is warned of a
    // second one; with nothing open, an operation is created for it.
    if (o == nullptr) o = open_.empty() ? &implicitOperation(e) : &open_.back();
    giveResult(*o, r, e.line, e.at.ms());
}

void DialogueBuilder::receiveFault(const Entry& e, const Line& line, const LineRule&) {
    Open* o = pick(line, nullptr);
    if (o == nullptr) o = &implicitOperation(e);
    noteLevels(o, e, line);
    o->lastActivity = e.at.ms();
    Frame* f = lastFrame(*o);
    // A fault joins the terminal frame being read only up to the body rank; past that the frame
    // was already told as a whole, and the fault starts a new one. A bad marker is stricter and
    // joins only a frame that has just its header.
    const bool current = f != nullptr && f->dir == Direction::FromTerminal && !f->inferred &&
                         o->lastRank <= kBody && line.kind != LineKind::ReceiveBadMarker;
    const bool currentHeader =
        f != nullptr && f->dir == Direction::FromTerminal && !f->inferred && o->lastRank == kHeader;
    if (!(current || (line.kind == LineKind::ReceiveBadMarker && currentHeader))) {
        FramePart part;
        part.dir = Direction::FromTerminal;
        part.source = kHeader;
        Step step;
        step.kind = StepKind::Frame;
        step.at = e.at;
        step.line = e.line;
        step.frame.dir = Direction::FromTerminal;
        op(*o).steps.push_back(step);
        o->lastFrame = static_cast<int>(op(*o).steps.size()) - 1;
        o->lastRank = kHeader;
        f = lastFrame(*o);
    }
    switch (line.kind) {
        case LineKind::ReceiveBadMarker:
            f->fault = Fault::BadMarker;
            f->notes.push_back("no start marker: the register drained and purged the line");
            // Moving to the body rank closes the frame to further serial port lines: another body
            // needs rank 1, and the next header (1) is not above 2, so it opens a new frame.
            o->lastRank = kBody;
            break;
        case LineKind::ReceiveOverlong:
            f->fault = Fault::Overlong;
            f->notes.push_back("length field " + std::to_string(line.number) +
                               " is above 2050: refused");
            o->lastRank = kBody;
            break;
        case LineKind::ReceiveReadError:
            // Characters that came before the error are added to the raw text. The rank is left
            // alone, so a cut line that follows still finds this frame and sets its fault.
            if (!line.surplus.empty()) applyRaw(*f, f->raw + line.surplus);
            f->notes.push_back("read error " + std::to_string(line.number) +
                               ": 120 ms without a character in the body");
            break;
        case LineKind::ReceiveCut:
            f->fault = Fault::Cut;
            f->notes.push_back("only " + std::to_string(line.number) +
                               " characters arrived: the frame was given up");
            o->lastRank = kBody;
            break;
        default:
            break;
    }
}

void DialogueBuilder::finish() {
    for (auto& o : open_) {
        Operation& operation = op(o);
        operation.warnings.push_back(
            "no end line: the file stops during the operation, or the process did");
        // The last thing seen stands for its end.
        const Stamp last = operation.steps.empty() ? operation.start : operation.steps.back().at;
        // An operation with no later step ends at its own start, so its duration is never
        // negative.
        operation.end = last.ms() > operation.start.ms() ? last : operation.start;
    }
    open_.clear();
    // Results still waiting are reported, not assigned, even if only one candidate is left.
    // Candidates 0 and 2 with indexes 1 and 3 are listed as "#1, #3".
    for (const auto& p : pending_) {
        std::string which;
        for (size_t i = 0; i < p.candidates.size(); ++i)
            which += (i ? ", #" : "#") + std::to_string(day_.operations[p.candidates[i]].index);
        day_.warnings.push_back("line " + std::to_string(p.line) + ": result item " +
                                common::Quote(p.result.item) +
                                " could belong to any of the operations " + which +
                                " and no end line tells which: it is given to none");
    }
    pending_.clear();
    if (unknownCount_ > 0) {
        std::string w = std::to_string(unknownCount_) + " entries of an unknown kind, first: ";
        for (size_t i = 0; i < unknown_.size(); ++i) w += (i ? "; " : "") + unknown_[i];
        day_.warnings.push_back(w);
    }
}

}  // namespace trace
