// The run's screen on a POSIX terminal and what the signals do to it.
#include "platform/posix/posix_screen.h"

#include <sys/ioctl.h>

#include <ctime>

namespace tilkicano {

PosixScreen::PosixScreen(PosixTerminal& terminal, long long tickNs, ProcessSignals* signals,
                         LineAppender* recording)
    : terminal_(terminal), signals_(signals), sleeping_(tickNs, [this] {
        if (signals_) signals_->checkpoint(*this);
      }) {
  if (recording != nullptr) {
    CastHeader header;
    header.width = terminal_.width();
    header.height = terminal_.height();
    header.timestamp = static_cast<long long>(std::time(nullptr));
    header.term = terminal_.options().term;
    recorder_.emplace(terminal_.writer(), *recording, terminal_.source(), header);
    marks_.emplace(*recorder_);
  }
  if (terminal_.drawsScreen()) {
    TerminalRenderer::Options options;
    options.linuxConsole = keyFamilyOf(terminal_.options().term.c_str()) == KeyFamily::LinuxConsole;
    options.colour = !terminal_.options().noColour;
    renderer_.emplace(out(), terminal_.width(), terminal_.height(), options);
    restore_ = renderer_->restoreSequence();
    bytesOwed_ = true;
  } else {
    // A terminal that edits its own lines and shows the transcript has
    // echoed each answer and its line end already.
    TranscriptSink::Options options;
    options.answersEchoed = terminal_.echoesAnswers();
    transcript_.emplace(out(), options);
    if (options.answersEchoed) handover_.emplace(terminal_.keyboard(), *transcript_);
  }
  if (signals_ != nullptr) {
    signals_->prepareEmergency(terminal_.changedModes(), terminal_.options().outputFd, restore_);
    signals_->oweModes(true);
    signals_->oweBytes(bytesOwed_);
    terminal_.writer().setCheckpoint([this] { signals_->endIfAsked(*this); });
    terminal_.source().setCheckpoint([this] { return signals_->pending(); },
                                     [this] {
                                       signals_->checkpoint(*this);
                                       return signals_->takeBreak();
                                     });
  }
  if (marks_) {
    // The markers after the screen, so that each follows its question's bytes.
    marked_.emplace(renderer_ ? static_cast<ScreenSink&>(*renderer_) : *transcript_, *marks_);
  }
  // Only now, with the way back prepared, do the terminal's modes change: a
  // signal from outside at any moment of the start finds them owed.
  terminal_.takeBack();
}

PosixScreen::~PosixScreen() {
  giveBack();
  if (signals_ != nullptr) {
    terminal_.writer().setCheckpoint({});
    terminal_.source().setCheckpoint({}, {});
  }
}

ByteWriter& PosixScreen::out() {
  if (recorder_) return *recorder_;
  return terminal_.writer();
}

ScreenSink& PosixScreen::sink() {
  if (marked_) return *marked_;
  if (renderer_) return *renderer_;
  return *transcript_;
}

Keyboard& PosixScreen::keyboard() {
  if (handover_) return *handover_;
  return terminal_.keyboard();
}

Waiter& PosixScreen::waiter() {
  if (renderer_) return sleeping_;
  return noWaits_;
}

void PosixScreen::finish(const Screen& screen) {
  if (finished_) return;
  finished_ = true;
  if (renderer_) {
    // The last frame ends with the restore bytes.
    if (signals_ != nullptr) signals_->oweBytes(false);
    bytesOwed_ = false;
    renderer_->finish(screen);
  } else {
    transcript_->finish(screen);
  }
  if (marks_) marks_->ended();
  giveBack();
}

void PosixScreen::giveBack() {
  if (bytesOwed_) {
    bytesOwed_ = false;
    if (signals_ != nullptr) signals_->oweBytes(false);
    out().write(restore_);
  }
  if (signals_ != nullptr) signals_->oweModes(false);
  terminal_.giveBack();
}

void PosixScreen::takeBack() {
  terminal_.takeBack();
  if (signals_ != nullptr) signals_->oweModes(true);
  if (renderer_ && !finished_) {
    bytesOwed_ = true;
    if (signals_ != nullptr) signals_->oweBytes(true);
  }
}

void PosixScreen::repaint() {
  if (finished_) return;
  if (recorder_) {
    // A repaint follows a change of the window's size (or a continue): the
    // recording gets the terminal's size as it is now.
    winsize size{};
    if (ioctl(terminal_.options().outputFd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
        size.ws_row > 0) {
      recorder_->resized(size.ws_col, size.ws_row);
    }
  }
  if (renderer_) renderer_->repaint();
}

}  // namespace tilkicano
