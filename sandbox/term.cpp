// quenmarl-sandbox-term: the terminal side of the sandbox's interactive mode, a native Linux
// program. Wine's console passes colour sequences on but counts their bytes as columns, so the
// sandbox's screen reaches the terminal through this program instead: it puts the terminal in
// raw mode, runs the command it is given (the sandbox with --serve WIDTH) with pipes, turns each
// key press into one script line for it and copies each screen it answers to the terminal.
//
//   quenmarl-sandbox-term LOG COMMAND ARGS...
//
// The command's standard error goes to the file LOG, shown after the terminal is restored.
// Each occurrence of the argument "{size}" in ARGS is replaced by the terminal's size, COLSxROWS;
// when the terminal is resized the command gets "!size COLS ROWS" and draws the screen again.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

termios gSaved;
bool gRaw = false;
int gWinchPipe[2] = {-1, -1};

void Restore() {
    if (!gRaw) return;
    const char leave[] = "\x1b[0m\x1b[?25h\x1b[?1049l";
    (void)!write(STDOUT_FILENO, leave, sizeof leave - 1);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSaved);
    gRaw = false;
}

// Ended by a signal (a closed terminal, kill): the terminal is handed back first.
void OnEnd(int sig) {
    Restore();
    signal(sig, SIG_DFL);
    raise(sig);
}

void OnWinch(int) {
    const char b = 'w';
    (void)!write(gWinchPipe[1], &b, 1);
}

struct Size {
    int cols = 80, rows = 24;
};

Size TerminalSize() {
    winsize ws{};
    Size s;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0 && ws.ws_row > 0) {
        s.cols = ws.ws_col;
        s.rows = ws.ws_row;
    }
    return s;
}

