// The real functions of the runtime library (rtl/math.inc: Exp, Ln, Sin,
// Cos and ArcTan of a Double), operation by operation the same double
// arithmetic with the same constants, so that a call folded here and the
// call at run time give the same bits.  A change to one side is a change
// to the other; the lit test of folded against run-time values catches a
// difference.  Each function is within one unit in the last place
// (nearly always correctly rounded): the last sum is of a leading part
// kept exact and a small tail.  This file is compiled without fused
// multiply-adds, as WebAssembly has none.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "nodes/ninl.h"

namespace {

constexpr uint64_t exponent_mask = 0x7FF0000000000000u;
constexpr uint64_t fraction_mask = 0x000FFFFFFFFFFFFFu;
constexpr uint64_t sign_mask = 0x8000000000000000u;

// pi/2 cut into pieces of 26 significant bits each, so that a piece times
// an integer of at most 27 bits is exact.
constexpr double pio2_parts[12] = {
    1.5707963109016418, 1.5893254712295857e-08, 6.123233932053594e-17,
    6.368317055225283e-25, 1.0828566716053562e-32, 2.316557719485773e-41,
    5.562271104062196e-50, 2.546305778996385e-60, 1.7119315257688366e-68,
    4.00292609364356e-77, 4.8883893636078334e-85, 1.166613683601884e-93};

// 2/pi in binary, 32 bits a word, the first word holding the bits of
// weight 2^-1 to 2^-32: 1280 bits, enough to reduce the largest double
// (2^1024) to 160 bits below the point.
constexpr uint32_t two_over_pi_bits[40] = {
    0xA2F9836E, 0x4E441529, 0xFC2757D1, 0xF534DDC0, 0xDB629599, 0x3C439041,
    0xFE5163AB, 0xDEBBC561, 0xB7246E3A, 0x424DD2E0, 0x06492EEA, 0x09D1921C,
    0xFE1DEB1C, 0xB129A73E, 0xE88235F5, 0x2EBB4484, 0xE99C7026, 0xB45F7E41,
    0x3991D639, 0x835339F4, 0x9C845F8B, 0xBDF9283B, 0x1FF897FF, 0xDE05980F,
    0xEF2F118B, 0x5A0A6D1F, 0x6D367ECF, 0x27CB09B7, 0x4F463F66, 0x9E5FEA2D,
    0x7527BAC7, 0xEBE5F17B, 0x3D0739F7, 0x8A5292EA, 0x6BFB5FB1, 0x1F8D5D08,
    0x56033046, 0xFC7B6BAB, 0xF0CFBC20, 0x9AF4361D,
};
// From this magnitude on (2^28) Sin and Cos reduce with the bits of 2/pi.
constexpr double reduce_large_from = 268435456.0;

constexpr double two_over_pi = 0.6366197723675814;
constexpr double pio4 = 0.7853981633974483;
constexpr double sqrt2 = 1.4142135623730951;
// ln 2 as 40 significant bits, so that it times an exponent is exact, and
// the rest.
constexpr double ln2_hi = 0.6931471805592082;
constexpr double ln2_lo = 7.371002565167799e-13;
constexpr double inv_ln2 = 1.4426950408889634;
constexpr double exp_overflow = 709.782712893384;
constexpr double exp_underflow = -745.1332191019412;
// ArcTan of 0.5, 1, 1.5 and infinity as a nearest double and the rest.
constexpr double atan_half_hi = 0.4636476090008061;
constexpr double atan_half_lo = 2.2698777452961687e-17;
constexpr double atan_one_hi = 0.7853981633974483;
constexpr double atan_one_lo = 3.061616997868383e-17;
constexpr double atan_three_halves_hi = 0.982793723247329;
constexpr double atan_three_halves_lo = 1.3903311031230998e-17;
constexpr double pio2_hi = 1.5707963267948966;
constexpr double pio2_lo = 6.123233995736766e-17;
// Veltkamp's splitting factor 2^27 + 1.
constexpr double split_factor = 134217729.0;
// Below these magnitudes Sin and ArcTan of x round to x; above the last
// one ArcTan rounds to pi/2.
constexpr double tiny = 7.450580596923828e-09;  // 2^-27
constexpr double huge = 1.152921504606847e+18;  // 2^60

uint64_t bits_of(double d) {
  uint64_t q;
  std::memcpy(&q, &d, sizeof q);
  return q;
}

double from_bits(uint64_t q) {
  double d;
  std::memcpy(&d, &q, sizeof d);
  return d;
}

bool not_finite(double d) { return (bits_of(d) & exponent_mask) == exponent_mask; }

bool is_nan(double d) {
  const uint64_t q = bits_of(d);
  return (q & exponent_mask) == exponent_mask && (q & fraction_mask) != 0;
}

double abs_of(double d) { return from_bits(bits_of(d) & ~sign_mask); }

// 2^k for -1022 <= k <= 1023.
double power2(int32_t k) { return from_bits(static_cast<uint64_t>(k + 1023) << 52); }

// y * 2^k, for 1/2 <= y < 2 and any k, rounding once.
double scale(double y, int32_t k) {
  while (k > 1023) {
    y = y * power2(1023);
    k = k - 1023;
  }
  while (k < -1022) {
    if (k >= -1021 - 53) {
      y = y * power2(k + 53);
      k = -53;
    } else {
      y = y * power2(-1022);
      k = k + 1022;
    }
  }
  return y * power2(k);
}

// The integer part, towards zero, keeping the sign of a zero.
double int_part(double d) {
  const uint64_t q = bits_of(d);
  const int32_t e = static_cast<int32_t>((q >> 52) & 0x7FF) - 1023;
  if (e >= 52) return d;
  if (e < 0) return from_bits(q & sign_mask);
  return from_bits(q & ~(fraction_mask >> e));
}

// The nearest integer, halves away from zero.
double nearest(double d) {
  const double a = abs_of(d);
  double t = int_part(a);
  if (a - t >= 0.5) t = t + 1.0;
  if (d < 0) t = -t;
  return t;
}

// The sum a + b as s + e exactly.
void two_sum(double a, double b, double& s, double& e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// The product a * b as p + e exactly (for moderate magnitudes).
void two_product(double a, double b, double& p, double& e) {
  double c = split_factor * a;
  const double ah = c - (c - a);
  const double al = a - ah;
  c = split_factor * b;
  const double bh = c - (c - b);
  const double bl = b - bh;
  p = a * b;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// Adds t to the double-length sum sh + sl.
void accumulate(double& sh, double& sl, double t) {
  const double s = sh + t;
  const double bb = s - sh;
  sl = sl + ((sh - (s - bb)) + (t - bb));
  sh = s;
}

// x - n*pi/2 for a large positive finite x, as rh + rl with |rh| <= pi/4,
// and n mod 4, exactly: x = m * 2^q with m an integer of 53 bits, and
// x*2/pi modulo 4 is m times the bits of 2/pi from just above weight
// 2^(2-q) on (those above give multiples of 4), 256 bits of them.  The
// fraction, to 160 bits with an error below 2^-170, becomes a
// double-length number, then times pi/2.  A double is at least about
// 2^-62 away from a multiple of pi/2 (in units of pi/2), so at least 96 of
// those bits are significant.
void reduce_large(double x, double& rh, double& rl, int32_t& quadrant) {
  const uint64_t b = bits_of(x);
  const uint64_t m = (b & fraction_mask) | (uint64_t{1} << 52);
  const int32_t q = static_cast<int32_t>((b >> 52) & 0x7FF) - 1075;
  // The first word of the window: the first whose last bit weighs below
  // 4 once multiplied by 2^q.
  int32_t first = 0;
  if (q >= 34) first = (q - 34) / 32 + 1;
  // The window's words, the last (lowest) first.
  uint64_t g[8];
  for (int32_t i = 0; i <= 7; i++) g[i] = two_over_pi_bits[first + 7 - i];
  // p = m * window in words of 32 bits, the lowest first.
  uint64_t p[11];
  const uint64_t ml = m & 0xFFFFFFFFu;
  const uint64_t mh = m >> 32;
  uint64_t c = 0;
  for (int32_t i = 0; i <= 7; i++) {
    const uint64_t t = ml * g[i] + c;
    p[i] = t & 0xFFFFFFFFu;
    c = t >> 32;
  }
  p[8] = c;
  c = 0;
  for (int32_t i = 0; i <= 7; i++) {
    const uint64_t t = mh * g[i] + p[i + 1] + c;
    p[i + 1] = t & 0xFFFFFFFFu;
    c = t >> 32;
  }
  p[9] = c;
  p[10] = 0;
  // The bit of p that weighs 1: between 223 and 280 (q >= -24 here).
  const int32_t point = 32 * (first + 8) - q;
  int32_t at = point >> 5;
  int32_t n = static_cast<int32_t>((((p[at] | (p[at + 1] << 32)) >> (point & 31))) & 3);
  // The fraction in five words, the highest first.
  uint64_t f[5];
  for (int32_t i = 0; i <= 4; i++) {
    const int32_t low = point - 32 * (i + 1);
    at = low >> 5;
    f[i] = ((p[at] | (p[at + 1] << 32)) >> (low & 31)) & 0xFFFFFFFFu;
  }
  // Take the nearest multiple: from a half on, n + 1 and the fraction
  // minus 1, as its negated complement.
  const bool negative = f[0] >= 0x80000000u;
  if (negative) {
    n = n + 1;
    c = 1;
    for (int32_t i = 4; i >= 0; i--) {
      const uint64_t t = (f[i] ^ 0xFFFFFFFFu) + c;
      f[i] = t & 0xFFFFFFFFu;
      c = t >> 32;
    }
  }
  double sh = 0.0;
  double sl = 0.0;
  double weight = 1.0;
  for (int32_t i = 0; i <= 4; i++) {
    weight = weight * 0x1p-32;
    accumulate(sh, sl, static_cast<double>(f[i]) * weight);
  }
  const double fh = sh + sl;
  const double fl = sl - (fh - sh);
  double ph, pe;
  two_product(fh, pio2_hi, ph, pe);
  const double tail = pe + (fh * pio2_lo + fl * pio2_hi);
  rh = ph + tail;
  rl = tail - (rh - ph);
  if (negative) {
    rh = -rh;
    rl = -rl;
  }
  quadrant = n & 3;
}

// x - n*pi/2 as rh + rl with |rh| about pi/4 at most, and n mod 4.  Below
// 2^28 each pass takes the nearest multiple of pi/2 of the remainder,
// subtracted exactly piece by piece; larger arguments reduce with the bits
// of 2/pi.
void reduce(double x, double& rh, double& rl, int32_t& quadrant) {
  if (x >= reduce_large_from) {
    reduce_large(x, rh, rl, quadrant);
    return;
  }
  if (x <= -reduce_large_from) {
    reduce_large(-x, rh, rl, quadrant);
    rh = -rh;
    rl = -rl;
    quadrant = (4 - quadrant) & 3;
    return;
  }
  rh = x;
  rl = 0.0;
  quadrant = 0;
  int32_t passes = 0;
  while (abs_of(rh) > pio4 && passes < 64) {
    const double n = nearest(rh * two_over_pi);
    if (n == 0.0) break;
    const double m4 = n - 4.0 * int_part(n * 0.25);
    quadrant = (quadrant + static_cast<int32_t>(m4) + 4) & 3;
    const double nh = from_bits(bits_of(n) & ~uint64_t{0x7FFFFFF});
    const double nl = n - nh;
    double sh = rh;
    double sl = rl;
    for (int32_t i = 0; i <= 11; i++) {
      accumulate(sh, sl, -(nh * pio2_parts[i]));
      accumulate(sh, sl, -(nl * pio2_parts[i]));
    }
    rh = sh + sl;
    rl = sl - (rh - sh);
    passes = passes + 1;
  }
}

// sin(r + rl) for |r| <= pi/4: r + (r*u + rl*cos r).
double sin_kernel(double r, double rl) {
  const double z = r * r;
  double u = 0.0;
  for (int32_t k = 10; k >= 1; k--)
    u = -z / static_cast<double>((2 * k) * (2 * k + 1)) * (1.0 + u);
  return r + (r * u + rl * (1.0 - 0.5 * z));
}

double cos_kernel(double r, double rl) {
  const double z = r * r;
  const double hz = 0.5 * z;
  double v = 0.0;
  for (int32_t k = 10; k >= 2; k--)
    v = -z / static_cast<double>((2 * k - 1) * (2 * k)) * (1.0 + v);
  const double w = 1.0 - hz;
  return w + (((1.0 - w) - hz) + (-hz * v - r * rl));
}

}  // namespace

double real_function_sin(double x) {
  if (not_finite(x)) return x - x;
  if (abs_of(x) < tiny) return x;
  double rh, rl;
  int32_t quadrant;
  reduce(x, rh, rl, quadrant);
  switch (quadrant) {
    case 0: return sin_kernel(rh, rl);
    case 1: return cos_kernel(rh, rl);
    case 2: return -sin_kernel(rh, rl);
    default: return -cos_kernel(rh, rl);
  }
}

double real_function_cos(double x) {
  if (not_finite(x)) return x - x;
  double rh, rl;
  int32_t quadrant;
  reduce(x, rh, rl, quadrant);
  switch (quadrant) {
    case 0: return cos_kernel(rh, rl);
    case 1: return -sin_kernel(rh, rl);
    case 2: return -cos_kernel(rh, rl);
    default: return sin_kernel(rh, rl);
  }
}

// e^x = 2^k * e^r with r = x - k*ln 2 (as rh + rl), |r| <= ln 2 / 2; e^r =
// (1 + rh) + (rh*u + rl*(1 + rh)) with 1 + rh kept exact in two parts.
double real_function_exp(double x) {
  if (is_nan(x)) return x;
  if (x > exp_overflow) return from_bits(exponent_mask);
  if (x < exp_underflow) return 0.0;
  const double kd = nearest(x * inv_ln2);
  const double t = x - kd * ln2_hi;
  const double c = kd * ln2_lo;
  const double rh = t - c;
  const double rl = (t - rh) - c;
  double u = 0.0;
  for (int32_t k = 17; k >= 2; k--) u = rh / static_cast<double>(k) * (1.0 + u);
  const double sh = 1.0 + rh;
  const double sl = (1.0 - sh) + rh;
  return scale(sh + (sl + (rh * u + rl * (1.0 + rh))), static_cast<int32_t>(kd));
}

// ln x = e*ln 2 + ln m with x = 2^e * m, Sqrt(2)/2 <= m <= Sqrt(2); ln m =
// 2 atanh(s) = 2s + s*r with s = f/(2+f), f = m - 1, s kept as sh + sl.
// The caller leaves out zero, negative values and NaN.
double real_function_ln(double x) {
  if (not_finite(x)) return x;
  int32_t e = 0;
  uint64_t q = bits_of(x);
  if ((q & exponent_mask) == 0) {
    q = bits_of(x * power2(54));
    e = -54;
  }
  e = e + static_cast<int32_t>((q >> 52) & 0x7FF) - 1023;
  double m = from_bits((q & fraction_mask) | (uint64_t{1023} << 52));
  if (m > sqrt2) {
    m = m * 0.5;
    e = e + 1;
  }
  const double f = m - 1.0;
  double dh, dl;
  two_sum(2.0, f, dh, dl);
  const double sh = f / dh;
  double p, pe;
  two_product(sh, dh, p, pe);
  const double sl = (((f - p) - pe) - sh * dl) / dh;
  const double z = sh * sh;
  double r = 0.0;
  for (int32_t k = 12; k >= 1; k--) r = z * (2.0 / static_cast<double>(2 * k + 1) + r);
  const double ed = e;
  double a, b;
  two_sum(ed * ln2_hi, 2.0 * sh, a, b);
  return a + (b + ((2.0 * sl + sh * r) + ed * ln2_lo));
}

// arctan x = arctan c + arctan t with t = (a - c)/(1 + a*c) (as th + tl),
// a = |x| and c one of 0, 0.5, 1, 1.5 and infinity (t = -1/a), so that
// |t| <= 7/16; then the series of arctan t.
double real_function_arctan(double x) {
  if (is_nan(x)) return x;
  const double a = abs_of(x);
  if (a < tiny) return x;
  double r;
  if (a > huge) {
    r = pio2_hi;
  } else {
    double base_hi, base_lo, th, tl;
    double dh, dl, p, pe;
    if (a < 0.4375) {
      base_hi = 0.0;
      base_lo = 0.0;
      th = a;
      tl = 0.0;
    } else {
      double num;
      if (a < 0.6875) {
        base_hi = atan_half_hi;
        base_lo = atan_half_lo;
        num = 2.0 * a - 1.0;
        two_sum(2.0, a, dh, dl);
      } else if (a < 1.1875) {
        base_hi = atan_one_hi;
        base_lo = atan_one_lo;
        num = a - 1.0;
        two_sum(1.0, a, dh, dl);
      } else if (a < 2.4375) {
        base_hi = atan_three_halves_hi;
        base_lo = atan_three_halves_lo;
        num = a - 1.5;
        two_product(1.5, a, p, pe);
        two_sum(1.0, p, dh, dl);
        dl = dl + pe;
      } else {
        base_hi = pio2_hi;
        base_lo = pio2_lo;
        num = -1.0;
        dh = a;
        dl = 0.0;
      }
      th = num / dh;
      two_product(th, dh, p, pe);
      tl = (((num - p) - pe) - th * dl) / dh;
    }
    const double z = th * th;
    double u = 0.0;
    for (int32_t k = 26; k >= 1; k--) {
      double c = 2 * k + 1;
      if ((k & 1) == 1) c = -c;
      u = z * (1.0 / c + u);
    }
    double s, se;
    two_sum(base_hi, th, s, se);
    r = s + (se + ((base_lo + tl * (1.0 - z)) + th * u));
  }
  if (x < 0) r = -r;
  return r;
}
