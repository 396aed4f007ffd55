// SPDX-License-Identifier: MIT
// Writing and reading the uninstall data block (see block.h).
#include "tools/tidalix/block.h"

#include <cstdio>
#include <cstring>

namespace tidalix {
namespace {

void Put16(std::string* out, uint32_t v) {
  out->push_back(static_cast<char>(v & 0xFF));
  out->push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string* out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}
void PutText(std::string* out, const std::string& text) {
  Put16(out, static_cast<uint32_t>(text.size()));
  out->append(text);
}
void PutChunk(std::string* out, uint32_t tag, const std::string& body) {
  Put32(out, tag);
  Put32(out, static_cast<uint32_t>(body.size()));
  out->append(body);
}
void PutKey(std::string* out, const BlockKey& key) {
  Put32(out, key.root);
  PutText(out, key.subkey);
}

std::string Hex(uint64_t v, int width = 0) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "0x%0*llX", width, static_cast<unsigned long long>(v));
  return buf;
}

std::string TagName(uint32_t tag) {
  switch (tag & 0xFFFF) {
    case TAG_MESSAGES: return "TAG_MESSAGES";
    case TAG_FILES: return "TAG_FILES";
    case TAG_SHORTCUTS: return "TAG_SHORTCUTS";
    case TAG_REGKEYS: return "TAG_REGKEYS";
    case TAG_REGKEY: return "TAG_REGKEY";
    case TAG_END: return "TAG_END";
    default: return "unknown";
  }
}

// Reads from the whole image as the loader reads its file: reads inside a body are unchecked,
// so a short read at the end of the file leaves zeros and is only noted. A text keeps only the
// bytes the file has: the zeros after them end it for the loader as well, and a small damaged
// file cannot make the report large.
class Reader {
 public:
  Reader(const std::string& image, uint64_t pos) : image_(image), pos_(pos) {}
  uint64_t pos() const { return pos_; }
  void Seek(uint64_t p) { pos_ = p; }
  bool Bytes(size_t n, std::string* out) {
    size_t have = pos_ >= image_.size() ? 0 : std::min<uint64_t>(n, image_.size() - pos_);
    out->assign(image_, have ? pos_ : 0, have);
    pos_ += n;
    return have == n;
  }
  bool U16(uint32_t* v) { return Int(2, v); }
  bool U32(uint32_t* v) { return Int(4, v); }

 private:
  bool Int(size_t n, uint32_t* v) {
    size_t have = pos_ >= image_.size() ? 0 : std::min<uint64_t>(n, image_.size() - pos_);
    *v = 0;
    for (size_t i = 0; i < have; ++i)
      *v |= static_cast<uint32_t>(static_cast<unsigned char>(image_[pos_ + i])) << (8 * i);
    pos_ += n;
    return have == n;
  }
  const std::string& image_;
  uint64_t pos_;
};

struct Body {
  Reader* r;
  uint64_t end;  // where the chunk's body ends
  bool overran = false;
  void Check() {
    if (r->pos() > end) overran = true;
  }
};

std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '\n') q += "\\n";
    else if (c == '\r') q += "\\r";
    else if (c == '\t') q += "\\t";
    else if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      q += b;
    } else q += static_cast<char>(c);
  }
  return q + "\"";
}

std::string FlagText(uint8_t flags) {
  std::string t;
  if (flags & FE_SHARED) t += " shared";
  if (flags & FE_FONT) t += " font";
  if (flags & FE_SELFREG) t += " selfreg";
  constexpr unsigned kKnown = FE_SHARED | FE_FONT | FE_SELFREG;
  if (flags & ~kKnown) t += " other:" + Hex(flags & ~kKnown, 2);
  return t.empty() ? " -" : t;
}

}  // namespace

std::string RootName(uint32_t root) {
  switch (root) {
    case 0x80000000: return "HKEY_CLASSES_ROOT";
    case 0x80000001: return "HKEY_CURRENT_USER";
    case 0x80000002: return "HKEY_LOCAL_MACHINE";
    case 0x80000003: return "HKEY_USERS";
    case 0x80000005: return "HKEY_CURRENT_CONFIG";
    default: return "";
  }
}

uint32_t RootValue(const std::string& name) {
  static const struct {
    const char* longName;
    const char* shortName;
    uint32_t value;
  } kRoots[] = {{"HKEY_CLASSES_ROOT", "HKCR", 0x80000000},
                {"HKEY_CURRENT_USER", "HKCU", 0x80000001},
                {"HKEY_LOCAL_MACHINE", "HKLM", 0x80000002},
                {"HKEY_USERS", "HKU", 0x80000003},
                {"HKEY_CURRENT_CONFIG", "HKCC", 0x80000005}};
  for (const auto& r : kRoots)
    if (name == r.longName || name == r.shortName) return r.value;
  return 0;
}

