#!/usr/bin/env python3
"""Independent model of the sample-format rules, written from the rules and not from the C++.

Python floats are IEEE doubles with every operation rounded once (no fused multiply-add), so
the read and write rules evaluated here step by step give the exact doubles the converters
must give. Writes the golden table sample_conversions.txt beside this script:

    <input id> <output id> <input sample hex> <output, no filter> <output, identity filter>

(hex in memory byte order). Run it again after a rule changes and commit the new table.
"""
import math
import os
import struct

INT32_MIN = -2147483648

RANGES = {
    1: (-128, 127), 2: (-32768, 32767), 3: (-8388608, 8388607), 4: (-8388608, 8388607),
    5: (-2147483648, 2147483647), 6: (-1, 1), 7: (-1, 1), 8: (0, 255), 9: (0, 65535),
    10: (0, 16777215), 11: (0, 16777215), 12: (0, 4294967295), 13: (-128, 127),
    14: (-32768, 32767), 15: (-8388608, 8388607), 16: (-8388608, 8388607),
    17: (-2147483648, 2147483647), 18: (-1, 1), 19: (-1, 1), 20: (0, 255), 21: (0, 65535),
    22: (0, 16777215), 23: (0, 16777215), 24: (0, 4294967295), 25: (-16777216, 16777215),
    26: (-16777216, 16777215),
}
SIZES = {1: 1, 2: 2, 3: 3, 4: 4, 5: 4, 6: 4, 7: 8, 8: 1, 9: 2, 10: 3, 11: 4, 12: 4, 13: 1, 14: 2,
         15: 3, 16: 4, 17: 4, 18: 4, 19: 8, 20: 1, 21: 2, 22: 3, 23: 4, 24: 4, 25: 4, 26: 4}
# Integer formats: (signed, big-endian) of the value read and stored through all its bytes.
PLAIN_INT = {1: (True, False), 13: (True, False), 8: (False, False), 20: (False, False),
             2: (True, False), 14: (True, True), 9: (False, False), 21: (False, True),
             5: (True, False), 17: (True, True), 12: (False, False), 24: (False, True),
             10: (False, False), 22: (False, True)}
LINEAR = {1, 2, 5, 8, 9, 10, 11, 12, 13, 14, 17, 18, 20, 21, 22, 23, 24}
CLAMPED = {1, 2, 3, 5, 8, 9, 10, 12, 13, 14, 15, 17, 20, 21, 22, 24}


def linear_constants(fid):
    lo, hi = RANGES[fid]
    s = 2.0 / (float(hi) - float(lo))
    o = float(-lo) * s - 1.0
    h = (float(hi) - float(lo)) / 2.0
    w = 1.0 + float(lo) / h
    return s, o, h, w


def to_float32(d):
    """Round a double to the nearest float (ties to even); overflow gives a signed infinity."""
    try:
        return struct.unpack('<f', struct.pack('<f', d))[0]
    except OverflowError:
        return math.copysign(math.inf, d)


def float32_bytes(d, big):
    f = to_float32(d)
    return struct.pack('>f' if big else '<f', f)


def int_from(b, signed, big):
    return int.from_bytes(b, 'big' if big else 'little', signed=signed)


def sign_extend24(v):
    v &= 0xFFFFFF
    return v - 0x1000000 if v & 0x800000 else v


def stored_value(fid, b):
    """The integer x the read rule starts from."""
    if fid in PLAIN_INT:
        signed, big = PLAIN_INT[fid]
        return int_from(b, signed, big)
    if fid == 3:
        return sign_extend24(int_from(b, False, False))
    if fid == 15:
        return sign_extend24(int_from(b, False, True))
    if fid == 4:
        return sign_extend24(int_from(b, False, False))
    if fid == 16:
        return sign_extend24(int_from(b[1:], False, True))
    if fid == 11:
        return int_from(b, False, False) & 0xFFFFFF
    if fid == 23:
        return int_from(b, False, True)
    if fid == 25:
        return int_from(b, True, False)
    if fid == 26:
        return int_from(b, True, True)
    raise ValueError(fid)


