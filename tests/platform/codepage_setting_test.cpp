// The codepage setting through the real library. Each case of the table below runs this
// program again with its value of DORVANE_CODEPAGE, and DORVANE_TEST_EXPECTED_ERROR holding
// the error every method that converts text must then give ("" for a code page that is taken).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "library_fixture.h"
#include "own_process.h"

namespace dorvane::testing {
namespace {

class CodePageSettingTest : public LibraryTest {};

TEST_F(CodePageSettingTest, RefusedCodePagesFailEveryCallThatConvertsText) {
  const char* setting = std::getenv("DORVANE_CODEPAGE");
  const char* expected_error = std::getenv("DORVANE_TEST_EXPECTED_ERROR");
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  ASSERT_TRUE(setting != nullptr && expected_error != nullptr);
  WriteFile(dir / "plain.txt", "plain");
  const struct {
    const char* method;
    std::vector<std::string> args;
  } calls[] = {
      {"FileMD5", {dir / "plain.txt"}},
      {"FLCript", {dir / "plain.txt", dir / "out", "key"}},
      {"PropertyInt", {}},
  };
  for (const auto& call : calls) {
    SCOPED_TRACE(call.method);
    host::CallOutcome outcome;
    if (std::string(call.method) == "PropertyInt") {
      // Writing text to the property converts it too.
      const std::u16string text = u"15";
      THostValue value = host::TextValue(text);
      outcome.ok = component->WriteProperty(0, &value);
      outcome.error = TheLibrary().LastError();
    } else {
      outcome = Call(call.method, call.args);
    }
    EXPECT_EQ(host::Utf8(outcome.error), expected_error);
    EXPECT_EQ(outcome.ok, *expected_error == '\0');
  }
  // Nothing was written where the call failed.
  EXPECT_EQ(std::filesystem::exists(dir / "out"), *expected_error == '\0');
}

/// The path of a name inside the directory, the name given as bytes of the code page.
std::filesystem::path Named(const TempDir& dir, const std::string& bytes) {
  return dir.path() / std::filesystem::path(bytes);
}

TEST_F(CodePageSettingTest, PathsTheCodePageCannotHoldAreRefused) {
  if (!InOwnProcess()) GTEST_SKIP() << "a case of the table below";
  const std::string code_page = std::getenv("DORVANE_CODEPAGE");
  ASSERT_TRUE(code_page == "CP1251" || code_page == "CP1252");
  const bool western = code_page == "CP1252";
  // Files with the names a nearest equivalent would reach, and résumé.txt as CP1252 names it.
  WriteFile(dir / "notes.bin", "notes");
  WriteFile(dir / "resume.txt", "resume");
  WriteFile(Named(dir, "r\xE9sum\xE9.txt"), "r\xE9sum\xE9");
  WriteFile(dir / "plain", "plain");
  const auto refusal = [&](const std::string& path) {
    return "Cannot use the path \"" + path + "\": code page " + code_page +
           " (the codepage setting) has no exact form of some of its characters";
  };
  const struct {
    const char* name;
    std::string path;  // UTF-8, as the script gives it
    bool exact;        // the code page holds every character
  } rows[] = {
      {"ō is in neither", dir / "nōtes.bin", false},
      {"é only in CP1252", dir / "résumé.txt", western},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const auto digest = Call("FileMD5", {row.path});
    const auto encrypted = Call("FLCript", {dir / "plain", row.path, "k"});
    const auto packed = Call("PackFile", {dir / "plain", row.path + ".7z"});
    const auto decrypted = Call("FLDeCript", {row.path, dir / "out", "k"});
    if (row.exact) {
      EXPECT_TRUE(digest.ok) << host::Utf8(digest.error);
      EXPECT_EQ(digest.text, u"D2AF6B12F1275692AD0BE9FA57435CD7") << "the file named r\xE9sum\xE9";
      EXPECT_TRUE(encrypted.ok) << host::Utf8(encrypted.error);
      EXPECT_TRUE(decrypted.ok) << host::Utf8(decrypted.error);
      EXPECT_EQ(ReadFile(dir / "out"), "plain");
      std::filesystem::remove(dir / "out");
    } else {
      for (const auto* outcome : {&digest, &encrypted, &packed, &decrypted}) {
        EXPECT_FALSE(outcome->ok);
        EXPECT_EQ(host::Utf8(outcome->error),
                  refusal(row.path + (outcome == &packed ? ".7z" : "")));
      }
    }
    EXPECT_EQ(ReadFile(dir / "notes.bin"), "notes");
    EXPECT_EQ(ReadFile(dir / "resume.txt"), "resume");
    EXPECT_FALSE(std::filesystem::exists(dir / "out"));
  }

  // A key is bytes, not a name: a letter the code page lacks still becomes its nearest one.
  WriteFile(dir / "zeros", std::string(3, '\0'));
  const auto keyed = Call("FLCript", {dir / "zeros", dir / "keyed", "ō"});
  ASSERT_TRUE(keyed.ok) << host::Utf8(keyed.error);
  // Its nearest equivalent where the locale knows one, else the default character.
  const std::string keyed_bytes = ReadFile(dir / "keyed");
  EXPECT_TRUE(keyed_bytes == "ooo" || keyed_bytes == "???") << keyed_bytes;

  // Packing stores names as UTF-16: a file name that is not text of the code page is refused
  // rather than stored as another name.
  const std::string invalid = western ? "bad\x81.txt" : "bad\x98.txt";
  WriteFile(Named(dir, "tree/" + invalid), "x");
  const auto packed = Call("PackDir", {dir / "tree", dir / "tree.7z"});
  EXPECT_FALSE(packed.ok);
  EXPECT_EQ(host::Utf8(packed.error).substr(0, 12), "Cannot pack ");
  EXPECT_NE(host::Utf8(packed.error).find("its name is not text of code page " + code_page),
            std::string::npos)
      << host::Utf8(packed.error);
  EXPECT_FALSE(std::filesystem::exists(dir / "tree.7z"));
}

constexpr char kWideError[] =
    "a code page of 8-bit text, such as CP1251: paths and keys need one of one or two bytes a "
    "character";

/// A value of the setting and what the error it gives says it must be (nothing for one that is
/// taken).
/// The paths test needs a Western or Cyrillic code page.
OwnProcessCase SettingCase(const char* name, const char* setting, const std::string& error = "") {
  const std::string code_page = setting;
  const bool paths = code_page == "CP1251" || code_page == "CP1252";
  return {name,
          paths ? "CodePageSettingTest.*" : "CodePageSettingTest.Refused*",
          {{"DORVANE_CODEPAGE", setting},
           {"DORVANE_TEST_EXPECTED_ERROR",
            error.empty() ? ""
                          : "The setting codepage = \"" + code_page +
                                "\" of the environment variable DORVANE_CODEPAGE is not valid: it "
                                "must be " +
                                error + ". Correct the value or remove the setting."}}};
}

INSTANTIATE_TEST_SUITE_P(CodePage, OwnProcessTest,
                         ::testing::Values(SettingCase("CP1251", "CP1251"),
                                           SettingCase("CP1252", "CP1252"),
                                           SettingCase("UTF_8", "UTF-8"),
                                           SettingCase("UTF_16", "UTF-16", kWideError),
                                           SettingCase("UTF_16LE", "UTF-16LE", kWideError),
                                           SettingCase("UTF_32", "UTF-32", kWideError),
                                           SettingCase("UCS_2", "UCS-2", kWideError),
                                           SettingCase("UCS_4", "UCS-4", kWideError),
                                           SettingCase("NoSuchCodePage", "NO-SUCH-CODE-PAGE",
                                                       "a code page this system converts (iconv -l "
                                                       "lists them), such as CP1251")),
                         OwnProcessCaseName);

}  // namespace
}  // namespace dorvane::testing
