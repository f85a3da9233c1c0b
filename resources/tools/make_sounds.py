#!/usr/bin/env python3
"""Makes the program's confirmation sound: a short rising two-note chime,
16-bit mono PCM at 44.1 kHz, so the file is our own and small."""
import math
import struct
import sys
import wave

RATE = 44100


def note(freq, seconds, volume):
    n = int(RATE * seconds)
    out = []
    for i in range(n):
        t = i / RATE
        envelope = min(1.0, i / (0.005 * RATE)) * math.exp(-6.0 * t)
        sample = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(int(max(-1.0, min(1.0, volume * envelope * sample / 1.3)) * 32767))
    return out


def main(path):
    samples = note(880.0, 0.09, 0.5) + note(1318.5, 0.22, 0.5)
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(struct.pack("<%dh" % len(samples), *samples))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "sounds/Next.wav")
