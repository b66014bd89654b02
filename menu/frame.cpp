// The per-frame work: the host's own frame first, then the menu.

static void QUENMARL_THISCALL OnFrame(void* frame) {
    HostFrameFunction(frame);
}
