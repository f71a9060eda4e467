// One screen sink that hands every call to two others, in order: the page's
// terminal and its line log, or a terminal and its recording.
#pragma once

#include "console/console.h"

namespace tilkicano {

/// Forwards present(), bell() and beforeScroll() to `first`, then `second`.
class ScreenSinkTee : public ScreenSink {
 public:
  ScreenSinkTee(ScreenSink& first, ScreenSink& second) : first_(first), second_(second) {}

  void present(const Screen& screen) override {
    first_.present(screen);
    second_.present(screen);
  }
  void bell() override {
    first_.bell();
    second_.bell();
  }
  void beforeScroll(const Screen& screen) override {
    first_.beforeScroll(screen);
    second_.beforeScroll(screen);
  }

 private:
  ScreenSink& first_;
  ScreenSink& second_;
};

}  // namespace tilkicano
