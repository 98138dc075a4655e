// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "base/byte_order.h"
#include "base/job_abort.h"

namespace tono {
namespace {

TEST(ByteBuffer, StartsEmptyWithItsFirstCapacity) {
  ByteBuffer buffer(2048);
  EXPECT_EQ(buffer.capacity, 2048);
  EXPECT_EQ(buffer.cursor, 0);
  EXPECT_EQ(buffer.highWater, 0);
  EXPECT_NE(buffer.data, nullptr);
}

TEST(ByteBuffer, ReserveGrowsToTheNextMultipleOf4096) {
  struct Case {
    int32_t length, highWater, reserve;
    int32_t wantHighWater, wantCapacity;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 2048},           // nothing asked, nothing changes
      {2040, 2040, 8, 2048, 2048},  // fits exactly: no reallocation
      {2040, 2040, 9, 2049, 4096},  // one byte over: the next multiple
      {0, 0, 4096, 4096, 4096},     // a multiple stays as it is
      {0, 0, 4097, 4097, 8192},
      {10, 500, 100, 500, 2048},  // rewound for reading: the content already covers it
  };
  for (const Case& c : cases) {
    ByteBuffer buffer(2048);
    buffer.cursor = c.length;
    buffer.highWater = c.highWater;
    buffer.Reserve(c.reserve);
    EXPECT_EQ(buffer.highWater, c.wantHighWater) << c.length << "+" << c.reserve;
    EXPECT_EQ(buffer.capacity, c.wantCapacity) << c.length << "+" << c.reserve;
    EXPECT_EQ(buffer.cursor, c.length) << "Reserve never moves the cursor";
  }
}

TEST(ByteBuffer, GrowthKeepsTheContent) {
  ByteBuffer buffer(4);
  for (int i = 0; i < 10000; ++i) {
    buffer.Reserve(1);
    buffer.data[buffer.cursor++] = static_cast<uint8_t>(i * 7);
  }
  EXPECT_EQ(buffer.capacity, 12288);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(buffer.data[i], static_cast<uint8_t>(i * 7));
}

TEST(ByteBuffer, AppendU16BEWritesHighByteFirstAndReturnsTheOffset) {
  ByteBuffer buffer(2048);
  EXPECT_EQ(AppendU16BE(buffer, 0x1234), 0);
  EXPECT_EQ(AppendU16BE(buffer, 0xABCDEF), 2);  // only the low 16 bits
  EXPECT_EQ(buffer.cursor, 4);
  EXPECT_EQ(buffer.highWater, 4);
  EXPECT_EQ(buffer.data[0], 0x12);
  EXPECT_EQ(buffer.data[1], 0x34);
  EXPECT_EQ(buffer.data[2], 0xCD);
  EXPECT_EQ(buffer.data[3], 0xEF);
}

TEST(ByteBuffer, ResetToSetsTheCapacityExactlyAndZeroKeepsIt) {
  ByteBuffer buffer(2048);
  buffer.Reserve(8000);
  buffer.cursor = 8000;
  ASSERT_EQ(buffer.capacity, 8192);
  buffer.ResetTo(2048);
  EXPECT_EQ(buffer.capacity, 2048);
  EXPECT_EQ(buffer.cursor, 0);
  EXPECT_EQ(buffer.highWater, 0);
  buffer.ResetTo(160);  // not rounded
  EXPECT_EQ(buffer.capacity, 160);
  buffer.cursor = 100;
  buffer.highWater = 120;
  uint8_t* block = buffer.data;
  buffer.ResetTo(0);
  EXPECT_EQ(buffer.capacity, 160);
  EXPECT_EQ(buffer.data, block);
  EXPECT_EQ(buffer.cursor, 0);
  EXPECT_EQ(buffer.highWater, 0);
}

TEST(ByteBuffer, ClearKeepsBlockAndCapacity) {
  ByteBuffer buffer(2048);
  buffer.Reserve(5000);
  buffer.cursor = 5000;
  buffer.Clear();
  EXPECT_EQ(buffer.capacity, 8192);
  EXPECT_EQ(buffer.cursor, 0);
  EXPECT_EQ(buffer.highWater, 0);
}

// A heap that refuses any block above 16 KiB.
void* SmallHeap(void* block, std::size_t bytes) {
  return bytes > 16384 ? nullptr : std::realloc(block, bytes);
}

std::string FailureOf(void (*action)()) {
  try {
    action();
  } catch (const JobAbort& abort) {
    EXPECT_FALSE(abort.cancelled);
    return abort.text;
  }
  return "no failure";
}

TEST(ByteBufferOnASmallHeap, ReserveReportsTheRoundedSizeItAskedFor) {
  EXPECT_EQ(FailureOf([] {
              ByteBuffer buffer(2048, SmallHeap);
              buffer.Reserve(20000);
            }),
            "Can't allocate 20480 memory bytes.");
}

TEST(ByteBufferOnASmallHeap, ConstructionAndResetToReportTheirSize) {
  EXPECT_EQ(FailureOf([] { ByteBuffer buffer(20000, SmallHeap); }),
            "Can't allocate 20000 memory bytes.");
  EXPECT_EQ(FailureOf([] {
              ByteBuffer buffer(2048, SmallHeap);
              buffer.ResetTo(17000);
            }),
            "Can't allocate 17000 memory bytes.");
}

TEST(ByteBuffer, ANeedBeyond32BitsFailsInsteadOfWrapping) {
  ByteBuffer buffer(16);
  buffer.cursor = INT32_MAX - 10;
  buffer.highWater = buffer.cursor;
  EXPECT_THROW(buffer.Reserve(100), JobAbort);
}

}  // namespace
}  // namespace tono