BlockFileSource FilesOf(const BlockContent& c) {
  return {c.files.size(), [&c](size_t k, BlockFile* out) {
            *out = c.files[k];
            return true;
          }};
}

bool AppendBlock(const BlockContent& c, const BlockFileSource& files, std::string* out) {
  const size_t start = out->size();
  std::string body;
  Put16(&body, 1);
  Put16(&body, static_cast<uint32_t>(c.texts.size()));
  for (const std::string& t : c.texts) PutText(&body, t);
  PutChunk(out, TAG_MESSAGES, body);

  bool inList = c.keys.size() > REGKEY_SPARE_SLOTS;
  body.clear();
  Put32(&body, inList ? static_cast<uint32_t>(c.keys.size()) : 0);
  if (inList)
    for (const BlockKey& k : c.keys) PutKey(&body, k);
  PutChunk(out, TAG_REGKEYS, body);

  // The files' chunk is written in place, its length filled in once its body is there.
  Put32(out, TAG_FILES);
  const size_t length = out->size();
  Put32(out, 0);
  Put32(out, static_cast<uint32_t>(files.count));
  BlockFile f;
  for (size_t k = 0; k < files.count; ++k) {
    if (!files.at(k, &f)) {
      out->resize(start);
      return false;
    }
    PutText(out, f.folder);
    PutText(out, f.name);
    out->push_back(static_cast<char>(f.flags));
  }
  uint32_t bodyLength = static_cast<uint32_t>(out->size() - length - 4);
  for (int i = 0; i < 4; ++i) (*out)[length + i] = static_cast<char>((bodyLength >> (8 * i)) & 0xFF);

  body.clear();
  Put32(&body, static_cast<uint32_t>(c.shortcuts.size()));
  for (const BlockShortcut& s : c.shortcuts) {
    PutText(&body, s.folder);
    PutText(&body, s.name);
  }
  PutChunk(out, TAG_SHORTCUTS, body);

  if (!inList) {
    for (const BlockKey& k : c.keys) {
      body.clear();
      PutKey(&body, k);
      PutChunk(out, TAG_REGKEY, body);
    }
  }
  PutChunk(out, TAG_END, "");
  return true;
}

std::string EncodeBlock(const BlockContent& c) {
  std::string out;
  AppendBlock(c, FilesOf(c), &out);
  return out;
}

std::vector<size_t> FindMarkers(const std::string& image) {
  std::vector<size_t> found;
  for (size_t at = image.find(kMarker, 0, kMarkerSize); at != std::string::npos;
       at = image.find(kMarker, at + 1, kMarkerSize))
    found.push_back(at);
  return found;
}

