// The byte layer that every terminal-like platform shares: the transport
// seams, the keyboard that decodes a terminal's input, the renderer that
// draws the screen with escape sequences, the transcript for output that is
// not a terminal, and the recording: its writer, its reader, and the filter
// that lets through only the renderer's sequences of a recorded output. This
// header is the door of the terminal subsystem; a platform provides a
// ByteSource and a ByteWriter and gets the rest from here, and tells the
// keyboard which family of terminal it reads (KeyFamily, from TERM with
// keyFamilyOf), once at the start.
#pragma once

#include "terminal/byte_transport.h"
#include "terminal/cast_reader.h"
#include "terminal/cast_recorder.h"
#include "terminal/decoding_keyboard.h"
#include "terminal/key_decoder.h"
#include "terminal/output_filter.h"
#include "terminal/screen_sink_tee.h"
#include "terminal/terminal_renderer.h"
#include "terminal/transcript_sink.h"
