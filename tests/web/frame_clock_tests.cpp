// The page's frame clock: which frames an animation frame shows, and the restart after a stall.
#include <gtest/gtest.h>

#include "host/web/frame_clock.h"

namespace {

using sp::FrameClock;
using Step = FrameClock::Step;

TEST(FrameClock, ShowsTheFrameWhoseTimeHoldsNowAndDropsTheOnesThatArePast) {
  FrameClock clock(10.0);  // frame n is on the screen from 10 n ms to 10 (n + 1) ms
  EXPECT_EQ(clock.step(0, 0.0), Step::kShowAndWait);
  // An animation frame at 25 ms: frames 1 are over, frame 2 is due.
  EXPECT_EQ(clock.step(1, 25.0), Step::kDrop);
  EXPECT_EQ(clock.step(2, 25.0), Step::kShowAndWait);
  // A faster display: the next animation frame at 28 ms still shows frame 2's time.
  EXPECT_EQ(clock.step(3, 28.0), Step::kShowAndWait);
}

TEST(FrameClock, StartsAgainFromNowAfterAStall) {
  FrameClock clock(10.0);
  EXPECT_EQ(clock.step(5, 1000.0), Step::kShowAndWait);  // the clock starts at the first frame
  // A hidden tab: a second later, not a hundred frames at once but one, then real time again.
  EXPECT_EQ(clock.step(6, 2000.0), Step::kShow);
  EXPECT_EQ(clock.step(7, 2000.0), Step::kShowAndWait);
  EXPECT_EQ(clock.step(8, 2021.0), Step::kDrop);  // frame 7 from 2000 ms, frame 8 from 2010 ms
  EXPECT_EQ(clock.step(9, 2021.0), Step::kShowAndWait);
  // Behind by less than the stall limit: the frames are dropped from the screen, not skipped.
  EXPECT_EQ(clock.step(10, 2040.0 + FrameClock::kResyncAfterMs), Step::kDrop);
}

}  // namespace
