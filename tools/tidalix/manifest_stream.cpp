// SPDX-License-Identifier: MIT
// A manifest without a fault read as a stream: each element of its files array is checked into
// the manifest as soon as it is read and then dropped, so that a manifest of a million files is
// never held whole as JSON values, nor, read from its file, as text.
#include <cstddef>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tools/tidalix/manifest_fields.h"

namespace tidalix {
namespace manifest_detail {

// The manifest's JSON as json::parse reads it, except that each element of the top-level
// "files" array is checked into the manifest as soon as it has been read and is then dropped:
// the values of a manifest of a million files are never held at once. Whether an object holds a
// key twice is noted.
class FileStreamer : public nlohmann::json_sax<json> {
 public:
  FileStreamer(Issues& issues, Manifest* m) : issues_(issues), m_(m) {}
  json root;
  bool twice = false;

  bool null() override { return Value(json(nullptr)); }
  bool boolean(bool v) override { return Value(json(v)); }
  bool number_integer(number_integer_t v) override { return Value(json(v)); }
  bool number_unsigned(number_unsigned_t v) override { return Value(json(v)); }
  bool number_float(number_float_t v, const string_t&) override { return Value(json(v)); }
  bool string(string_t& v) override { return Value(json(std::move(v))); }
  bool binary(binary_t& v) override { return Value(json::binary(std::move(v))); }
  bool start_object(std::size_t) override { return Open(json::object()); }
  bool key(string_t& k) override {
    if (stack_.back()->contains(k)) twice = true;
    keys_.back() = std::move(k);
    return true;
  }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(json::array()); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Whether the next value is an element of the files array.
  bool InFiles() const { return files_ != nullptr && stack_.size() == 2 && stack_.back() == files_; }
  // Puts `v` where the next value goes, and gives where it went.
  json* Put(json&& v) {
    if (stack_.empty()) {
      root = std::move(v);
      return &root;
    }
    json& top = *stack_.back();
    if (InFiles()) {
      element_ = std::move(v);
      return &element_;
    }
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    json& slot = top[keys_.back()];
    slot = std::move(v);
    return &slot;
  }
  void Deliver() {
    ReadFile(issues_, element_, next_++, m_);
    element_ = json();
  }
  bool Value(json&& v) {
    bool element = InFiles();
    Put(std::move(v));
    if (element) Deliver();
    return true;
  }
  bool Open(json&& v) {
    bool files = stack_.size() == 1 && stack_.back()->is_object() && keys_.back() == "files" && v.is_array();
    json* at = Put(std::move(v));
    if (files) files_ = at;
    stack_.push_back(at);
    keys_.emplace_back();
    return true;
  }
  bool Close() {
    json* closed = stack_.back();
    stack_.pop_back();
    keys_.pop_back();
    if (closed == &element_ && InFiles()) Deliver();
    return true;
  }

  Issues& issues_;
  Manifest* m_;
  std::vector<json*> stack_;       // the arrays and objects being read, outermost first
  std::vector<std::string> keys_;  // the key of each object's member being read
  json* files_ = nullptr;          // the files array (kept empty)
  json element_;                   // the element of it being read
  size_t next_ = 0;                // its index
};

// A manifest file as the parser takes it, a character at a time from a buffer of it.
class Pieces {
 public:
  explicit Pieces(HostFileReader* file) : file_(file) {}
  bool AtEnd() {
    if (at_ < size_) return false;
    at_ = 0;
    size_ = file_->Read(buffer_, sizeof buffer_);
    return size_ == 0;
  }
  const char& Current() const { return buffer_[at_]; }
  void Next() { ++at_; }

 private:
  HostFileReader* file_;
  char buffer_[65536];
  size_t at_ = 0, size_ = 0;
};

// An input iterator over Pieces; the one made without them is the end.
class PieceIterator {
 public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  explicit PieceIterator(Pieces* pieces = nullptr) : pieces_(pieces) {}
  reference operator*() const { return pieces_->Current(); }
  PieceIterator& operator++() {
    pieces_->Next();
    return *this;
  }
  PieceIterator operator++(int) {
    PieceIterator before = *this;
    pieces_->Next();
    return before;
  }
  bool operator==(const PieceIterator& other) const { return Ended() == other.Ended(); }
  bool operator!=(const PieceIterator& other) const { return !(*this == other); }

 private:
  bool Ended() const { return pieces_ == nullptr || pieces_->AtEnd(); }
  Pieces* pieces_;
};

bool StreamManifest(const std::string& text, Manifest* m) {
  Issues issues;
  FileStreamer streamer(issues, m);
  if (!json::sax_parse(text, &streamer) || streamer.twice) return false;
  CheckManifest(streamer.root, JsonPlaces{}, m, issues);
  return issues.empty();
}

bool StreamManifest(HostFileReader* file, Manifest* m) {
  Issues issues;
  FileStreamer streamer(issues, m);
  auto pieces = std::make_unique<Pieces>(file);
  if (!json::sax_parse(PieceIterator(pieces.get()), PieceIterator(), &streamer) || streamer.twice || file->failed())
    return false;
  CheckManifest(streamer.root, JsonPlaces{}, m, issues);
  return issues.empty();
}

}  // namespace manifest_detail
}  // namespace tidalix
