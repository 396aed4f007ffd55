// SPDX-License-Identifier: MIT
// The machine's language: set at machine create, kept in machine.ini, and the language the
// platform draws its own standard buttons in, whatever the program's texts are.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/e2e.h"

namespace {

// Each case makes its own machine, packs the same Turkish product into it and cancels that
// uninstaller's first box, so what varies between the cases is the language given to machine
// create.
TEST(MachineLanguage, StandardButtonsSpeakTheMachinesLanguage) {
  struct {
    const char* language;
    std::vector<std::string> buttons;  // of the confirmation, an OK/Cancel box
  } cases[] = {
      {"en", {"OK", "Cancel"}},
      {"de", {"OK", "Abbrechen"}},
      {"fr", {"OK", "Annuler"}},
      {"es", {"Aceptar", "Cancelar"}},
      {"tr", {"Tamam", "\xC4\xB0ptal"}},
      {"ja", {"OK", "\xE3\x82\xAD\xE3\x83\xA3\xE3\x83\xB3\xE3\x82\xBB\xE3\x83\xAB"}},
      {"TR", {"Tamam", "\xC4\xB0ptal"}} /* the choice without regard to case */,
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    e2e::ManifestDir dir;
    std::string m = dir.dir() + "/m";
    // The code page is 1254 in every case, so the buttons expected cannot follow from it: ja runs
    // on it too.
    auto r = e2e::Tidalix({"machine", "create", m, "--codepage", "1254", "--language", c.language});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    std::ifstream ini(m + "/machine.ini");
    std::string text((std::istreambuf_iterator<char>(ini)), {});
    // machine.ini keeps the language in lower case, so TR must be found as language=tr. The cast
    // to unsigned char keeps std::tolower inside the range it is defined for.
    std::string lower = c.language;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(text.find("language=" + lower + "\n"), std::string::npos) << text;
    r = e2e::Tidalix(
        {"pack", e2e::Samples() + "/turkish-product/manifest.json", "--out", "C:\\K\\KALDIR.EXE", "--machine", m});
    ASSERT_EQ(r.status, 0) << e2e::Describe(r);
    std::string transcript = dir.dir() + "/t.jsonl";
    r = e2e::Tidalix({"run", m, "C:\\K\\KALDIR.EXE"},
                     {{"TIDALIX_ANSWERS", "CANCEL"}, {"TIDALIX_TRANSCRIPT", transcript}});
    EXPECT_EQ(r.status, 0) << e2e::Describe(r);
    std::ifstream in(transcript);
    std::string line;
    // The transcript holds one JSON object a line, and the first is the confirmation, which CANCEL
    // answers.
    ASSERT_TRUE(std::getline(in, line));
    nlohmann::json box = nlohmann::json::parse(line);
    EXPECT_EQ(box["buttons"], nlohmann::json(c.buttons));
    // 2 is IDCANCEL, the number Windows gives a Cancel button whatever its caption.
    EXPECT_EQ(box["answer"], 2) << "scripted answers are the same words in every language";
  }
  e2e::ManifestDir dir;
  auto r = e2e::Tidalix({"machine", "create", dir.dir() + "/x", "--language", "klingon"});
  EXPECT_EQ(r.status, 64);
  EXPECT_NE(r.err.find("\"klingon\" is not one of en, de, fr, es, tr, ja"), std::string::npos) << r.err;
}

}  // namespace
