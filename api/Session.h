// One terminal as the library drives it: its line (the message layer and the port under it),
// its dialogue settings and state, the state of the operation under way, its one-at-a-time
// guard and its place in the journal. Sessions are independent: operations of different
// sessions run at the same time, each on its own line.
//
// A modern terminal owns a session of its own. The binary objects share one session per port
// number, as callers of that interface rely on: an operation is sent only on the line of the
// port its object was made for, and the line closes once no object uses it.
#ifndef VESKA_API_SESSION_H
#define VESKA_API_SESSION_H

#include <memory>
#include <string>

#include "api/OperationGuard.h"
#include "api/Outcome.h"
#include "journal/CJournal.h"

class CPostProcess;

namespace VESKA_ECR_INTERFACE {

class VESKAAPI;

class Session {
  public:
    // A session of its own, on the process's first line when no other session holds it (so
    // that a process with one line keeps g_postProcess), on a new one otherwise.
    static std::shared_ptr<Session> Create();
    // The binary interface's session for a port number, shared by every object made for it.
    static std::shared_ptr<Session> ForPort(unsigned short port);
    // A binary object's session (nullptr for an object that has none).
    static std::shared_ptr<Session> Of(const VESKAAPI* api);
    static void Attach(const VESKAAPI* api, std::shared_ptr<Session> session);
    // Lets the object go; returns its session, for a last look before it may close.
    static std::shared_ptr<Session> Detach(const VESKAAPI* api);

    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Reads the configuration for the port and builds its line, once the operation under way
    // has ended; false when the configuration could not be read or names no usable line.
    bool configure(unsigned short port);

    CPostProcess& line() { return *line_; }
    OperationGuard& guard() { return guard_; }
    journal::CJournal::Lane& lane() { return lane_; }

    // The terminal's name in the trace and the journal ("" for none, the binary interface's).
    const std::string& name() const { return lane_.terminal; }
    void setName(const std::string& name) { lane_.terminal = name; }

    // The operation under way, as the runner reads it: its function and its request.
    struct Run {
        std::string fctID;
        bool money = false;  // the operation table's column
        const std::string* input = nullptr;
        // How the last run ended, for the binary interface's static runner.
        Outcome outcome;
    } run;

  private:
    Session(CPostProcess* line, bool first);

    CPostProcess* line_;
    bool first_;  // line_ is g_postProcess, lent while this session lives
    OperationGuard guard_;
    journal::CJournal::Lane lane_;
};

}  // namespace VESKA_ECR_INTERFACE

#endif
