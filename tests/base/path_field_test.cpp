// SPDX-License-Identifier: GPL-3.0-or-later
// Path fields count characters of UTF-8, and every byte belongs to one character.
#include <gtest/gtest.h>

#include <string>

#include "base/path_field.h"

namespace tono {
namespace {

struct CharacterCase {
  const char* name;
  std::string path;
  size_t characters;
};

TEST(PathCharacters, CountsCharactersAndEachStrayByteAsOne) {
  // The counts are not byte counts: the path with two-byte letters has 10 bytes but 8 characters,
  // and "a" plus two bytes of a cut character makes 3.
  const CharacterCase cases[] = {
      {"empty", "", 0},
      {"ASCII", "/a/b.wav", 8},
      {"two-byte letters", "/\xC3\xA9t\xC3\xA9.wav", 8},
      {"three and four bytes", "\xE2\x82\xAC\xF0\x9F\x8E\xB5", 2},
      {"a cut character", "a\xE2\x82", 3},
      {"stray continuation bytes", "\x80\x80\x80", 3},
      {"bytes that start nothing", "\xFF\xC0\xF5", 3},
  };
  for (const CharacterCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(PathCharacters(c.path), c.characters);
  }
}

TEST(FitsPathField, TakesTheLongestPathOfFourByteCharacters) {
  std::string longest;
  // UTF-8 characters take at most four bytes, so this needs the most room that kPathCharacters
  // characters can; the field must also hold the terminating zero.
  for (int i = 0; i < kPathCharacters; ++i) longest += "\xF0\x9F\x8E\xB5";
  EXPECT_TRUE(FitsPathField(longest));
  char field[kPathCapacity];
  CopyPath(field, longest);
  EXPECT_EQ(std::string(field), longest) << "the field holds it whole";
  EXPECT_FALSE(FitsPathField(longest + "a"));
  // Stray bytes count one each, so one byte over the limit is refused.
  EXPECT_FALSE(FitsPathField(std::string(kPathCharacters + 1, '\x80')));
}

}  // namespace
}  // namespace tono
