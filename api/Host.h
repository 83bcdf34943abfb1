// What an operation asks of the application that runs it: the terminal's display, print, input
// and intermediate requests, and what happened on the line. Each face of the library (the
// binary objects, the modern terminals, the C handles) gives the session a host of its own for
// each operation; the host is its own context, so no call climbs through globals.
#ifndef VESKA_API_HOST_H
#define VESKA_API_HOST_H

#include <string>

namespace VESKA_ECR_INTERFACE {

struct Outcome;

class Host {
  public:
    virtual ~Host() = default;
    // The terminal's requests, on the operation's thread, before the terminal is answered.
    virtual void display(std::string* dc) { (void)dc; }
    virtual void print(std::string* dc) { (void)dc; }
    // answer: the container sent back to the terminal (empty unless the host fills it).
    virtual void input(const std::string& dc, std::string* answer) {
        (void)dc;
        (void)answer;
    }
    virtual void intermediate(const std::string& dc) { (void)dc; }
    // The final response of an earlier operation of function fct, which ended without it, read
    // during this one: never this operation's answer.
    virtual void lateAnswer(const std::string& fct, const std::string& dc) {
        (void)fct;
        (void)dc;
    }
    // The session is claimed for the operation, before anything of it reaches the line; the
    // request is not yet written.
    virtual void claimed() {}
    // The operation's request is on the line (its first copy), on the operation's thread.
    virtual void requestWritten() {}
    // The operation's outcome, while the session is still its own: what the host writes here is
    // written before anyone waiting for the session (a delete of the object) goes on.
    virtual void finished(const Outcome& outcome) { (void)outcome; }
};

}  // namespace VESKA_ECR_INTERFACE

#endif
