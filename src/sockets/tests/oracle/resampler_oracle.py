#!/usr/bin/python3
"""Independent model of the polyphase filter design and of the exact pull converter.

Python floats are IEEE doubles with every operation rounded once, and math.sin / math.cos are
the C library's, so the design evaluated here in the same order of operations gives the very
doubles of the double-precision tables; float tables are those doubles rounded to float. The
converter model computes every output frame q from the window centred on input position
q * M // L (first tap at that position - (N - 1) // 2, silence outside the input), summing the
taps in order in double and rounding the result to float.

Writes resampler_golden.txt beside this script. Run it again after a rule changes and commit
the new table. Lines:

    table <window> <L> <M> <N>          then L rows of N coefficient doubles (hex bits),
                                        then "gains" and the L row sums
    input <frames> <channels>           then the int16 samples, interleaved
    output <L> <M> <N> <frames>         then the model's float outputs (hex bits), interleaved
    chunky <L> <M> <N> <frames>         the same for the chunked converter
    quality snr <dB>                    SNR of a 1 kHz sine converted from 44.1 to 48 kHz (N 48)
    quality alias <dB>                  level of the alias of a 23 kHz sine, 48 to 44.1 kHz (N 48)

The quality figures fit a sine of the known frequency to the middle of the output (numpy least
squares): the SNR is signal power over the power of the rest; the alias level is the fitted
amplitude at 44.1 - 23 kHz relative to the input's amplitude.
"""
import math
import os
import struct

PI = 3.141592653589793


def sinc(x):
    return 1.0 if x == 0.0 else math.sin(x) / x


WINDOWS = {
    "hann": lambda x: 0.5 + 0.5 * math.cos(x) if -PI <= x <= PI else 0.0,
    "hamming": lambda x: 0.54 + 0.46 * math.cos(x) if -PI <= x <= PI else 0.0,
    "blackman": lambda x: 0.42 + 0.5 * math.cos(x) + 0.08 * math.cos(2.0 * x) if -PI <= x <= PI else 0.0,
    "rectangular": lambda x: 1.0,
    "lanczos": lambda x: sinc(x) if -PI <= x <= PI else 0.0,
}


