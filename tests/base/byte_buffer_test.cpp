// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/byte_buffer.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstdlib>
#include <string>

#include "base/byte_order.h"
#include "base/byte_reader.h"
#include "base/job_abort.h"

namespace tono {
namespace {

TEST(ByteBuffer, StartsEmptyWithItsFirstCapacity) {
  ByteBuffer buffer(2048);
  EXPECT_EQ(buffer.capacity(), 2048);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.size(), 0);
  EXPECT_NE(buffer.bytes(), nullptr);
}

// A buffer whose content ends at `size` and whose cursor stands at `cursor` (at most size):
// room reserved first, then the cursor moved over part of it, as a block filled in place is.
void Place(ByteBuffer& buffer, int32_t cursor, int32_t size) {
  buffer.Reserve(size);
  buffer.AppendRoom(cursor);
}

TEST(ByteBuffer, ReserveGrowsToTheNextMultipleOf4096) {
  struct Case {
    int32_t cursor, size, reserve;
    int32_t wantSize, wantCapacity;
  };
  const Case cases[] = {
      {0, 0, 0, 0, 2048},           // nothing asked, nothing changes
      {2040, 2040, 8, 2048, 2048},  // fits exactly: no reallocation
      {2040, 2040, 9, 2049, 4096},  // one byte over: the next multiple
      {0, 0, 4096, 4096, 4096},     // a multiple stays as it is
      {0, 0, 4097, 4097, 8192},
      {10, 500, 100, 500, 2048},  // the content already covers it
  };
  for (const Case& c : cases) {
    ByteBuffer buffer(2048);
    Place(buffer, c.cursor, c.size);
    ASSERT_EQ(buffer.cursor(), c.cursor);
    ASSERT_EQ(buffer.size(), c.size);
    buffer.Reserve(c.reserve);
    EXPECT_EQ(buffer.size(), c.wantSize) << c.cursor << "+" << c.reserve;
    EXPECT_EQ(buffer.capacity(), c.wantCapacity) << c.cursor << "+" << c.reserve;
    EXPECT_EQ(buffer.cursor(), c.cursor) << "Reserve never moves the cursor";
  }
}

TEST(ByteBuffer, GrowthKeepsTheContent) {
  ByteBuffer buffer(4);
  for (int i = 0; i < 10000; ++i) *buffer.AppendRoom(1) = static_cast<uint8_t>(i * 7);
  EXPECT_EQ(buffer.capacity(), 12288);
  ASSERT_EQ(buffer.size(), 10000);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(buffer.bytes()[i], static_cast<uint8_t>(i * 7));
}

TEST(ByteBuffer, AppendU16BEWritesHighByteFirstAndReturnsTheOffset) {
  ByteBuffer buffer(2048);
  EXPECT_EQ(AppendU16BE(buffer, 0x1234), 0);
  EXPECT_EQ(AppendU16BE(buffer, 0xABCDEF), 2);  // only the low 16 bits
  EXPECT_EQ(buffer.cursor(), 4);
  ASSERT_EQ(buffer.size(), 4);
  EXPECT_EQ(buffer.bytes()[0], 0x12);
  EXPECT_EQ(buffer.bytes()[1], 0x34);
  EXPECT_EQ(buffer.bytes()[2], 0xCD);
  EXPECT_EQ(buffer.bytes()[3], 0xEF);
}

TEST(ByteBuffer, AppendsAfterABlockFilledInPlaceOverwriteItFromTheStart) {
  ByteBuffer buffer(16);
  uint8_t* block = buffer.Refill(6);
  for (int i = 0; i < 6; ++i) block[i] = static_cast<uint8_t>(i + 1);
  EXPECT_EQ(buffer.size(), 6);
  EXPECT_EQ(buffer.cursor(), 0);
  AppendI32LE(buffer, 0x0A0B0C0D);
  EXPECT_EQ(buffer.cursor(), 4);
  ASSERT_EQ(buffer.size(), 6);
  const uint8_t want[] = {0x0D, 0x0C, 0x0B, 0x0A, 5, 6};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(buffer.bytes()[i], want[i]) << "byte " << i;
  buffer.Refill(2);  // emptied first: the content is the new block only
  EXPECT_EQ(buffer.size(), 2);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.capacity(), 16);
}

TEST(ByteBuffer, ResetToSetsTheCapacityExactlyAndZeroKeepsIt) {
  ByteBuffer buffer(2048);
  buffer.AppendRoom(8000);
  ASSERT_EQ(buffer.capacity(), 8192);
  buffer.ResetTo(2048);
  EXPECT_EQ(buffer.capacity(), 2048);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.size(), 0);
  buffer.ResetTo(160);  // not rounded
  EXPECT_EQ(buffer.capacity(), 160);
  Place(buffer, 100, 120);
  const uint8_t* block = buffer.bytes();
  buffer.ResetTo(0);
  EXPECT_EQ(buffer.capacity(), 160);
  EXPECT_EQ(buffer.bytes(), block);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.size(), 0);
}

