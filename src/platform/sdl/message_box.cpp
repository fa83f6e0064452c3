#include "platform/sdl/message_box.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

// While a box is up, every process the game forks writes its number into
// this pipe (pthread_atfork), so that the signal handler can end the box's
// process with nothing but async-signal-safe calls.
int child_pipe[2] = {-1, -1};
volatile sig_atomic_t box_up = 0;
volatile sig_atomic_t quit_signal = 0;
struct sigaction before_term;
struct sigaction before_int;

void tell_parent_about_child() {
    if (box_up == 0) return;
    if (quit_signal != 0) _exit(1);  // asked to quit before the box opened
    const pid_t self = getpid();
    if (write(child_pipe[1], &self, sizeof self) != sizeof self) _exit(1);
}

bool default_action(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

void on_quit_signal(int signal_number, siginfo_t* info, void* context) {
    quit_signal = signal_number;
    pid_t child = 0;
    while (read(child_pipe[0], &child, sizeof child) == sizeof child) kill(child, SIGKILL);
    // SDL's handler (when it has one) turns the signal into its quit event.
    const struct sigaction& before = signal_number == SIGTERM ? before_term : before_int;
    if ((before.sa_flags & SA_SIGINFO) != 0) {
        before.sa_sigaction(signal_number, info, context);
    } else if (before.sa_handler != SIG_DFL && before.sa_handler != SIG_IGN) {
        before.sa_handler(signal_number);
    }
}

bool quit_already_requested() {
    if (SDL_WasInit(SDL_INIT_EVENTS) == 0) return false;
    SDL_PumpEvents();  // a pending signal or close request becomes SDL_QUIT
    return SDL_HasEvent(SDL_QUIT) == SDL_TRUE;
}

bool watch_quit_signals() {
    static bool fork_hook = false;
    if (!fork_hook && pthread_atfork(nullptr, nullptr, tell_parent_about_child) != 0) return false;
    fork_hook = true;
    if (pipe2(child_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
    quit_signal = 0;
    struct sigaction action = {};
    action.sa_sigaction = on_quit_signal;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaddset(&action.sa_mask, SIGTERM);
    sigaddset(&action.sa_mask, SIGINT);
    sigaction(SIGTERM, &action, &before_term);
    sigaction(SIGINT, &action, &before_int);
    box_up = 1;
    return true;
}

// Puts the signals back as they were. A signal whose action was to end the
// program (no SDL handler) does so now that the box is gone.
void stop_watching() {
    box_up = 0;
    sigaction(SIGTERM, &before_term, nullptr);
    sigaction(SIGINT, &before_int, nullptr);
    close(child_pipe[0]);
    close(child_pipe[1]);
    child_pipe[0] = child_pipe[1] = -1;
    const int signal_number = quit_signal;
    if (signal_number == 0) return;
    const struct sigaction& before = signal_number == SIGTERM ? before_term : before_int;
    if (default_action(before)) raise(signal_number);
}

}  // namespace

BoxEnd show_message_box(Uint32 flags, const char* caption, const char* text, SDL_Window* parent) {
    if (quit_already_requested()) return BoxEnd::quit_requested;
    const bool watching = watch_quit_signals();
    const int shown = SDL_ShowSimpleMessageBox(flags, caption, text, parent);
    const bool quit = watching && quit_signal != 0;
    if (watching) stop_watching();
    if (quit) return BoxEnd::quit_requested;
    return shown == 0 ? BoxEnd::closed : BoxEnd::failed;
}