bool WriteAll(int fd, const std::string& s) {
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The script token of the key sequence at the front of `in`, and how many bytes it takes. 0
// bytes: the sequence is not complete yet. A token of "quit" ends the session; an empty token
// with a length skips bytes that name no key of the menu.
struct Parsed {
    std::string token;
    std::size_t length = 0;
};

Parsed ParseKey(const std::string& in, bool escapeComplete) {
    if (in.empty()) return {};
    const char c = in[0];
    if (c == 'q' || c == 'Q' || c == 3 || c == 4) return {"quit", 1};
    if (c == '\r' || c == '\n') return {"tap:ENTER", 1};
    if (c != 0x1b) return {"", 1};
    if (in.size() == 1) return escapeComplete ? Parsed{"tap:ESC", 1} : Parsed{};
    // CSI or SS3: ESC [ ... final byte, ESC O letter.
    if (in[1] == 'O') {
        if (in.size() < 3) return escapeComplete ? Parsed{"", 2} : Parsed{};
        const char f = in[2];
        const char* t = f == 'A'   ? "tap:UP"
                        : f == 'B' ? "tap:DOWN"
                        : f == 'C' ? "tap:RIGHT"
                        : f == 'D' ? "tap:LEFT"
                                   : "";
        return {t, 3};
    }
    if (in[1] != '[') return {"tap:ESC", 1};
    std::size_t k = 2;
    while (k < in.size() && (in[k] < 0x40 || in[k] > 0x7e)) ++k;
    if (k == in.size()) return escapeComplete ? Parsed{"", in.size()} : Parsed{};
    const std::string body = in.substr(2, k - 2);
    const char f = in[k];
    std::string t;
    if (f == 'A')
        t = "tap:UP";
    else if (f == 'B')
        t = "tap:DOWN";
    else if (f == 'C')
        t = "tap:RIGHT";
    else if (f == 'D')
        t = "tap:LEFT";
    else if (f == '~' && body == "17")
        t = "tap:F6";
    return {t, k + 1};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quenmarl-sandbox-term LOG COMMAND ARGS...\n");
        return 2;
    }
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::fprintf(stderr, "quenmarl-sandbox: interactive mode needs a terminal; use --script FILE\n");
        return 2;
    }
    const char* logPath = argv[1];
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0 || pipe(gWinchPipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    const Size start = TerminalSize();
    const std::string size = std::to_string(start.cols) + "x" + std::to_string(start.rows);
    std::vector<std::string> args;
    for (int i = 2; i < argc; ++i) args.push_back(std::strcmp(argv[i], "{size}") == 0 ? size : argv[i]);

    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 1;
    }
    if (child == 0) {
        dup2(toChild[0], STDIN_FILENO);
        dup2(fromChild[1], STDOUT_FILENO);
        const int log = open(logPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (log >= 0) dup2(log, STDERR_FILENO);
        // The child has no terminal: Wine must not take this one over.
        setsid();
        close(toChild[1]);
        close(fromChild[0]);
        std::vector<char*> cargv;
        for (auto& a : args) cargv.push_back(a.data());
        cargv.push_back(nullptr);
        execvp(cargv[0], cargv.data());
        std::perror("exec");
        _exit(127);
    }
    close(toChild[0]);
    close(fromChild[1]);
    signal(SIGPIPE, SIG_IGN);

    tcgetattr(STDIN_FILENO, &gSaved);
    termios raw = gSaved;
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw);
    gRaw = true;
    WriteAll(STDOUT_FILENO, "\x1b[?1049h\x1b[?25l\x1b[2J\x1b[HStarting the host double under Wine...");
    struct sigaction sa {};
    sa.sa_handler = OnWinch;
    sigaction(SIGWINCH, &sa, nullptr);
    for (const int sig : {SIGHUP, SIGTERM, SIGINT, SIGQUIT}) signal(sig, OnEnd);

    std::string keys, screen;
    bool quitting = false;
    for (;;) {
        pollfd fds[3] = {{STDIN_FILENO, POLLIN, 0}, {fromChild[0], POLLIN, 0}, {gWinchPipe[0], POLLIN, 0}};
        // A lone ESC is the Esc key once no further byte follows it soon.
        const int timeout = (!keys.empty() && keys[0] == 0x1b) ? 40 : -1;
        const int n = poll(fds, quitting ? 2 : 3, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buf[8192];
            const ssize_t got = read(fromChild[0], buf, sizeof buf);
            if (got <= 0) break;
            screen.append(buf, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = screen.find('\x1e')) != std::string::npos) {
                if (!quitting) WriteAll(STDOUT_FILENO, screen.substr(0, end));
                screen.erase(0, end + 1);
            }
        }
        if (quitting) continue;
        if (fds[2].revents & POLLIN) {
            char b[16];
            (void)!read(gWinchPipe[0], b, sizeof b);
            const Size now = TerminalSize();
            // The whole screen goes: the new one is drawn row by row.
            WriteAll(STDOUT_FILENO, "\x1b[2J");
            WriteAll(toChild[1], "!size " + std::to_string(now.cols) + " " + std::to_string(now.rows) + "\n");
        }
        const bool timedOut = n == 0;
        if (fds[0].revents & POLLIN) {
            char buf[256];
            const ssize_t got = read(STDIN_FILENO, buf, sizeof buf);
            if (got <= 0) break;
            keys.append(buf, static_cast<std::size_t>(got));
        }
        for (;;) {
            const Parsed p = ParseKey(keys, timedOut);
            if (p.length == 0) break;
            keys.erase(0, p.length);
            if (p.token == "quit") {
                WriteAll(toChild[1], "!quit\n");
                close(toChild[1]);
                quitting = true;
                break;
            }
            // One key press, one frame.
            if (!p.token.empty()) WriteAll(toChild[1], p.token + "\n");
        }
    }
    int status = 0;
    waitpid(child, &status, 0);
    Restore();
    if (FILE* log = std::fopen(logPath, "rb")) {
        char buf[4096];
        std::size_t got;
        while ((got = std::fread(buf, 1, sizeof buf, log)) > 0) (void)!write(STDERR_FILENO, buf, got);
        std::fclose(log);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}