TEST(ByteBuffer, ClearKeepsBlockAndCapacity) {
  ByteBuffer buffer(2048);
  buffer.AppendRoom(5000);
  buffer.Clear();
  EXPECT_EQ(buffer.capacity(), 8192);
  EXPECT_EQ(buffer.cursor(), 0);
  EXPECT_EQ(buffer.size(), 0);
}

TEST(ByteReader, TakesFromItsOwnPositionAndLeavesTheBufferAsItIs) {
  ByteBuffer buffer(16);
  AppendU32BE(buffer, 0x01020304);
  AppendU32BE(buffer, 0x05060708);
  ByteReader reader(buffer, 2);
  EXPECT_EQ(reader.remaining(), 6);
  EXPECT_EQ(*reader.Take(3), 0x03);
  EXPECT_EQ(reader.position(), 5);
  EXPECT_EQ(*reader.here(), 0x06);
  EXPECT_EQ(reader.remaining(), 3);
  EXPECT_EQ(buffer.cursor(), 8) << "reading never moves the cursor";
  AppendByte(buffer, 9);
  EXPECT_EQ(buffer.bytes()[8], 9);
  EXPECT_EQ(reader.remaining(), 3) << "the reader keeps the span it was made over";
}

// A heap that refuses any block above 16 KiB.
void* SmallRealloc(void* block, std::size_t bytes) {
  return bytes > 16384 ? nullptr : std::realloc(block, bytes);
}
void Free(void* block) { std::free(block); }
constexpr BufferHeap kSmallHeap{&SmallRealloc, &Free};

// Takes a plain function pointer, so the lambdas passed in capture nothing and build their buffers
// inside. Without a throw the text returned matches no expected message.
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
              ByteBuffer buffer(2048, kSmallHeap);
              buffer.Reserve(20000);
            }),
            "Can't allocate 20480 memory bytes.");
}

TEST(ByteBufferOnASmallHeap, ConstructionAndResetToReportTheirSize) {
  EXPECT_EQ(FailureOf([] { ByteBuffer buffer(20000, kSmallHeap); }),
            "Can't allocate 20000 memory bytes.");
  EXPECT_EQ(FailureOf([] {
              ByteBuffer buffer(2048, kSmallHeap);
              buffer.ResetTo(17000);
            }),
            "Can't allocate 17000 memory bytes.");
}

// A heap that hands out a block of the largest 32-bit buffer size whatever is asked for, as
// address space that takes memory only for the pages written, so that a buffer can stand at
// that size without 2 GiB of memory. One block at a time.
constexpr std::size_t kLazyBlockBytes = ByteBuffer::kLargestStep;
void* LazyRealloc(void* block, std::size_t bytes) {
  if (bytes > kLazyBlockBytes) return nullptr;
  if (block != nullptr) return block;
  void* mapped = mmap(nullptr, kLazyBlockBytes, PROT_READ | PROT_WRITE,
                      MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  return mapped == MAP_FAILED ? nullptr : mapped;
}
void LazyFree(void* block) { munmap(block, kLazyBlockBytes); }
constexpr BufferHeap kLazyHeap{&LazyRealloc, &LazyFree};

TEST(ByteBufferAtTheLargestSize, ANeedBeyond32BitsFailsInsteadOfWrapping) {
  ByteBuffer buffer(16, kLazyHeap);
  *buffer.AppendRoom(ByteBuffer::kLargestStep) = 1;  // as large as a buffer can grow
  ASSERT_EQ(buffer.capacity(), ByteBuffer::kLargestStep);
  ASSERT_EQ(buffer.cursor(), ByteBuffer::kLargestStep);
  struct Case {
    int32_t reserve;
    const char* failure;  // "" when the reserve succeeds
  };
  const Case cases[] = {
      {0, ""},  // nothing more asked
      {1, "Can't allocate 2147483647 memory bytes."},
      {4095, "Can't allocate 2147483647 memory bytes."},  // exactly INT32_MAX in all
      {4096, "Can't allocate 2147483647 memory bytes."},  // wraps to a negative 32-bit need
      {INT32_MAX, "Can't allocate 2147483647 memory bytes."},
  };
  for (const Case& c : cases) {
    std::string failure;
    try {
      buffer.Reserve(c.reserve);
    } catch (const JobAbort& abort) {
      failure = abort.text;
    }
    EXPECT_EQ(failure, c.failure) << "reserve " << c.reserve;
    EXPECT_EQ(buffer.size(), ByteBuffer::kLargestStep) << "reserve " << c.reserve;
    EXPECT_EQ(buffer.capacity(), ByteBuffer::kLargestStep) << "reserve " << c.reserve;
  }
}

}  // namespace
}  // namespace tono