def read(fid, b):
    if fid == 6:
        return struct.unpack('<f', b)[0]
    if fid == 7:
        return struct.unpack('<d', b)[0]
    if fid == 19:
        return struct.unpack('>d', b)[0]
    if fid == 18:
        x = struct.unpack('>f', b)[0]
        s, o, _, _ = linear_constants(18)
        return x * s + o
    x = float(stored_value(fid, b))
    if fid in (3, 4, 15, 16):
        return x * 2.0 ** -23
    if fid in (25, 26):
        return x * 2.0 ** -24
    s, o, _, _ = linear_constants(fid)
    return x * s + o


def trunc_clamped(y, lo, hi):
    if y >= hi + 1.0:
        return hi
    if y > lo - 1.0:
        return math.trunc(y)
    return lo  # below the range, or NaN


def trunc32(y):
    if -2147483649.0 < y < 2147483648.0:
        return math.trunc(y)
    return INT32_MIN


def trunc64_low32(y):
    if -2.0 ** 63 <= y < 2.0 ** 63:
        return math.trunc(y) & 0xFFFFFFFF
    return 0


def store_int(fid, v):
    n = SIZES[fid]
    big = fid in (14, 15, 17, 21, 22, 23, 24, 26)
    return (v & ((1 << (8 * n)) - 1)).to_bytes(n, 'big' if big else 'little')


def write(fid, n):
    if fid == 6:
        return float32_bytes(n, False)
    if fid == 7:
        return struct.pack('<d', n)
    if fid == 19:
        return struct.pack('>d', n)
    if fid == 18:
        _, _, h, w = linear_constants(18)
        return float32_bytes((n + w) * h, True)
    lo, hi = RANGES[fid]
    if fid in (3, 15):
        return store_int(fid, trunc_clamped(n * 8388607.0, lo, hi))
    if fid == 4:
        return store_int(fid, trunc32(n * 8388607.0))
    if fid == 16:
        return b'\x00' + (trunc32(n * 8388607.0) & 0xFFFFFF).to_bytes(3, 'big')
    if fid == 25:
        return store_int(fid, trunc32(n * 16777215.0))
    if fid == 26:
        return store_int(fid, trunc32(n * 16777216.0))
    _, _, h, w = linear_constants(fid)
    y = (n + w) * h
    if fid == 11:
        return store_int(fid, trunc32(y))
    if fid == 23:
        return store_int(fid, trunc64_low32(y))
    assert fid in CLAMPED
    return store_int(fid, trunc_clamped(y, lo, hi))


def quantize(n):
    if n <= -1.0:
        return -32768
    if n > 1.0:
        return 32767
    if n != n:
        return 0
    return math.trunc(n * 32767.0)


def convert(fin, fout, b, identity_filter):
    """One sample through the converter the factory makes for (fin, fout)."""
    int16_in = fin in (2, 14)
    if fin == 6 and fout in (2, 14):
        return store_int(fout, quantize(read(6, b)))
    if int16_in and fout == 6:
        return float32_bytes(float(stored_value(fin, b)) * 2.0 ** -15, False)
    if int16_in and fout in (2, 14) and fin != fout:
        if not identity_filter:
            return b[::-1]
        n = float(stored_value(fin, b)) * 2.0 ** -15
        return store_int(fout, trunc_clamped(n * 32767.0, -32768, 32767))
    if fin == fout and fin in (6, 7, 19) and not identity_filter:
        return b
    return write(fout, read(fin, b))


def ints(fid, values):
    return [store_int(fid, v) for v in values]


