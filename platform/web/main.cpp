// The page's entry: one conversation on the page's 80x25 xterm.js terminal.
// The screen stays as the conversation left it; the page starts the next
// conversation as a new instance of this program.
#include <emscripten.h>

#include "conversation/conversation.h"
#include "platform/web/page_reader.h"
#include "platform/web/page_recording.h"
#include "platform/web/page_terminal.h"
#include "platform/web/page_time.h"
#include "terminal/terminal.h"

#ifndef TILKICANO_TICK_NS
#error "TILKICANO_TICK_NS (the length of one wait tick in nanoseconds) must be defined"
#endif

namespace {

// clang-format off
// Tells the page that the run is over, with what the waits asked and took
// (the benchmark's figures), once every write before it is parsed.
EM_JS(void, pageEnded, (int lastLine, double ticksAsked, double tickNs, double runMs,
                        double blockedMs, double sleeps), {
  Module.tilkicanoEnded({lastLine: lastLine !== 0, ticksAsked, tickNs, runMs, blockedMs, sleeps});
});
// clang-format on

}  // namespace

int main() {
  using namespace tilkicano;
  constexpr int kWidth = 80;
  constexpr int kHeight = 25;

  PageWriter writer;
  PageWaiter waiter(TILKICANO_TICK_NS);
  PageByteSource source([&waiter] { waiter.restartSchedule(); });
  // The recording: the terminal's bytes with their times and the questions
  // marked, for the page's save control.
  PageRecordingFile recordingFile;
  CastHeader header;
  header.timestamp = pageTimestamp();
  header.term = "xterm-256color";
  CastRecorder recorder(writer, recordingFile, source, header);
  TerminalRenderer renderer(recorder, kWidth, kHeight, TerminalRenderer::Options{});
  QuestionMarks marks(recorder);
  // Beside the terminal, for a screen reader: the transcript for the page's
  // log, which the page keeps too as the recording's text (.txt), and the
  // answer for its answer field. Told of the waits, the transcript prints
  // each line once it is finished; its text stays the same as without them.
  tellEnglishTexts();
  PageLogWriter logWriter;
  TranscriptSink transcript(logWriter);
  WaitTellingWaiter waits(waiter, transcript);
  AnswerField answer;
  ScreenSinkTee readers(transcript, answer);
  ScreenSinkTee recorded(marks, readers);
  ScreenSinkTee sink(renderer, recorded);
  DecodingKeyboard keyboard(source);
  PageClock clock;
  Program program(sink, keyboard, clock, waits, kWidth, kHeight);
  waits.watch(program.console().screen());

  const double start = emscripten_get_now();
  const bool lastLine = program.run();
  const double runMs = emscripten_get_now() - start;
  renderer.finish(program.console().screen());  // ends with the restore bytes
  transcript.finish(program.console().screen());
  marks.ended();
  pageEnded(lastLine ? 1 : 0, static_cast<double>(waiter.ticksAsked()),
            static_cast<double>(TILKICANO_TICK_NS), runMs, source.blockedMs(),
            static_cast<double>(waiter.sleeps()));
  return 0;
}