void ReadChunks(const std::string& image, uint64_t offset, std::string (*toUtf8)(const std::string&, unsigned),
                unsigned cp, BlockReport* rep) {
  auto show = [&](const std::string& s) { return Quote(toUtf8 ? toUtf8(s, cp) : s); };
  auto fail = [&](uint64_t at, const std::string& why) {
    rep->ok = false;
    rep->failure = "at offset " + Hex(at) + ": " + why + "; loading stops with ERR_BAD_DATA (slot 8)";
  };
  Reader r(image, offset);
  bool sawRegKeys = false;
  for (;;) {
    ChunkReport chunk;
    chunk.offset = r.pos();
    uint32_t tag = 0, length = 0;
    bool whole = r.U32(&tag);
    whole = r.U32(&length) && whole;
    if (!whole) {
      fail(chunk.offset, chunk.offset >= image.size()
                             ? std::string("no chunk header: the stream ends at the end of the file without TAG_END")
                             : "chunk header cut short by the end of the file");
      return;
    }
    chunk.tag = tag;
    chunk.length = length;
    chunk.name = TagName(tag);
    if ((tag >> 16) != 0) chunk.lines.push_back("high 16 bits of the tag are not zero (ignored)");
    uint64_t bodyStart = r.pos();
    uint64_t next = bodyStart + length;
    uint32_t low = tag & 0xFFFF;
    if (length == 0) {
      if (low != TAG_END) chunk.lines.push_back("no body: not interpreted");
      rep->chunks.push_back(chunk);
      if (low == TAG_END) {
        rep->ok = true;
        return;
      }
      continue;
    }
    if (next > image.size()) {
      rep->chunks.push_back(chunk);
      fail(chunk.offset, "the chunk's length " + std::to_string(length) + " reaches past the end of the file");
      return;
    }
    Body b{&r, next};
    std::string damage;  // set when the loader refuses the chunk
    const std::string pastEnd = " (runs past the end of the file: the rest reads as zeros)";
    auto entryTexts = [&](const std::string& what, uint32_t i, std::string* folder, std::string* name) {
      uint32_t fl = 0, nl = 0;
      r.U16(&fl);
      r.Bytes(fl, folder);
      r.U16(&nl);
      r.Bytes(nl, name);
      if (damage.empty() && size_t(fl) + 1 + nl + 1 > STAGING_SIZE)
        damage = what + " " + std::to_string(i) + ": folder and name take " + std::to_string(fl + nl + 2) +
                 " bytes with their NULs, more than the 520-byte staging buffer";
    };
    auto countFits = [&](uint32_t count, uint32_t perEntry, const std::string& what) {
      uint64_t room = length >= 4 ? length - 4 : 0;
      if (static_cast<uint64_t>(count) * perEntry > room) {
        damage = what + " count " + std::to_string(count) + " is larger than the chunk's length " +
                 std::to_string(length) + " allows (" + std::to_string(perEntry) + " bytes each at least)";
        return false;
      }
      return true;
    };
    auto readKeys = [&](uint32_t n, uint32_t first) {
      for (uint32_t i = 0; i < n; ++i) {
        BlockKey k;
        uint32_t sl = 0;
        r.U32(&k.root);
        r.U16(&sl);
        bool whole = r.Bytes(sl, &k.subkey);
        if (damage.empty() && size_t(sl) + 1 > STAGING_SIZE)
          damage = "key " + std::to_string(first + i) + ": subkey of " + std::to_string(sl) +
                   " bytes does not fit the 520-byte staging buffer";
        std::string root = RootName(k.root);
        chunk.lines.push_back("key " + std::to_string(first + i) + ": " + (root.empty() ? Hex(k.root, 8) : root) + " " +
                              show(k.subkey) + (whole ? "" : pastEnd) + (k.subkey.empty() ? " (empty: skipped)" : ""));
        rep->content.keys.push_back(k);
      }
    };
    switch (low) {
      case TAG_MESSAGES: {
        uint32_t lists = 0, count = 0;
        r.U16(&lists);
        chunk.lines.push_back("lists: " + std::to_string(lists) + (lists > 1 ? " (only list 0 is read)" : ""));
        if (lists >= 1) {
          r.U16(&count);
          chunk.lines.push_back("list 0: " + std::to_string(count) + " texts" +
                                (count == 0 ? " (the table stays absent)" : ""));
          // The two counts take 4 bytes and each text at least its 2-byte length.
          if (count > 0 && static_cast<uint64_t>(count) * 2 + 4 > length) {
            damage = "text count " + std::to_string(count) + " is larger than the chunk's length " +
                     std::to_string(length) + " allows (2 bytes each at least)";
            break;
          }
          std::vector<std::string> texts;
          for (uint32_t i = 0; i < count; ++i) {
            uint32_t tl = 0;
            std::string t;
            r.U16(&tl);
            bool whole = r.Bytes(tl, &t);
            chunk.lines.push_back("slot " + std::to_string(i) + ": " + show(t) + (whole ? "" : pastEnd));
            texts.push_back(t);
          }
          if (count > 0) rep->content.texts = texts;
        }
        break;
      }
      case TAG_FILES: {
        uint32_t count = 0;
        r.U32(&count);
        chunk.lines.push_back("files: " + std::to_string(count));
        rep->content.files.clear();
        if (!countFits(count, MIN_FILE_RECORD, "file")) break;
        for (uint32_t i = 0; i < count && damage.empty(); ++i) {
          BlockFile f;
          entryTexts("file", i, &f.folder, &f.name);
          std::string flag;
          r.Bytes(1, &flag);
          f.flags = flag.empty() ? 0 : static_cast<uint8_t>(flag[0]);
          chunk.lines.push_back("file " + std::to_string(i) + ": folder " + show(f.folder) + " name " + show(f.name) +
                                " flags" + FlagText(f.flags) + (f.name.empty() ? " (folder entry)" : ""));
          rep->content.files.push_back(f);
        }
        break;
      }
      case TAG_SHORTCUTS: {
        uint32_t count = 0;
        r.U32(&count);
        chunk.lines.push_back("shortcuts: " + std::to_string(count));
        rep->content.shortcuts.clear();
        if (!countFits(count, MIN_SHORTCUT_RECORD, "shortcut")) break;
        for (uint32_t i = 0; i < count && damage.empty(); ++i) {
          BlockShortcut s;
          entryTexts("shortcut", i, &s.folder, &s.name);
          chunk.lines.push_back("shortcut " + std::to_string(i) + ": folder " + show(s.folder) + " name " +
                                show(s.name));
          rep->content.shortcuts.push_back(s);
        }
        break;
      }
      case TAG_REGKEYS: {
        uint32_t count = 0;
        r.U32(&count);
        chunk.lines.push_back("keys: " + std::to_string(count));
        if (sawRegKeys) rep->warnings.push_back("a repeated TAG_REGKEYS drops the keys read before it");
        sawRegKeys = true;
        rep->content.keys.clear();
        if (!countFits(count, MIN_REGKEY_RECORD, "key")) break;
        readKeys(count, 0);
        break;
      }
      case TAG_REGKEY:
        if (!sawRegKeys)
          rep->warnings.push_back("TAG_REGKEY at " + Hex(chunk.offset) + " comes before any TAG_REGKEYS");
        if (length < MIN_REGKEY_RECORD) {
          damage = "TAG_REGKEY of " + std::to_string(length) + " bytes is shorter than a key (" +
                   std::to_string(MIN_REGKEY_RECORD) + " bytes at least)";
          break;
        }
        readKeys(1, static_cast<uint32_t>(rep->content.keys.size()));
        break;
      case TAG_END: chunk.lines.push_back("body of " + std::to_string(length) + " bytes skipped"); break;
      default: chunk.lines.push_back("unknown tag: body of " + std::to_string(length) + " bytes skipped"); break;
    }
    b.Check();
    if (damage.empty() && b.overran)
      rep->warnings.push_back(chunk.name + " at " + Hex(chunk.offset) +
                              ": its content reaches past the chunk's length; "
                              "the next chunk is still read where the length puts it");
    else if (damage.empty() && r.pos() < next && low != TAG_END && low != TAG_MESSAGES && low >= TAG_MESSAGES &&
             low <= TAG_REGKEY)
      rep->warnings.push_back(chunk.name + " at " + Hex(chunk.offset) + ": " + std::to_string(next - r.pos()) +
                              " bytes of the body are not used");
    rep->chunks.push_back(chunk);
    if (!damage.empty()) {
      fail(chunk.offset, damage);
      return;
    }
    r.Seek(next);
    if (low == TAG_END) {
      rep->ok = true;
      return;
    }
  }
}

