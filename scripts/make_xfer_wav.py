#!/usr/bin/env python3
"""Makes resources/xfer.wav, the short chime Sectorium plays after a successful transfer.

Two rising notes with soft edges, 22,050 Hz, 16-bit mono; run again to regenerate.
"""
import math
import os
import struct
import wave

RATE = 22050
NOTES = [(880.0, 0.12), (1318.5, 0.22)]  # A5 then E6
VOLUME = 0.45


def note(freq, seconds):
    n = int(RATE * seconds)
    attack = int(RATE * 0.008)
    out = []
    for i in range(n):
        t = i / RATE
        envelope = min(1.0, i / attack) * math.exp(-4.0 * t / seconds)
        # A touch of the octave above gives it a bell-like edge.
        value = math.sin(2 * math.pi * freq * t) + 0.3 * math.sin(4 * math.pi * freq * t)
        out.append(VOLUME * envelope * value / 1.3)
    return out


def main():
    samples = []
    for freq, seconds in NOTES:
        samples += note(freq, seconds)
    path = os.path.join(os.path.dirname(__file__), "..", "resources", "xfer.wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(b"".join(struct.pack("<h", int(s * 32767)) for s in samples))


if __name__ == "__main__":
    main()
