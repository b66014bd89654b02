// The interactive mode behind the Linux terminal front-end.
#include <cstdio>

#include "sandbox/modes.h"
#include "sandbox/options.h"
#include "sandbox/screen.h"

namespace sandbox {

int Serve(Session& session, int cols, int rows, const OnFrame& onFrame) {
    std::size_t frames = 0;
    // One frame without input runs before any command is read, so `last` holds a real record for
    // the first screen.
    FrameRecord last = session.Step({});
    onFrame(ScriptFrame{}, last);
    ++frames;
    // Redraws from `last` without running a frame, so a size change shows the same frame again.
    // The byte 0x1E marks the end of each screen.
    auto draw = [&] {
        Out(RenderTerminal(last.draw, session.World(kLogLines), last.status, frames, cols, rows,
                           "quenmarl-sandbox " QUENMARL_VERSION) +
            "\x1e");
    };
    draw();
    char buf[1024];
    while (std::fgets(buf, sizeof buf, stdin)) {
        std::string line = buf;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        if (line == "!quit") break;
        if (line.compare(0, 6, "!size ") == 0) {
            int c = 0, r = 0;
            if (std::sscanf(line.c_str() + 6, "%d %d", &c, &r) == 2 && c > 0 && r > 0) cols = c, rows = r;
        } else {
            Script s;
            std::string error;
            // A refused line, or an empty one, which parses to no frame, neither steps nor
            // redraws.
            if (!ParseScript(line, s, error) || s.frames.size() != 1) continue;
            last = session.Step(s.frames[0]);
            onFrame(s.frames[0], last);
            ++frames;
        }
        draw();
    }
    return 0;
}

}  // namespace sandbox