BlockReport ReadBlock(const std::string& image, std::string (*toUtf8)(const std::string&, unsigned), unsigned cp) {
  BlockReport rep;
  std::vector<size_t> markers = FindMarkers(image);
  if (markers.empty()) {
    rep.failure = std::string("the marker \"") + kMarker + "\" does not occur in the file";
    return rep;
  }
  size_t at = markers[0] + kMarkerSize;
  if (at + 4 > image.size()) {
    rep.failure = "the file ends inside the DataLocator";
    return rep;
  }
  for (int i = 0; i < 4; ++i)
    rep.locatorOffset |= static_cast<uint32_t>(static_cast<unsigned char>(image[at + i])) << (8 * i);
  // A block's own texts may hold the marker's bytes; only an occurrence in the executable, before
  // the block, can be the locator, and there it must be the only one.
  size_t inExecutable = 0;
  for (size_t m : markers)
    if (rep.locatorOffset == 0 || m < rep.locatorOffset) ++inExecutable;
  if (inExecutable != 1) {
    rep.failure = std::string("the marker \"") + kMarker + "\" occurs " + std::to_string(inExecutable) + " times";
    return rep;
  }
  rep.attached = rep.locatorOffset != 0;
  if (!rep.attached) {
    rep.failure = "no block attached (DataLocator offset 0): the uninstaller exits with -1 and shows nothing";
    return rep;
  }
  if (rep.locatorOffset >= image.size()) {
    rep.failure = "the DataLocator offset " + Hex(rep.locatorOffset) + " is not inside the file (" +
                  std::to_string(image.size()) + " bytes); loading stops with ERR_BAD_DATA (slot 8)";
    return rep;
  }
  ReadChunks(image, rep.locatorOffset, toUtf8, cp, &rep);
  return rep;
}

}  // namespace tidalix
