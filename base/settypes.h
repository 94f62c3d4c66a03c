#ifndef ZEK_BASE_SETTYPES_H
#define ZEK_BASE_SETTYPES_H

// Sets of enumeration values: a thin wrapper over std::bitset that takes the
// enumeration type itself as element.  N is the number of values of the
// enumeration (its highest value + 1).  The on-disk form of a set is chosen
// by the file that stores it, not by this type.

#include <bitset>
#include <cstddef>
#include <initializer_list>

template <typename E, std::size_t N>
class tenumset {
public:
  using element_type = E;
  static constexpr std::size_t size = N;

  constexpr tenumset() = default;
  tenumset(std::initializer_list<E> elements) {
    for (E e : elements) include(e);
  }

  void include(E e) { bits_.set(static_cast<std::size_t>(e)); }
  void exclude(E e) { bits_.reset(static_cast<std::size_t>(e)); }
  bool contains(E e) const { return bits_.test(static_cast<std::size_t>(e)); }
  bool empty() const { return bits_.none(); }
  std::size_t count() const { return bits_.count(); }
  void clear() { bits_.reset(); }

  // Set algebra: + union, * intersection, - difference.
  tenumset operator+(const tenumset& o) const { return tenumset(bits_ | o.bits_); }
  tenumset operator*(const tenumset& o) const { return tenumset(bits_ & o.bits_); }
  tenumset operator-(const tenumset& o) const { return tenumset(bits_ & ~o.bits_); }
  tenumset& operator+=(const tenumset& o) { bits_ |= o.bits_; return *this; }
  tenumset& operator*=(const tenumset& o) { bits_ &= o.bits_; return *this; }
  tenumset& operator-=(const tenumset& o) { bits_ &= ~o.bits_; return *this; }

  bool operator==(const tenumset& o) const { return bits_ == o.bits_; }
  // The subset test, as the <= of Pascal sets.
  bool subset_of(const tenumset& o) const { return (bits_ & ~o.bits_).none(); }
  bool intersects(const tenumset& o) const { return (bits_ & o.bits_).any(); }

  const std::bitset<N>& bits() const { return bits_; }
  // Builds a set from the bits of an integer (bit k = value k), for the
  // compact on-disk forms of small sets.
  static tenumset from_bits(unsigned long long v) {
    tenumset s;
    for (std::size_t k = 0; k < N && k < 64; ++k)
      if (v & (1ULL << k)) s.bits_.set(k);
    return s;
  }
  unsigned long long to_bits() const {
    unsigned long long v = 0;
    for (std::size_t k = 0; k < N && k < 64; ++k)
      if (bits_.test(k)) v |= 1ULL << k;
    return v;
  }

private:
  explicit tenumset(const std::bitset<N>& b) : bits_(b) {}
  std::bitset<N> bits_;
};

#endif
