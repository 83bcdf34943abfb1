#include "tools/ecr/Interrupts.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>

namespace ecr {

// Interrupted in the middle of an operation, the library never closes its line, and a pty's
// exclusive mode would then outlive this process and refuse the next run. Every descriptor is
// released before going; ioctl on a non-tty does nothing.
void QuitOnSignal(int sig) {
    for (int fd = 3; fd < 1024; ++fd) (void)ioctl(fd, TIOCNXCL);
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
}

namespace {

sigset_t watched() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGUSR1);  // the end of the watch
    return set;
}

}  // namespace

Interrupts::Interrupts() {
    sigset_t set = watched();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    thread_ = std::thread([this] { watch(); });
    watcher_ = thread_.native_handle();
}

Interrupts::~Interrupts() {
    stop_ = true;
    pthread_kill(watcher_, SIGUSR1);
    thread_.join();
    sigset_t set = watched();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

void Interrupts::during(VESKA_ECR_INTERFACE::API_Interface* api) {
    api_ = api;
}

bool Interrupts::aborted(std::string* result) const {
    if (!aborted_) return false;
    if (result != nullptr) *result = abortResult_;
    return true;
}

void Interrupts::watch() {
    sigset_t set = watched();
    for (;;) {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) continue;
        if (sig == SIGUSR1) {
            if (stop_) return;
            continue;
        }
        VESKA_ECR_INTERFACE::API_Interface* api = api_;
        if (sig != SIGINT || api == nullptr || aborted_) QuitOnSignal(sig);
        std::cerr << "veska-ecr: interrupted: abort request sent; waiting for the terminal's "
                     "answer (Ctrl-C again quits)\n";
        api->Abort("", &abortResult_);
        aborted_ = true;
        if (!abortResult_.empty())
            std::cerr << "veska-ecr: the abort request could not be sent: " << abortResult_ << "\n";
    }
}

}  // namespace ecr
