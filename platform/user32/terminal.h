// SPDX-License-Identifier: MIT
// The controlling terminal a box is drawn on and answered from: raw mode while a box is up, the
// mode restored however the process ends, keys read, a drawing redrawn in place.
#pragma once

#include <memory>
#include <string>

#include "platform/user32/box_layout.h"
#include "platform/user32/keys.h"

namespace platform::user32 {

// The controlling terminal, in raw mode while this object lives; the mode it had is restored
// when it goes, and also when the process is ended by a signal while the box is up.
class Terminal {
 public:
  // Null when the process has no controlling terminal.
  static std::unique_ptr<Terminal> Open();
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void Write(const std::string& text);
  // Waits for the next key; End when the terminal is gone.
  Key ReadKey();
  // Draws (or redraws in place) a box drawn with DrawBox, centred on the terminal's width where
  // the cursor is; after a resize, on a cleared screen. Without attributes, each drawing
  // follows the last one.
  void Show(const std::string& frame);
  // The box is answered: it is cleared and the cursor put back where it was drawn; without
  // attributes it stays, with a blank line after it.
  void Finish();
  // How a box is drawn here: the terminal's width (80 when it does not say) and whether it takes
  // attributes (not when TERM is unset, empty or "dumb").
  BoxLook Look() const;

 private:
  explicit Terminal(int fd);
  int fd_;
  bool restore_ = false;
  unsigned char saved_[64] = {};  // the termios found, kept opaque here
  int shownLines_ = 0;
  bool resized_ = false;
};

}  // namespace platform::user32
