// SPDX-License-Identifier: MIT
// `tidalix install` as a function: everything is checked before anything changes, and a step that
// fails has every change before it taken back, newest first.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "tools/tidalix/manifest.h"

namespace tidalix {

// Lines of text in one buffer, each kept as the part it does not share with the line before
// it: an install of a million files tells a million lines, most of them the one before but for
// the last name. Every kRun-th line is kept whole, so that any line is found from the one
// kept whole before it.
class ReportLines {
 public:
  void push_back(const std::string& line);
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::string operator[](size_t k) const;
  std::vector<std::string> Lines() const;

  // Goes through the lines in order, each made from the one before it.
  class Iterator {
   public:
    Iterator(const ReportLines* lines, size_t k);
    const std::string& operator*() const { return line_; }
    Iterator& operator++();
    bool operator!=(const Iterator& other) const { return k_ != other.k_; }

   private:
    const ReportLines* lines_;
    size_t k_, at_ = 0;  // the line, and where the next one starts in text_
    std::string line_;
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }

 private:
  static constexpr size_t kRun = 64;
  // Makes the line at `*at` from `line` (the one before it), and moves `*at` past it.
  void Next(size_t* at, std::string* line) const;

  std::string text_;           // each line: the length it shares, its own part's length, its own part
  std::vector<size_t> whole_;  // where every kRun-th line starts
  std::string last_;           // the line added last
  size_t count_ = 0;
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