def design(window, l, m, n, cutoff=1.0):
    """Rows of coefficients and the row sums, as the table's constructor computes them."""
    w = WINDOWS[window]
    omega = cutoff * PI / max(l, m)
    h = l * (n // 2)
    d = l + h
    rows, gains = [], []
    for r in range(l):
        g = l - h - r
        values, total = [], 0.0
        for _ in range(n):
            v = sinc(omega * g) * w(g * PI / d)
            values.append(v)
            total += v
            g += l
        scale = 1.0 / total
        rows.append([v * scale for v in values])
        gains.append(total)
    return rows, gains


def convert(samples, channels, rows, l, m, n):
    """Float outputs of the exact converter without offset, read from position 0 to the end."""
    frames = len(samples) // channels
    before = (n - 1) // 2
    out = []
    q = 0
    while True:
        w = q * m // l
        first = w - before
        if first >= frames:
            break
        row = rows[q * m - w * l]
        for c in range(channels):
            total = 0.0
            for j in range(n):
                i = first + j
                x = samples[i * channels + c] if 0 <= i < frames else 0
                total += float(x) * row[j]
            out.append(to_float(total * (1.0 / 32768.0)))
        q += 1
    return out


def convert_chunky(samples, channels, rows, l, m, n):
    """Float outputs of the chunked converter from position 0 to the end: the int16 input taken
    as float (x / 32768), cut into chunks of the smallest multiple of L x M above N + 1 frames;
    output frame i of chunk k sums, in double, the N frames before k x chunk + i * M // L with
    the coefficients of phase i * M % L (silence outside the input), clipped to [-1, 1]."""
    frames = len(samples) // channels
    chunk_in = ((n + 1) // (l * m) + 1) * l * m
    chunk_out = l * (chunk_in // m)
    total = frames * l // m
    out = []
    for q in range(total):
        k, i = divmod(q, chunk_out)
        base = k * chunk_in + i * m // l - n
        row = rows[i * m % l]
        for c in range(channels):
            acc = 0.0
            for j in range(n):
                at = base + j
                x = to_float(samples[at * channels + c] / 32768.0) if 0 <= at < frames else 0.0
                acc += x * row[j]
            out.append(to_float(1.0 if acc >= 1.0 else (-1.0 if acc < -1.0 else acc)))
    return out


def convert_float(samples, rows, l, m, n):
    """Mono float input; the same model without the 16-bit scale."""
    frames = len(samples)
    before = (n - 1) // 2
    out = []
    q = 0
    while True:
        w = q * m // l
        first = w - before
        if first >= frames:
            break
        row = rows[q * m - w * l]
        total = 0.0
        for j in range(n):
            i = first + j
            if 0 <= i < frames:
                total += samples[i] * row[j]
        out.append(to_float(total))
        q += 1
    return out


def sine(frames, frequency, rate, amplitude=0.5):
    return [to_float(amplitude * math.sin(2.0 * PI * frequency * i / rate)) for i in range(frames)]


def fit(values, frequency, rate, skip=300):
    """Fitted amplitude at frequency and the RMS of what is left, over values[skip:-skip]."""
    import numpy
    y = numpy.array(values[skip:len(values) - skip])
    t = numpy.arange(skip, len(values) - skip) * (2.0 * PI * frequency / rate)
    basis = numpy.stack([numpy.cos(t), numpy.sin(t)], axis=1)
    coefficients, _, _, _ = numpy.linalg.lstsq(basis, y, rcond=None)
    residual = y - basis @ coefficients
    return math.hypot(coefficients[0], coefficients[1]), math.sqrt(numpy.mean(residual * residual))


def quality():
    rows, _ = design("blackman", 160, 147, 48)
    out = convert_float(sine(4410, 1000.0, 44100.0), rows, 160, 147, 48)
    amplitude, rest = fit(out, 1000.0, 48000.0)
    snr = 20.0 * math.log10((amplitude / math.sqrt(2.0)) / rest)
    rows, _ = design("blackman", 147, 160, 48)
    out = convert_float(sine(4800, 23000.0, 48000.0), rows, 147, 160, 48)
    amplitude, _ = fit(out, 44100.0 - 23000.0, 44100.0)
    alias = 20.0 * math.log10(amplitude / 0.5)
    return snr, alias


def to_float(value):
    return struct.unpack("<f", struct.pack("<f", value))[0]


def hex_double(value):
    return struct.pack(">d", value).hex()


def hex_float(value):
    return struct.pack(">f", value).hex()


def test_signal(frames):
    """44.1 kHz stereo int16: 1 kHz at -6 dB left, 5 kHz plus 15 kHz right (integer samples)."""
    samples = []
    for i in range(frames):
        left = 16384.0 * math.sin(2.0 * PI * 1000.0 * i / 44100.0)
        right = 8000.0 * math.sin(2.0 * PI * 5000.0 * i / 44100.0) + 4000.0 * math.sin(2.0 * PI * 15000.0 * i / 44100.0)
        samples.append(int(round(left)))
        samples.append(int(round(right)))
    return samples


def main():
    lines = []
    specs = [("blackman", 160, 147, 48), ("hann", 3, 2, 8),
             ("hamming", 2, 3, 16), ("lanczos", 5, 7, 24), ("rectangular", 1, 2, 8)]
    for window, l, m, n in specs:
        rows, gains = design(window, l, m, n)
        lines.append("table %s %d %d %d" % (window, l, m, n))
        for row in rows:
            lines.append(" ".join(hex_double(v) for v in row))
        lines.append("gains " + " ".join(hex_double(v) for v in gains))
    frames = 1000
    samples = test_signal(frames)
    lines.append("input %d 2" % frames)
    lines.append(" ".join(str(s) for s in samples))
    rows, _ = design("blackman", 160, 147, 48)
    out = convert(samples, 2, rows, 160, 147, 48)
    lines.append("output 160 147 48 %d" % (len(out) // 2))
    lines.append(" ".join(hex_float(v) for v in out))
    out = convert_chunky(samples, 2, rows, 160, 147, 48)
    lines.append("chunky 160 147 48 %d" % (len(out) // 2))
    lines.append(" ".join(hex_float(v) for v in out))
    snr, alias = quality()
    lines.append("quality snr %.3f" % snr)
    lines.append("quality alias %.3f" % alias)
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "resampler_golden.txt")
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
