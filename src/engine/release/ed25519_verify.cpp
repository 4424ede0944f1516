/*
 * Checks Ed25519 signatures with its own field and curve arithmetic, and extracts a raw key from
 * PEM text. ed25519_verify reduces the hash of R, the key and the message to a scalar h, decodes
 * the key as the point -A, and compares the encoding of S·B + h·(-A) with the signature's first
 * half. multiply carries its result, while add and subtract do not; pack alone brings a value to
 * its one form below p, so comparisons and parity go through it. The curve constants are computed
 * on first use and shared by later calls.
 */
#include "engine/release/ed25519_verify.h"

#include <algorithm>
#include <string>

#include "engine/release/sha512.h"

namespace vireth {

namespace {

// Field elements mod 2^255 - 19 as sixteen limbs of 16 bits (signed, carried lazily), points in
// extended coordinates (X, Y, Z, T) with x = X/Z, y = Y/Z, xy = T/Z. Every operation takes the
// same steps whatever the values: nothing here is secret, but the same code in the signer would
// need that.
using Field = std::array<std::int64_t, 16>;
using Point = std::array<Field, 4>;
using Bytes32 = std::array<std::uint8_t, 32>;

constexpr Field ZERO{};
constexpr Field ONE{1};

// Moves what exceeds 16 bits in each limb into the next one. The top limb's carry wraps round to
// limb 0 times 38, because 2^256 is 38 mod p. That can make limb 0 too large again, so callers
// repeat the pass.
void carry(Field& o) {
    for (int i = 0; i < 16; ++i) {
        // The 2^16 added here raises c by one, which c - 1 takes back: a limb of 0x10005 ends as 5
        // and carries 1.
        o[i] += std::int64_t{1} << 16;
        const std::int64_t c = o[i] >> 16;
        o[(i + 1) * (i < 15)] += c - 1 + 37 * (c - 1) * (i == 15);
        o[i] -= c * (std::int64_t{1} << 16);
    }
}

// Swaps p and q when swap is 1 and leaves them when it is 0, without a branch: the mask is all
// ones or all zeros. No other value of swap is allowed.
void select(Field& p, Field& q, std::int64_t swap) {
    const std::int64_t mask = ~(swap - 1);
    for (int i = 0; i < 16; ++i) {
        const std::int64_t t = mask & (p[i] ^ q[i]);
        p[i] ^= t;
        q[i] ^= t;
    }
}

// Gives the single little-endian encoding below p. After the carries the value fits in 256 bits,
// so it is at most 2p + 37 and two trial subtractions of p are enough.
Bytes32 pack(const Field& n) {
    Field t = n;
    carry(t);
    carry(t);
    carry(t);
    for (int j = 0; j < 2; ++j) {
        Field m{};
        m[0] = t[0] - 0xffed;
        for (int i = 1; i < 15; ++i) {
            m[i] = t[i] - 0xffff - ((m[i - 1] >> 16) & 1);
            m[i - 1] &= 0xffff;
        }
        m[15] = t[15] - 0x7fff - ((m[14] >> 16) & 1);
        // A borrow means t was already below p and is kept; otherwise select puts the difference m
        // in its place.
        const std::int64_t borrow = (m[15] >> 16) & 1;
        m[14] &= 0xffff;
        select(t, m, 1 - borrow);
    }
    Bytes32 o{};
    for (int i = 0; i < 16; ++i) {
        o[2 * i] = static_cast<std::uint8_t>(t[i] & 0xff);
        o[2 * i + 1] = static_cast<std::uint8_t>(t[i] >> 8);
    }
    return o;
}

bool differ(const Field& a, const Field& b) {
    return pack(a) != pack(b);
}

int parity(const Field& a) {
    return pack(a)[0] & 1;
}

Field unpack(const std::uint8_t* n) {
    Field o{};
    for (int i = 0; i < 16; ++i) {
        o[i] = n[2 * i] + (std::int64_t{n[2 * i + 1]} << 8);
    }
    // The top bit of an encoded point is the sign of x, not part of y.
    o[15] &= 0x7fff;
    return o;
}

// The sum is not carried: multiply accepts the slightly larger limbs, since its 64-bit sums have
// room for them.
Field add(const Field& a, const Field& b) {
    Field o{};
    for (int i = 0; i < 16; ++i) {
        o[i] = a[i] + b[i];
    }
    return o;
}

Field subtract(const Field& a, const Field& b) {
    Field o{};
    for (int i = 0; i < 16; ++i) {
        o[i] = a[i] - b[i];
    }
    return o;
}

Field multiply(const Field& a, const Field& b) {
    std::array<std::int64_t, 31> t{};
    for (int i = 0; i < 16; ++i) {
        for (int j = 0; j < 16; ++j) {
            t[i + j] += a[i] * b[j];
        }
    }
    for (int i = 0; i < 15; ++i) {
        // Limb i + 16 weighs 2^256 times as much as limb i, which is 38 mod p. t[15] has no
        // partner, as the highest index is 30.
        t[i] += 38 * t[i + 16];
    }
    Field o{};
    std::copy_n(t.begin(), 16, o.begin());
    carry(o);
    carry(o);
    return o;
}

Field square(const Field& a) {
    return multiply(a, a);
}

// a to the power `exponent`, given little-endian, bit by bit from the top.
Field power(const Field& a, const Bytes32& exponent) {
    Field c = ONE;
    for (int bit = 255; bit >= 0; --bit) {
        c = square(c);
        if ((exponent[bit / 8] >> (bit % 8)) & 1) {
            c = multiply(c, a);
        }
    }
    return c;
}

// p - 2, (p - 5) / 8 and (p - 1) / 4 for p = 2^255 - 19, little-endian.
Bytes32 exponent(std::uint8_t lowest, std::uint8_t highest) {
    Bytes32 e{};
    e.fill(0xff);
    e[0] = lowest;
    e[31] = highest;
    return e;
}
// These are 2^255 - 21, 2^252 - 3 and 2^253 - 5, so every byte between the lowest and the highest
// is 0xff. For the first, the lowest byte is 256 - 21 = 0xeb.
const Bytes32 P_MINUS_2 = exponent(0xeb, 0x7f);
const Bytes32 P_MINUS_5_OVER_8 = exponent(0xfd, 0x0f);
const Bytes32 P_MINUS_1_OVER_4 = exponent(0xfb, 0x1f);

// By Fermat's little theorem a^(p-2) is 1/a for a nonzero a; zero gives zero.
Field invert(const Field& a) {
    return power(a, P_MINUS_2);
}

Field small(std::int64_t value) {
    Field o{};
    // Two limbs hold a value from 0 up to 2^32 - 1: 121665 becomes 56129 and 1.
    o[0] = value & 0xffff;
    o[1] = value >> 16;
    return o;
}

struct Curve {
    Field d;   // -121665 / 121666
    Field d2;  // 2d
    Field i;   // a square root of -1
    Point base;
};

bool decode_negated(Point& r, const std::uint8_t* encoded, const Curve& curve);

// The constants are worked out once rather than written down: d and sqrt(-1) from their
// definitions, the base point from y = 4/5 and an even x.
Curve make_curve() {
    Curve curve;
    curve.d = multiply(subtract(ZERO, small(121665)), invert(small(121666)));
    curve.d2 = add(curve.d, curve.d);
    curve.i = power(small(2), P_MINUS_1_OVER_4);
    Bytes32 base_y = pack(multiply(small(4), invert(small(5))));
    // decode_negated gives the point of the other sign: the sign bit set gives x even.
    base_y[31] |= 0x80;
    // d and i must be set by now, since decoding solves the curve equation with them.
    decode_negated(curve.base, base_y.data(), curve);
    return curve;
}

const Curve& curve() {
    // The language runs this initialisation once, even when several threads arrive together.
    static const Curve made = make_curve();
    return made;
}

// Adds q to p with one formula that also covers doubling and the neutral point, so multiply_point
// needs no special cases. p and q may be the same object, because p is written only after the last
// read of q.
void add_to(Point& p, const Point& q, const Curve& c) {
    const Field a = multiply(subtract(p[1], p[0]), subtract(q[1], q[0]));
    const Field b = multiply(add(p[0], p[1]), add(q[0], q[1]));
    const Field cc = multiply(multiply(p[3], q[3]), c.d2);
    Field d = multiply(p[2], q[2]);
    d = add(d, d);
    const Field e = subtract(b, a);
    const Field f = subtract(d, cc);
    const Field g = add(d, cc);
    const Field h = add(b, a);
    p[0] = multiply(e, f);
    p[1] = multiply(h, g);
    p[2] = multiply(g, f);
    p[3] = multiply(e, h);
}

void swap_points(Point& p, Point& q, std::int64_t swap) {
    for (int i = 0; i < 4; ++i) {
        select(p[i], q[i], swap);
    }
}

Bytes32 encode(const Point& p) {
    const Field zi = invert(p[2]);
    const Field x = multiply(p[0], zi);
    const Field y = multiply(p[1], zi);
    Bytes32 r = pack(y);
    // pack returns a value below p, which leaves bit 255 free for the parity of x.
    r[31] ^= static_cast<std::uint8_t>(parity(x) << 7);
    return r;
}

// s times q (s little-endian, 256 bits).
Point multiply_point(Point q, const std::uint8_t* s, const Curve& c) {
    // A ladder starting at the neutral point, in which q - p stays equal to the original q. For s
    // = 2 the last two bits, 1 and 0, take (p, q) from (0, Q) to (Q, 2Q) and then to (2Q, 3Q).
    Point p{ZERO, ONE, ONE, ZERO};
    for (int bit = 255; bit >= 0; --bit) {
        const std::int64_t b = (s[bit / 8] >> (bit & 7)) & 1;
        swap_points(p, q, b);
        add_to(q, p, c);
        add_to(p, p, c);
        swap_points(p, q, b);
    }
    return p;
}

// The point of the encoding, negated; false when the encoding is no point of the curve.
bool decode_negated(Point& r, const std::uint8_t* encoded, const Curve& c) {
    r[2] = ONE;
    r[1] = unpack(encoded);
    // The curve equation gives x^2 = num / den, with num = y^2 - 1 and den = d·y^2 + 1.
    Field num = square(r[1]);
    Field den = multiply(num, c.d);
    num = subtract(num, r[2]);
    den = add(r[2], den);
    const Field den2 = square(den);
    const Field den4 = square(den2);
    const Field den6 = multiply(den4, den2);
    // One power does the division and the root together: x = num·den^3·(num·den^7)^((p-5)/8).
    Field t = multiply(multiply(den6, num), den);
    t = power(t, P_MINUS_5_OVER_8);
    t = multiply(multiply(multiply(t, num), den), den);
    r[0] = multiply(t, den);
    Field check = multiply(square(r[0]), den);
    // When num / den is a square, the candidate's square is that quotient or its negative, and a
    // factor sqrt(-1) corrects the second case. If the check below still fails, there is no root
    // and so no point.
    if (differ(check, num)) {
        r[0] = multiply(r[0], c.i);
    }
    check = multiply(square(r[0]), den);
    if (differ(check, num)) {
        return false;
    }
    // Equal parity means this is the encoded x itself, so it is flipped to give the negated point.
    if (parity(r[0]) == (encoded[31] >> 7)) {
        r[0] = subtract(ZERO, r[0]);
    }
    r[3] = multiply(r[0], r[1]);
    return true;
}

// The group's order L, little-endian.
constexpr std::array<std::int64_t, 32> ORDER = {
    0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7, 0xa2, 0xde, 0xf9, 0xde, 0x14,
    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};

// The 64-byte little-endian number mod L.
Bytes32 reduce(const std::array<std::uint8_t, 64>& digest) {
    std::array<std::int64_t, 64> x{};
    std::copy(digest.begin(), digest.end(), x.begin());
    // Clears the upper 32 bytes from the highest down. 16·L is 2^256 plus a much smaller rest, so
    // subtracting 16·x[i]·L shifted by i - 32 bytes cancels x[i] and changes only lower bytes.
    // Rounding with 128 keeps the digits between -128 and 127.
    for (int i = 63; i >= 32; --i) {
        std::int64_t c = 0;
        int j = i - 32;
        for (; j < i - 12; ++j) {
            x[j] += c - 16 * x[i] * ORDER[j - (i - 32)];
            c = (x[j] + 128) >> 8;
            x[j] -= c * 256;
        }
        x[j] += c;
        x[i] = 0;
    }
    std::int64_t c = 0;
    for (int j = 0; j < 32; ++j) {
        // L's top byte is 0x10, so x[31] >> 4 estimates how many times L still fits. If that is
        // one too many, c ends as -1 and the next loop adds L back.
        x[j] += c - (x[31] >> 4) * ORDER[j];
        c = x[j] >> 8;
        x[j] &= 255;
    }
    for (int j = 0; j < 32; ++j) {
        x[j] -= c * ORDER[j];
    }
    Bytes32 r{};
    for (int i = 0; i < 32; ++i) {
        x[i + 1] += x[i] >> 8;
        r[i] = static_cast<std::uint8_t>(x[i] & 255);
    }
    return r;
}

// Compares from the most significant byte down; a value equal to L is not below it. S and S + L
// give the same point, so without this bound one signature could be written in two ways.
bool below_order(const std::uint8_t* s) {
    for (int i = 31; i >= 0; --i) {
        if (s[i] != ORDER[i]) {
            return s[i] < ORDER[i];
        }
    }
    return false;
}

int base64_value(char c) {
    if (c >= 'A' && c <= 'Z') {
        return c - 'A';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 26;
    }
    if (c >= '0' && c <= '9') {
        return c - '0' + 52;
    }
    return c == '+' ? 62 : c == '/' ? 63 : -1;
}

}  // namespace

bool ed25519_verify(const std::array<std::uint8_t, 32>& public_key, std::string_view message,
                    std::string_view signature) {
    if (signature.size() != 64) {
        return false;
    }
    const auto* sig = reinterpret_cast<const std::uint8_t*>(signature.data());
    if (!below_order(sig + 32)) {
        return false;
    }
    try {
        const Curve& c = curve();
        Point negated_a;
        if (!decode_negated(negated_a, public_key.data(), c)) {
            return false;
        }
        const Bytes32 h = reduce(sha512_of(
            {signature.substr(0, 32),
             std::string_view(reinterpret_cast<const char*>(public_key.data()), 32), message}));
        // S·B - h·A must be R.
        Point p = multiply_point(negated_a, h.data(), c);
        add_to(p, multiply_point(c.base, sig + 32, c), c);
        // R is compared as bytes and never decoded, so only the spelling that encode produces can
        // match.
        const Bytes32 r = encode(p);
        return std::equal(r.begin(), r.end(), sig);
    } catch (const std::exception&) {
        // A standard exception on the way, such as a failed allocation, counts as a signature that
        // does not verify.
        return false;
    }
}

bool ed25519_public_key_of_pem(std::string_view pem, std::array<std::uint8_t, 32>& public_key) {
    constexpr std::string_view BEGIN = "-----BEGIN PUBLIC KEY-----";
    constexpr std::string_view END = "-----END PUBLIC KEY-----";
    const std::size_t begin = pem.find(BEGIN);
    const std::size_t end = pem.find(END);
    if (begin == std::string_view::npos || end == std::string_view::npos || end < begin) {
        return false;
    }
    std::string der;
    int bits = 0;
    std::uint32_t buffer = 0;
    for (char ch : pem.substr(begin + BEGIN.size(), end - begin - BEGIN.size())) {
        if (ch == '\r' || ch == '\n' || ch == ' ' || ch == '=') {
            continue;
        }
        const int value = base64_value(ch);
        if (value < 0) {
            return false;
        }
        buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
        bits += 6;
        if (bits >= 8) {
            // Bits left after the last whole byte are dropped: 44 bytes take 59 characters, whose
            // 354 bits leave 2 over.
            bits -= 8;
            der += static_cast<char>((buffer >> bits) & 0xff);
        }
    }
    // SubjectPublicKeyInfo { AlgorithmIdentifier { id-Ed25519 (1.3.101.112) }, BIT STRING }.
    constexpr std::string_view PREFIX("\x30\x2a\x30\x05\x06\x03\x2b\x65\x70\x03\x21\x00", 12);
    if (der.size() != PREFIX.size() + 32 || der.compare(0, PREFIX.size(), PREFIX) != 0) {
        return false;
    }
    std::copy(der.begin() + PREFIX.size(), der.end(), public_key.begin());
    return true;
}

}  // namespace vireth