def probes(fid):
    if fid in (1, 13):
        return ints(fid, [-128, -127, -122, -33, -1, 0, 1, 33, 64, 126, 127])
    if fid in (8, 20):
        return ints(fid, [0, 1, 2, 5, 66, 127, 128, 129, 244, 254, 255])
    if fid in (2, 14):
        return ints(fid, [-32768, -32767, -31232, -16384, -1, 0, 1, 1000, 4660, 16384, 31232, 32767])
    if fid in (9, 21):
        return ints(fid, [0, 1, 2, 1503, 1504, 1505, 32767, 32768, 65280, 65534, 65535])
    if fid in (3, 15):
        return ints(fid, [-8388608, -8388607, -2, -1, 0, 1, 1193046, 4194304, 8388606, 8388607])
    if fid in (10, 22):
        return ints(fid, [0, 1, 2, 1193046, 8388607, 8388608, 8650752, 16777214, 16777215])
    if fid in (5, 17):
        return ints(fid, [-2147483648, -2147483647, -2097153, -1, 0, 1, 12345, 2097152, 2097153,
                          237518656, 2147482112, 2147483647])
    if fid in (12, 24):
        return ints(fid, [0, 1, 2, 12345, 305419896, 2147483647, 2147483648, 2147483649,
                          4294964224, 4294967294, 4294967295])
    if fid == 4:  # the pad byte is ignored on reading
        return [bytes.fromhex(h) for h in ['00000000', 'ffff7f00', '00008000', '000080ff', 'ffffffff',
                                            '563412ab', '01000000', '010000ff']]
    if fid == 16:
        return [bytes.fromhex(h) for h in ['00000000', '007fffff', '00800000', '00400000', '00ffffff',
                                            '12000001', '00000001', 'ff7fffff']]
    if fid == 11:
        return [bytes.fromhex(h) for h in ['00000000', '01000000', 'ffff7f00', '00008000', 'ffffff00',
                                            '563412ab', 'ffffffff', '00000001']]
    if fid == 23:  # a non-zero pad byte reads beyond full scale
        return [bytes.fromhex(h) for h in ['00000000', '00000001', '007fffff', '00800000', '00ffffff',
                                            '01000000', 'ab123456', 'ffffffff']]
    if fid == 25:
        return ints(fid, [-16777216, -16777215, -1, 0, 1, 8388608, 16777215, 16777216,
                          2147483647, -2147483648])
    if fid == 26:
        return [bytes.fromhex(h) for h in ['00000000', '00ffffff', '01000000', 'ff000000', 'ffffffff',
                                            '00000001', '7fffffff', '80000000', '00800000']]
    floats = [-1.0, -0.5, -0.0, 0.0, 0.1, 0.5, 1.0, 1.0000001192092896, 1.5, -2.0, 300.0,
              3.4e38, -1e-45, math.inf, -math.inf, math.nan, 2.0 ** -32]
    if fid == 6:
        return [struct.pack('<f', v) for v in floats]
    if fid == 18:
        return [struct.pack('>f', v) for v in floats]
    doubles = floats + [1.0000000004656613, 1e-50, -1e-50, 1e300, 600.0, -3.0, 511.5, 0.3]
    if fid == 7:
        return [struct.pack('<d', v) for v in doubles]
    if fid == 19:
        return [struct.pack('>d', v) for v in doubles]
    raise ValueError(fid)


def main():
    lines = []
    for fin in range(1, 27):
        for fout in range(1, 27):
            for b in probes(fin):
                assert len(b) == SIZES[fin]
                plain = convert(fin, fout, b, False)
                filtered = convert(fin, fout, b, True)
                lines.append('%d %d %s %s %s' % (fin, fout, b.hex(), plain.hex(), filtered.hex()))
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'sample_conversions.txt')
    with open(path, 'w') as f:
        f.write('# input output sample plain identity-filtered (hex, memory order); from sample_formats_oracle.py\n')
        f.write('\n'.join(lines) + '\n')
    print('%d conversions written to %s' % (len(lines), path))


if __name__ == '__main__':
    main()
