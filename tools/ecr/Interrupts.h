// Ctrl-C during an operation: the first one sends the terminal an abort request and lets the
// operation end with the terminal's own answer; a second one quits. Signals are taken by a
// thread of their own, where calling the library is allowed.
#ifndef VESKA_TOOLS_ECR_INTERRUPTS_H
#define VESKA_TOOLS_ECR_INTERRUPTS_H

#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "veska_api.h"

namespace ecr {

class Interrupts {
  public:
    // Blocks SIGINT and SIGTERM in this thread (and the threads it starts) and starts the
    // watcher. Until an operation is under way, both signals end the process at once.
    Interrupts();
    ~Interrupts();
    Interrupts(const Interrupts&) = delete;
    Interrupts& operator=(const Interrupts&) = delete;

    // The operation under way on api, or none (nullptr).
    void during(VESKA_ECR_INTERFACE::API_Interface* api);
    // What the abort request returned ("" when sent); false when none was sent.
    bool aborted(std::string* result) const;

  private:
    void watch();

    std::atomic<VESKA_ECR_INTERFACE::API_Interface*> api_{nullptr};
    std::atomic<bool> aborted_{false};
    std::atomic<bool> stop_{false};
    std::string abortResult_;
    pthread_t watcher_{};
    std::thread thread_;
};

// Releases every descriptor's exclusive mode and ends the process with the signal.
void QuitOnSignal(int sig);

}  // namespace ecr

#endif
