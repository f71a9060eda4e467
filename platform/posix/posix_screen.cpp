// The run's screen on a POSIX terminal and what the signals do to it.
#include "platform/posix/posix_screen.h"

namespace tilkicano {

PosixScreen::PosixScreen(PosixTerminal& terminal, long long tickNs, ProcessSignals* signals)
    : terminal_(terminal), signals_(signals), sleeping_(tickNs, [this] {
        if (signals_) signals_->checkpoint(*this);
      }) {
  if (terminal_.drawsScreen()) {
    TerminalRenderer::Options options;
    options.linuxConsole = keyFamilyOf(terminal_.options().term.c_str()) == KeyFamily::LinuxConsole;
    options.colour = !terminal_.options().noColour;
    renderer_.emplace(terminal_.writer(), terminal_.width(), terminal_.height(), options);
    restore_ = renderer_->restoreSequence();
    bytesOwed_ = true;
  } else {
    // A terminal that edits its own lines and shows the transcript has
    // echoed each answer and its line end already.
    TranscriptSink::Options options;
    options.answersEchoed = terminal_.echoesAnswers();
    transcript_.emplace(terminal_.writer(), options);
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

ScreenSink& PosixScreen::sink() {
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
  giveBack();
}

void PosixScreen::giveBack() {
  if (bytesOwed_) {
    bytesOwed_ = false;
    if (signals_ != nullptr) signals_->oweBytes(false);
    terminal_.writer().write(restore_);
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
  if (renderer_ && !finished_) renderer_->repaint();
}

}  // namespace tilkicano
