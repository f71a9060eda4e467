// Placeholder until the renderer lands.
#include "console/terminal_renderer.h"

namespace tilkicano {
// Hands on to the constructor below with a value-initialised Options, so that the members are set
// in one place; a caller with its own options calls that one directly.
TerminalRenderer::TerminalRenderer(ByteWriter& out, int width, int height)
    : TerminalRenderer(out, width, height, Options{}) {}
TerminalRenderer::TerminalRenderer(ByteWriter& out, int width, int height, Options options)
    : out_(out), width_(width), height_(height), options_(options) {}
void TerminalRenderer::beforeScroll(const Screen&) {}
void TerminalRenderer::present(const Screen&) {}
void TerminalRenderer::bell() {}
void TerminalRenderer::repaint() {}
}  // namespace tilkicano
