// SPDX-License-Identifier: MIT
// `tidalix install` as a function: everything is checked before anything changes, and a step that
// fails has every change before it taken back, newest first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

// Lines of text in one buffer: an install of a million files tells a million of them.
class ReportLines {
 public:
  void push_back(const std::string& line) {
    starts_.push_back(text_.size());
    text_.append(line);
  }
  size_t size() const { return starts_.size(); }
  bool empty() const { return starts_.empty(); }
  std::string operator[](size_t k) const {
    size_t end = k + 1 < starts_.size() ? starts_[k + 1] : text_.size();
    return text_.substr(starts_[k], end - starts_[k]);
  }
  // Goes through the lines in order, each made for the asking.
  class Iterator {
   public:
    Iterator(const ReportLines* lines, size_t k) : lines_(lines), k_(k) {}
    std::string operator*() const { return (*lines_)[k_]; }
    Iterator& operator++() {
      ++k_;
      return *this;
    }
    bool operator!=(const Iterator& other) const { return k_ != other.k_; }

   private:
    const ReportLines* lines_;
    size_t k_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (size_t k = 0; k < size(); ++k) lines.push_back((*this)[k]);
    return lines;
  }

 private:
  std::string text_;
  std::vector<size_t> starts_;
};

struct InstallReport {
  ReportLines done;                 // what the install did, in order (machine's code page)
  std::string failure;              // what failed and why ("" when nothing did)
  bool checked = false;             // the checks passed, so the machine may have been changed
  bool over = false;                // the product was installed already: the install went over it
  std::vector<std::string> undone;  // what was taken back, newest first
  std::vector<std::string> stuck;   // what could not be taken back (the machine is then not as before)
};

struct InstallOptions {
  // Placeholder values that replace the computer's own ({bin}, in tests).
  Placeholders placeholders;
  // The uninstaller without a block ("": the one built beside the tool).
  std::string templatePath;
  // The folder the installer's user chose (UTF-8, absolute), in place of the manifest's
  // installFolder; "" = the manifest's.
  std::string installFolder;
  // Called before each change to the machine, with what it is about to do (tests).
  std::function<void(const std::string& step)> beforeChange;
};

// Installs the product into the current computer. False when a check or a step failed; then the
// machine is as it was before unless `stuck` says otherwise.
bool InstallProduct(const Manifest& manifest, const InstallOptions& options, InstallReport* report);

}  // namespace tidalix
