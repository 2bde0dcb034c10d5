#!/usr/bin/env python3
# Writes notify.wav, the program's notification sound: two soft bell tones
# (E6 then A6), 0.4 s, 22,050 Hz mono 16-bit. Run from this folder.
import math, struct, wave

RATE = 22050
def tone(freq, start, length, total):
    out = [0.0] * total
    for i in range(int(length * RATE)):
        t = i / RATE
        env = math.exp(-t * 9.0) * min(1.0, t * 400)
        out[int(start * RATE) + i] = env * (math.sin(2 * math.pi * freq * t)
                                            + 0.3 * math.sin(4 * math.pi * freq * t))
    return out

total = int(0.4 * RATE)
a = tone(1318.5, 0.0, 0.25, total)
b = tone(1760.0, 0.12, 0.28, total)
with wave.open("notify.wav", "wb") as w:
    w.setnchannels(1); w.setsampwidth(2); w.setframerate(RATE)
    w.writeframes(b"".join(struct.pack("<h", int(max(-1, min(1, (x + y) * 0.35)) * 32767))
                           for x, y in zip(a, b)))
