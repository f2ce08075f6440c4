#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "CHashTable.h"
#include "TestSupport.h"

namespace {

using nox::CHashTable;

struct SKey {
  uint32_t value;
  bool operator==(const SKey& other) const { return value == other.value; }
};

uint32_t Identity(const uint8_t* pBytes, uint32_t iLength) {
  uint32_t iValue = 0;
  std::memcpy(&iValue, pBytes, iLength < 4 ? iLength : 4);
  return iValue;
}

uint32_t Constant(const uint8_t*, uint32_t) { return 7; }

TEST(HashFunction, IsTheOneAtATimeHashOfEveryByte) {
  const std::string sLetter = "a";
  const std::string sFox = "The quick brown fox jumps over the lazy dog";
  const uint8_t kCounting[60] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39,
                                 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59};
  EXPECT_EQ(0xCA2E9442u, nox::OneAtATimeHash(reinterpret_cast<const uint8_t*>(sLetter.data()), 1));
  EXPECT_EQ(0x519E91F5u, nox::OneAtATimeHash(reinterpret_cast<const uint8_t*>(sFox.data()), uint32_t(sFox.size())));
  EXPECT_EQ(0x180A19FCu, nox::OneAtATimeHash(kCounting, 60));
  // The last byte counts: keys that differ only at the end hash apart.
  uint8_t kChanged[60];
  std::memcpy(kChanged, kCounting, 60);
  kChanged[59] = 0;
  EXPECT_NE(nox::OneAtATimeHash(kCounting, 60), nox::OneAtATimeHash(kChanged, 60));
}

// 1024 x 0.7 = 716.8: a table of 716 entries is not above the load and takes one more; at 717
// it is, and the next new key doubles it first.
TEST(HashTable, GrowsOnlyWhenTheLoadIsAboveTheFactorBeforeANewKey) {
  CHashTable<SKey, int> table(1024, nox::OneAtATimeHash, 0.7f);
  for (uint32_t i = 0; i < 716; ++i) table.SetKeyValue(SKey{i}, int(i));
  EXPECT_EQ(1024u, table.GetNumSlots());
  table.SetKeyValue(SKey{716}, 716);
  EXPECT_EQ(717u, table.GetNumEntries());
  EXPECT_EQ(1024u, table.GetNumSlots());
  // A key already held only gets its value replaced: no growth, no new entry.
  table.SetKeyValue(SKey{5}, 500);
  EXPECT_EQ(1024u, table.GetNumSlots());
  EXPECT_EQ(717u, table.GetNumEntries());
  table.SetKeyValue(SKey{717}, 717);
  EXPECT_EQ(2048u, table.GetNumSlots());
  EXPECT_EQ(718u, table.GetNumEntries());
  for (uint32_t i = 0; i <= 717; ++i) {
    int* pValue = table.Find(SKey{i});
    ASSERT_NE(nullptr, pValue) << i;
    EXPECT_EQ(i == 5 ? 500 : int(i), *pValue);
  }
  EXPECT_EQ(nullptr, table.Find(SKey{718}));
}

TEST(HashTable, CollidingKeysProbeOnAndWrapAroundTheEnd) {
  // Every key starts at slot 7 of 8: the probe runs over the end to slot 0 and on.
  CHashTable<SKey, int> table(8, Constant, 0.7f);
  for (uint32_t i = 0; i < 5; ++i) table.SetKeyValue(SKey{i * 10}, int(i));
  EXPECT_EQ(8u, table.GetNumSlots());
  for (uint32_t i = 0; i < 5; ++i) {
    ASSERT_NE(nullptr, table.Find(SKey{i * 10}));
    EXPECT_EQ(int(i), *table.Find(SKey{i * 10}));
  }
  EXPECT_EQ(nullptr, table.Find(SKey{1}));
  // 5 entries are not above 8 x 0.7 = 5.6, so a sixth key fits; 6 are, so the seventh grows the
  // table, and every key survives the move.
  table.SetKeyValue(SKey{50}, 5);
  EXPECT_EQ(8u, table.GetNumSlots());
  table.SetKeyValue(SKey{60}, 6);
  EXPECT_EQ(16u, table.GetNumSlots());
  for (uint32_t i = 0; i < 7; ++i) EXPECT_NE(nullptr, table.Find(SKey{i * 10})) << i;
}

