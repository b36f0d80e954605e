// Which entries --exclude leaves out: globs matched on the name alone and on the path
// below the named PATH.
#include "host/scripted/exclude_patterns.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ExcludePatterns, MatchTheNameOrThePathBelowThePath) {
  const struct {
    const char* glob;
    const char* name;
    const char* path;
    bool folder;
    bool excluded;
  } cases[] = {
      {"*.o", "a.o", "a.o", false, true},
      {"*.o", "b.o", "sub/deep/b.o", false, true},  // by its name, at any depth
      {"*.o", "b.c", "sub/x.o/b.c", false, false},  // a folder's name matching is that folder's
      {"sub/*.o", "b.o", "sub/b.o", false, true},
      {"sub/*.o", "b.o", "sub/deep/b.o", false, false},  // "*" does not cross a "/"
      {"sub/*/b.o", "b.o", "sub/deep/b.o", false, true},
      {"sub", "sub", "sub", true, true},
      {"sub", "sub", "x/sub", false, true},
      {"sub", "subway", "subway", false, false},
      {"build/", "build", "build", true, true},  // a trailing "/": folders only
      {"build/", "build", "build", false, false},
      {"build/", "build", "a/build", true, true},
      {"*", ".hidden", ".hidden", false, true},  // a leading dot is not special
      {"[ab].txt", "b.txt", "b.txt", false, true},
      {"?.txt", "ab.txt", "ab.txt", false, false},
      {"a\\*", "a*", "a*", false, true},
      {"a\\*", "ab", "ab", false, false},
      {"[!ab].txt", "c.txt", "c.txt", false, true},  // "!" and "^" take the others
      {"[^ab].txt", "a.txt", "a.txt", false, false},
      {"[a-c]x", "bx", "bx", false, true},
      {"[a-c]x", "dx", "dx", false, false},
      {"[]]", "]", "]", false, true},  // "]" first is one of the set
      {"[-a]", "-", "-", false, true},
      {"[.txt", "[.txt", "[.txt", false, true},  // no closing "]": an ordinary "["
      {"sub?b.o", "b.o", "sub/b.o", false, false},  // neither "?" nor "[/]" takes a "/"
      {"sub[/]b.o", "b.o", "sub/b.o", false, false},
      {"*a*b*", "xaybz", "xaybz", false, true},  // several stars, with backtracking
      {"*a*b", "xaybz", "xaybz", false, false},
      {"**", "", "", false, true},
      {"?", "", "", false, false},
  };
  for (const auto& c : cases) {
    const ExcludePatterns patterns({c.glob});
    EXPECT_EQ(patterns.excludes(c.name, c.path, c.folder), c.excluded) << c.glob << " " << c.path;
  }
}

TEST(ExcludePatterns, AnyOfSeveralGlobsExcludes) {
  const ExcludePatterns none;
  EXPECT_TRUE(none.empty());
  EXPECT_FALSE(none.excludes("a.o", "a.o", false));
  const ExcludePatterns patterns({"*.o", "*.tmp"});
  EXPECT_FALSE(patterns.empty());
  EXPECT_TRUE(patterns.excludes("x.tmp", "d/x.tmp", false));
  EXPECT_TRUE(patterns.excludes("x.o", "x.o", false));
  EXPECT_FALSE(patterns.excludes("x.c", "x.c", false));
}

}  // namespace
}  // namespace host
