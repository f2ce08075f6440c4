// An open-addressing hash table over whole keys: a key is hashed byte for byte, collisions probe
// the following slots, and the table doubles before its load passes the maximum. Keys must
// therefore give every byte a defined value (padding and unused members included), and two keys
// that compare equal must be equal byte for byte.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "Common.h"

namespace nox {

typedef uint32_t (*THashFunction)(const uint8_t* pBytes, uint32_t iLength);

// The one-at-a-time hash of the bytes.
inline uint32_t OneAtATimeHash(const uint8_t* pBytes, uint32_t iLength) {
  uint32_t h = 0;
  for (uint32_t i = 0; i < iLength; ++i) {
    h = (h + pBytes[i]) * 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  return h;
}

// How the table of a key and value type names itself in call stacks; specialised by the users.
template <typename TKey, typename TValue>
struct SHashTableName {
  static const char* Get() { return "nox::CHashTable"; }
};

template <typename TKey, typename TValue>
class CHashTable {
public:
  CHashTable(uint32_t iNumSlots, THashFunction hashFunction, float fMaxLoadFactor)
      : m_ppSlots(nullptr), m_iNumSlots(0), m_iNumEntries(0), m_HashFunction(hashFunction),
        m_fMaxLoadFactor(fMaxLoadFactor) {
    NOX_GUARD
    // A table without slots, or one allowed to fill up, would probe for a free slot forever.
    if (iNumSlots == 0 || !hashFunction || !(fMaxLoadFactor > 0.0f && fMaxLoadFactor <= 1.0f))
      NOX_RAISE("Invalid parameter");
    m_ppSlots = NewSlots(iNumSlots);
    m_iNumSlots = iNumSlots;
    NOX_GUARD_END(GuardName("CHashTable").c_str())
  }

  ~CHashTable() {
    for (uint32_t i = 0; i < m_iNumSlots; ++i) delete m_ppSlots[i];
    delete[] m_ppSlots;
  }

  CHashTable(const CHashTable&) = delete;
  CHashTable& operator=(const CHashTable&) = delete;

  // Adds the key with the value, or replaces the value of the key when it is held already.
  void SetKeyValue(const TKey& key, const TValue& value) {
    NOX_GUARD
    uint32_t i = FindSlot(key);
    if (!m_ppSlots[i]) {
      // The second test only matters for tables of a few slots: one slot always stays empty.
      if (float(m_iNumEntries) > float(m_iNumSlots) * m_fMaxLoadFactor || m_iNumEntries + 2 > m_iNumSlots) {
        Grow(m_iNumSlots * 2);
        i = FindSlot(key);
      }
      // An entry is only counted once it holds the key, so a failed allocation leaves the
      // table as it was.
      SEntry* pEntry = new (std::nothrow) SEntry{key, value};
      if (!pEntry) NOX_RAISE("Fatal memory error reserving hash table memory");
      m_ppSlots[i] = pEntry;
      ++m_iNumEntries;
      return;
    }
    m_ppSlots[i]->value = value;
    NOX_GUARD_END(GuardName("SetKeyValue").c_str())
  }

  // The stored value of the key, or null.
  TValue* Find(const TKey& key) {
    NOX_GUARD
    SEntry* pEntry = m_ppSlots[FindSlot(key)];
    return pEntry ? &pEntry->value : nullptr;
    NOX_GUARD_END(GuardName("Find").c_str())
  }

  // Takes the key out; false when it is not held. The entries of the probe run after the freed
  // slot move back over it where their own probe allows, so that every lookup that passed
  // through the slot still finds its key (a run never has a hole in it).
  bool Remove(const TKey& key) {
    NOX_GUARD
    uint32_t iHole = FindSlot(key);
    if (!m_ppSlots[iHole]) return false;
    delete m_ppSlots[iHole];
    m_ppSlots[iHole] = nullptr;
    --m_iNumEntries;
    for (uint32_t i = (iHole + 1) % m_iNumSlots; m_ppSlots[i]; i = (i + 1) % m_iNumSlots) {
      const uint32_t iHome = HomeSlot(m_ppSlots[i]->key);
      // The entry stays when its home lies cyclically after the hole and not after its slot.
      const bool bStays = iHole <= i ? (iHole < iHome && iHome <= i) : (iHole < iHome || iHome <= i);
      if (bStays) continue;
      m_ppSlots[iHole] = m_ppSlots[i];
      m_ppSlots[i] = nullptr;
      iHole = i;
    }
    return true;
    NOX_GUARD_END(GuardName("Remove").c_str())
  }

  uint32_t GetNumSlots() const { return m_iNumSlots; }
  uint32_t GetNumEntries() const { return m_iNumEntries; }

private:
  struct SEntry {
    TKey key;
    TValue value;
  };

  static std::string GuardName(const char* sOperation) {
    return std::string(SHashTableName<TKey, TValue>::Get()) + "::" + sOperation;
  }

  static SEntry** NewSlots(uint32_t iNumSlots) {
    SEntry** ppSlots = new (std::nothrow) SEntry*[iNumSlots]();
    if (!ppSlots) NOX_RAISE("Fatal memory error reserving hash table memory");
    return ppSlots;
  }

  uint32_t HomeSlot(const TKey& key) const {
    return m_HashFunction(reinterpret_cast<const uint8_t*>(&key), uint32_t(sizeof(TKey))) % m_iNumSlots;
  }

  // The slot of the key, or the first empty slot where its probe ends; there always is one.
  uint32_t FindSlot(const TKey& key) const {
    uint32_t i = HomeSlot(key);
    while (m_ppSlots[i] && !(m_ppSlots[i]->key == key)) i = (i + 1) % m_iNumSlots;
    return i;
  }

  void Grow(uint32_t iNumSlots) {
    NOX_GUARD
    SEntry** ppOld = m_ppSlots;
    const uint32_t iOldSlots = m_iNumSlots;
    m_ppSlots = NewSlots(iNumSlots);
    m_iNumSlots = iNumSlots;
    // The entries move as they are; re-inserting them cannot meet an equal key.
    for (uint32_t i = 0; i < iOldSlots; ++i) {
      if (ppOld[i]) m_ppSlots[FindSlot(ppOld[i]->key)] = ppOld[i];
    }
    delete[] ppOld;
    NOX_GUARD_END(GuardName("Grow").c_str())
  }

  SEntry** m_ppSlots;
  uint32_t m_iNumSlots;
  uint32_t m_iNumEntries;
  THashFunction m_HashFunction;
  float m_fMaxLoadFactor;
};

} // namespace nox