TEST(HashTable, RemovingAKeyKeepsEveryOtherKeyReachable) {
  // Homes by value mod 8: 6 and 14 start at slot 6, 7 and 15 at 7, so the run 6, 14, 7, 15
  // wraps over the end into slots 0 and 1 and pushes 1 and 2 on to slots 2 and 3.
  const uint32_t kKeys[] = {6, 14, 7, 15, 1, 2};
  for (uint32_t iRemoved : kKeys) {
    SCOPED_TRACE(iRemoved);
    CHashTable<SKey, int> table(8, Identity, 0.9f);
    for (uint32_t iKey : kKeys) table.SetKeyValue(SKey{iKey}, int(iKey));
    ASSERT_EQ(8u, table.GetNumSlots());
    EXPECT_TRUE(table.Remove(SKey{iRemoved}));
    EXPECT_FALSE(table.Remove(SKey{iRemoved}));
    EXPECT_EQ(5u, table.GetNumEntries());
    EXPECT_EQ(nullptr, table.Find(SKey{iRemoved}));
    for (uint32_t iKey : kKeys) {
      if (iKey == iRemoved) continue;
      ASSERT_NE(nullptr, table.Find(SKey{iKey})) << iKey;
      EXPECT_EQ(int(iKey), *table.Find(SKey{iKey}));
    }
    table.SetKeyValue(SKey{iRemoved}, 99);
    EXPECT_EQ(99, *table.Find(SKey{iRemoved}));
    EXPECT_EQ(6u, table.GetNumEntries());
  }
  EXPECT_FALSE((CHashTable<SKey, int>(8, Identity, 0.9f).Remove(SKey{3})));

  // Many keys added and removed in turns never leave a key unreachable or the table growing.
  CHashTable<SKey, int> table(64, nox::OneAtATimeHash, 0.7f);
  for (uint32_t iRound = 0; iRound < 50; ++iRound) {
    for (uint32_t i = 0; i < 40; ++i) table.SetKeyValue(SKey{iRound * 100 + i}, int(i));
    for (uint32_t i = 0; i < 40; i += 2) ASSERT_TRUE(table.Remove(SKey{iRound * 100 + i}));
    for (uint32_t i = 1; i < 40; i += 2) ASSERT_NE(nullptr, table.Find(SKey{iRound * 100 + i})) << iRound << " " << i;
    for (uint32_t i = 1; i < 40; i += 2) ASSERT_TRUE(table.Remove(SKey{iRound * 100 + i}));
  }
  EXPECT_EQ(0u, table.GetNumEntries());
  EXPECT_EQ(64u, table.GetNumSlots());
}

TEST(HashTable, ASmallTableNeverFillsUp) {
  // Two slots at load 1.0 would hold two keys and then probe for a free slot forever.
  CHashTable<SKey, int> table(2, Identity, 1.0f);
  for (uint32_t i = 0; i < 40; ++i) table.SetKeyValue(SKey{i}, int(i));
  for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(int(i), *table.Find(SKey{i}));
  EXPECT_LT(table.GetNumEntries(), table.GetNumSlots());
  EXPECT_EQ(nullptr, table.Find(SKey{40}));
}

TEST(HashTable, RefusesTablesThatCouldNotTakeKeys) {
  EXPECT_FATAL((CHashTable<SKey, int>(0, nox::OneAtATimeHash, 0.7f)), "Invalid parameter");
  EXPECT_FATAL((CHashTable<SKey, int>(16, nox::OneAtATimeHash, 0.0f)), "Invalid parameter");
  EXPECT_FATAL((CHashTable<SKey, int>(16, nox::OneAtATimeHash, 1.5f)), "Invalid parameter");
  EXPECT_FATAL((CHashTable<SKey, int>(16, nullptr, 0.7f)), "Invalid parameter");
}

} // namespace
