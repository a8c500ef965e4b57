// NetStationList: the list of the network's reference stations.
//
// Entries keep the order in which they were added; identifiers may repeat.
// The list travels through the archive with tag 2013, version 2:
//   long n, then n times { long id, int L, L chars of the name,
//   double posX, posY, posZ, long antId, bool used }, int issueOfNet,
//   int issueOfUse
// Version 1 has no `used` and no issueOfUse; version 0 has no body.
//
// Loading appends the stored entries to those already held. When the bytes
// run out inside the body, the values that cannot be read keep their
// defaults (entries) or present values (counters) and Serialize still
// returns 1. A stored count or name length larger than the rest of the
// archive stops at the archive's end: a name gets only the bytes that are
// there, and loading of entries stops at the first entry of which not one
// value can be read any more, so every appended entry holds at least one
// byte of the archive and a hostile count ends with the archive.
#ifndef GNSSREC_STATIONS_NETSTATIONLIST_H_
#define GNSSREC_STATIONS_NETSTATIONLIST_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gnssrec/platform/Export.h"
#include "gnssrec/stations/ANetStationList.h"
#include "gnssrec/stations/NetStationInfo.h"

namespace gnssrec {

class GNSSREC_API NetStationList : public ANetStationList {
 public:
  static constexpr const char* kClassName = "NetStationList";
  static constexpr unsigned long kTag = 2013;
  static constexpr unsigned short kVersion = 2;

  NetStationList();
  NetStationList(int issueOfNet, int issueOfUse);
  ~NetStationList() override;
  // Copies the other's entries and counters; reports nothing.
  NetStationList& operator=(const NetStationList& other);

  // Appends an entry built from the arguments; returns true.
  bool AddStation(long id, CString name, double x, double y, double z,
                  long antId, bool used);
  // Removes every entry; the counters stay.
  void Clear();

  NotifyData* Clone() override;
  int Delete() override;  // returns 1
  int Serialize(SOArchive& archive) override;
  // 22 + the sum over the entries of (37 + length of the name).
  long BinarySize() override;
  // Loads like Serialize on a loading archive (same result, cursor and
  // record) and also tells whether the bytes held every value of the loaded
  // version's layout: false when they ran out first, when the header was
  // refused or when the archive is not loading (0, nothing moved).
  int Load(SOArchive& archive, bool& complete);

  long GetCount() override;
  long GetId(long index) override;
  CString GetName(long index) override;
  double GetPosX(long index) override;
  double GetPosY(long index) override;
  double GetPosZ(long index) override;
  long GetAntId(long index) override;
  bool bUsed(long index) override;
  bool SetActive(long index, bool active) override;
  int GetIssueOfNet() override;
  int GetIssueOfUse() override;
  int IssueOfUseIncr() override;

 private:
  NetStationList(const NetStationList&);
  // Serialize (kLoadOnly false) or Load (true) over the record protocol.
  template <bool kLoadOnly>
  int Transfer(SOArchive& archive, bool* complete);
  // Allocates like std::allocator, but a new element of a trivial type is
  // left unwritten (default-initialised), so that loading sizes its storage
  // once and writes each element a single time.
  template <typename T>
  struct Unwritten : std::allocator<T> {
    template <typename U>
    struct rebind {
      using other = Unwritten<U>;
    };
    Unwritten() = default;
    template <typename U>
    Unwritten(const Unwritten<U>&) noexcept {}  // NOLINT
    template <typename U>
    void construct(U* at) noexcept {
      ::new (static_cast<void*>(at)) U;
    }
    template <typename U, typename... Args>
    void construct(U* at, Args&&... args) {
      ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
    }
  };
  // An entry as the list keeps it: the fields of NetStationInfo, with the
  // name's characters held in `names` (one block for the whole list, so
  // that loading and storing copy them without a text object per entry).
  // The fields lie in the order of the archive (id and name length, then
  // position, antId and used), so that a little-endian host moves each run
  // of them as one block. Trivial, so that room for loaded entries is made
  // without writing it; kNewEntry holds the defaults of NetStationInfo.
  struct Entry {
    int32_t id;
    uint32_t nameLength;  // characters
    double posX;
    double posY;
    double posZ;
    int32_t antId;
    bool used;
    size_t nameOffset;  // in `names`
  };
  static constexpr Entry kNewEntry{-1, 0, 0.0, 0.0, 0.0, -1, true, 0};
  const Entry* At(long index) const;
  std::string_view NameOf(const Entry& entry) const {
    // Every entry's name lies inside `names`.
    return std::string_view(names.data() + entry.nameOffset, entry.nameLength);
  }
  // Appends `name` to `names` as the name of `entry`.
  void SetName(Entry& entry, std::string_view name);
  // Appends names while a list is loaded: `names` is grown once by the room
  // the archive's bytes justify and written in place (grown again only when
  // a name does not fit), and cut back to the names it holds when the block
  // goes, also when loading throws.
  class NameBlock {
   public:
    NameBlock(std::vector<char, Unwritten<char>>& names, size_t room);
    ~NameBlock();
    NameBlock(const NameBlock&) = delete;
    NameBlock& operator=(const NameBlock&) = delete;
    // Appends the `length` bytes of `name` as the name of `entry`.
    inline void Add(Entry& entry, const void* name, uint32_t length);
    // For a caller that writes names in place: the first used() bytes hold
    // names and size() bytes may be written at data(). Commit(used) makes
    // the first `used` bytes the names held; MakeRoom(used, n) commits `used`
    // and grows the block to at least n bytes past it (data() moves).
    size_t used() const { return used_; }
    size_t size() const { return names_.size(); }
    char* data() { return names_.data(); }
    void Commit(size_t used) { used_ = used; }
    void MakeRoom(size_t used, size_t length) {
      used_ = used;
      Grow(length);
    }

   private:
    // Makes room for at least `length` more bytes.
    void Grow(size_t length);

    std::vector<char, Unwritten<char>>& names_;
    size_t used_;  // bytes of names_ that hold names; the rest is room
  };

  std::vector<Entry, Unwritten<Entry>> stations;
  // The names of every entry, one after the other in the order of the
  // entries.
  std::vector<char, Unwritten<char>> names;
  int issueOfNet;
  int issueOfUse;
};

}  // namespace gnssrec

#endif  // GNSSREC_STATIONS_NETSTATIONLIST_H_
