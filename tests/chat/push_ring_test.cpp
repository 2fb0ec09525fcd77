#include "chat/push_ring.h"

#include <gtest/gtest.h>

namespace jade {
namespace {

std::vector<std::string> Texts(const std::optional<std::vector<SharedBytes>>& lines) {
  std::vector<std::string> out;
  if (lines) {
    for (const auto& line : *lines) out.push_back(*line);
  }
  return out;
}

TEST(PushRing, GivesAVisitTheLinesSinceItsLastOnePublicAndItsOwnOnly) {
  PushRing ring(10, 1'000'000);
  EXPECT_EQ(*ring.Add(0, {}, "<script>a</script>"), "<script n=1>a</script>");
  ring.Add(0, {"b-token"}, "<script>to b</script>");
  ring.Add(0, {"c-token", "b-token"}, "plain");  // a whisper between two, not a script
  ring.Add(0, {"c-token"}, "<script>to c</script>");
  EXPECT_EQ(Texts(ring.Since(1, "b-token", 0)),
            (std::vector<std::string>{"<script n=2>to b</script>", "<script n=3></script>plain"}));
  EXPECT_EQ(Texts(ring.Since(0, "d-token", 0)), std::vector<std::string>{"<script n=1>a</script>"});
  EXPECT_TRUE(ring.Since(4, "b-token", 0)->empty());  // nothing missed
  EXPECT_FALSE(ring.Since(5, "b-token", 0));         // a number it never gave
}

TEST(PushRing, AVisitThatMissedMoreThanItKeepsIsToldSo) {
  PushRing ring(2, 1'000'000);
  for (int i = 0; i < 4; ++i) ring.Add(0, {}, "x");
  EXPECT_FALSE(ring.Since(1, "t", 0));        // line 2 is gone
  EXPECT_EQ(ring.Since(2, "t", 0)->size(), 2u);  // 3 and 4 are kept
  EXPECT_EQ(Texts(ring.Since(3, "t", 0)), std::vector<std::string>{"<script n=4></script>x"});
  EXPECT_EQ(ring.Lines(), 2u);
  // Lines older than the age limit are let go too, even while the ring is not full.
  PushRing aging(100, 1'000'000);
  aging.Add(0, {}, "old");
  aging.Add(600'000, {}, "newer");
  EXPECT_FALSE(aging.Since(0, "t", 1'500'000));  // "old" is over a second old
  EXPECT_EQ(Texts(aging.Since(1, "t", 1'500'000)), std::vector<std::string>{"<script n=2></script>newer"});
}

TEST(PushRing, CountsTheHeapItsLinesHoldAndGivesItBackAsTheyGo) {
  PushRing ring(2, 1'000'000);
  EXPECT_EQ(ring.Footprint(), 0u);
  std::string text(200, 'x');
  ring.Add(0, {}, text);
  size_t public_line = ring.Footprint();
  EXPECT_GT(public_line, text.size());
  ring.Add(0, {std::string(40, 'a'), std::string(40, 'b')}, text);
  EXPECT_GT(ring.Footprint() - public_line, public_line + 80);  // the addressees' tokens too
  for (int i = 0; i < 2; ++i) ring.Add(0, {}, text);  // the private line is let go
  EXPECT_EQ(ring.Footprint(), 2 * public_line);
  ring.Add(2'000'000, {}, "");  // everything older is let go
  EXPECT_LT(ring.Footprint(), public_line);
}

}  // namespace
}  // namespace jade
