// The emulated BBC's RS423 port keeps the real machine's timing: the serial ULA's rates by their
// real table, ten bits a byte each way, an interrupt-driven transmitter at the *FX 8 rate, and RTS
// honoured. Run directly with node; exit 77 (skipped) when jsbeeb is not installed.
import assert from "node:assert/strict";
import { test } from "node:test";
import { Beeb, jsbeebDir, kCyclesPerSecond, skipReason } from "./beeb.mjs";

if (!jsbeebDir()) {
  console.log(`SKIP: ${skipReason()}`);
  process.exit(77);
}

// Cycles between bytes in the steady middle of a stream of timestamps.
function spacing(times) {
  const middle = times.slice(5, -5);
  return (middle[middle.length - 1] - middle[0]) / (middle.length - 1);
}

function expectRate(cyclesPerByte, baud, what) {
  const want = (kCyclesPerSecond * 10) / baud;
  assert.ok(Math.abs(cyclesPerByte - want) / want < 0.02, `${what}: ${cyclesPerByte.toFixed(1)} cycles a byte, want ${want.toFixed(1)} (${baud} baud, 10 bits)`);
}

// When each byte of 256 x `blocks` Bs left the BBC, written through OSWRCH by a machine-code loop
// (faster than the line, so the OS's buffer stays full), with *FX 8 set to `fx8`.
async function transmitTimes(beeb, fx8, baud, blocks) {
  // LDY #blocks : LDX #0 : LDA #66 : JSR OSWRCH : INX : BNE -8 : DEY : BNE -13 : RTS
  const code = [0xa0, blocks, 0xa2, 0x00, 0xa9, 0x42, 0x20, 0xee, 0xff, 0xe8, 0xd0, 0xf8, 0x88, 0xd0, 0xf3, 0x60];
  code.forEach((b, i) => beeb.machine.writebyte(0x3000 + i, b));
  const times = [];
  const listener = (byte) => byte === 66 && times.push(beeb.cycles());
  beeb.line.listeners.push(listener);
  await beeb.type(`*FX 8,${fx8}`);
  await beeb.type("*FX 3,3");  // RS423 only
  await beeb.type("CALL &3000");
  await beeb.run((blocks * 256 * 10 * 1.2) / baud + 0.2);
  await beeb.type("*FX 3,0");
  beeb.line.listeners.pop();
  return times;
}

test("transmit runs at the *FX 8 rate by the serial ULA's real table, 10 bits a byte", async () => {
  const beeb = await Beeb.create();
  await beeb.type("*FX 2,2");
  // (At 19200 baud OSWRCH itself is slower than the line; the far end drives the 6850 directly.)
  for (const [fx8, baud] of [[4, 1200], [6, 4800], [7, 9600]]) {
    const times = await transmitTimes(beeb, fx8, baud, 1);
    assert.equal(times.length, 256, `all 256 bytes sent at ${baud} baud`);
    expectRate(spacing(times), baud, `*FX 8,${fx8} transmit`);
  }
});

test("receive runs at the *FX 7 rate by the real table, 10 bits a byte, while RTS is asserted", async () => {
  const beeb = await Beeb.create();
  await beeb.type("*FX 2,2");
  for (const [fx7, baud] of [[4, 1200], [8, 19200]]) {
    await beeb.type(`*FX 7,${fx7}`);
    await beeb.type("*FX 21,1");  // empty the RS423 input buffer
    const times = [];
    const take = beeb.line.tryReceive.bind(beeb.line);
    beeb.line.tryReceive = (rts) => {
      const b = take(rts);
      if (b >= 0) times.push(beeb.cycles());
      return b;
    };
    beeb.line.send(Buffer.alloc(100, 66));
    await beeb.run((100 * 10 * 1.2) / baud + 0.1);
    beeb.line.tryReceive = take;
    assert.equal(times.length, 100, `all 100 bytes taken at ${baud} baud`);
    expectRate(spacing(times), baud, `*FX 7,${fx7} receive`);
  }
});

test("the transmitter interrupts when its register empties, so output is not held to the 100 Hz poll", async () => {
  const beeb = await Beeb.create();
  await beeb.type("*FX 2,2");
  const times = await transmitTimes(beeb, 8, 19200, 4);
  assert.equal(times.length, 1024);
  const seconds = (times[times.length - 1] - times[0]) / kCyclesPerSecond;
  // 1024 bytes at 19200 baud take 0.53 s; polled at 100 Hz they would take 10 s.
  assert.ok(seconds < 0.6, `1024 bytes took ${seconds.toFixed(2)} s`);
});

test("the BBC's RTS stops input when its buffer is nearly full, and reading restarts it", async () => {
  const beeb = await Beeb.create();
  await beeb.type("*FX 2,2");  // RS423 on, input from the keyboard: nothing reads the RS423 buffer
  await beeb.type("*FX 7,8");
  beeb.line.send(Buffer.alloc(600, 67));
  await beeb.run(1);
  const held = beeb.line.pending();
  assert.ok(held > 300 && held < 600, `${600 - held} bytes taken before RTS stopped the line`);
  await beeb.run(0.5);
  assert.equal(beeb.line.pending(), held, "nothing taken while RTS is raised");
  await beeb.type("*FX 2,1");  // now BASIC reads from the RS423 buffer: the typed Cs arrive
  await beeb.run(1);
  assert.ok(beeb.line.pending() < held, "reading the buffer asserted RTS again");
});
