#include "app/ExitSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace kv {
namespace {

int pipeFds[2] = {-1, -1};

// How long the GUI thread may take to take up an exit signal. It can be held
// in a long step (a settings file of megabytes written at start); past this
// the signal ends the program as it would without a handler. Every stored
// file is replaced whole, so an end at any moment keeps each one whole.
constexpr unsigned kGraceSeconds = 3;
volatile sig_atomic_t pendingSignal = 0;

void onExitSignal(int sig)
{
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    (void)!::write(pipeFds[1], &b, 1);
    if (pendingSignal == 0) {
        pendingSignal = sig;
        ::alarm(kGraceSeconds);
    }
    errno = saved;
}

void onGraceOver(int)
{
    const int sig = pendingSignal != 0 ? int(pendingSignal) : SIGTERM;
    ::signal(sig, SIG_DFL);
    ::kill(::getpid(), sig);
}

constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

} // namespace

ExitSignals::ExitSignals(QObject* parent)
    : QObject(parent)
{
    if (pipeFds[0] < 0 && ::pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        ::alarm(0); // taken up: the orderly end runs its course
        unsigned char b = 0;
        int last = 0;
        while (::read(pipeFds[0], &b, 1) == 1)
            last = b;
        if (last)
            Q_EMIT exitRequested(last);
    });
    struct sigaction sa {};
    sa.sa_handler = onExitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
    struct sigaction grace {};
    grace.sa_handler = onGraceOver;
    sigemptyset(&grace.sa_mask);
    ::sigaction(SIGALRM, &grace, nullptr);
}

void ignoreFileSizeSignal()
{
    // A handler that does nothing rather than SIG_IGN: programs started
    // from here get the default back at exec, as a handler does not carry
    // over and an ignored signal would.
    struct sigaction sa {};
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGXFSZ, &sa, nullptr);
}

ExitSignals::~ExitSignals()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSignals)
        ::sigaction(sig, &sa, nullptr);
}

} // namespace kv

#include "moc_ExitSignals.cpp"
