// The receive benchmark's measuring part; bench/bbc/run.sh sets its surroundings.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { expectSame, runProgram, startFarEnd } from "../../tests/bbc/far_end.mjs";
import { makeSide } from "../../tests/bbc/fixtures.mjs";

const kByteSeconds = 10 / 19200;
const kReplySilence = 0.2;
const kRevolution = 0.2;

const work = fs.mkdtempSync(path.join(os.tmpdir(), "sectorium-bench-"));
try {
  const side = makeSide(80, 5);
  const farEnd = await startFarEnd(work, [[0, side, false]], { speed: 1 });
  const image = path.join(work, "got.ssd");
  const started = performance.now();
  const result = await runProgram(farEnd, ["receive", "--port", farEnd.bridge.link, "--drive", "0", image], 600);
  const seconds = (performance.now() - started) / 1000;
  if (result.code !== 0) throw new Error(`receive failed: ${result.err}`);
  expectSame(fs.readFileSync(image), side, "received side");

  // Every reply: the two acknowledgements, the size, and one CRC for each track asked for.
  const commands = Buffer.from(farEnd.bridge.fromPc).toString("latin1").split("\r");
  const reads = commands.filter((c) => c.startsWith("G")).length;
  const replies = 3 + reads;
  const bytes = farEnd.bridge.fromPc.length + farEnd.bridge.sent;
  const floor = bytes * kByteSeconds + replies * kReplySilence + reads * kRevolution;
  console.log(`tracks read: ${reads} (80 without retries), bytes on the wire: ${bytes}`);
  console.log(`time: ${seconds.toFixed(2)} s  floor: ${floor.toFixed(2)} s  ratio: ${(seconds / floor).toFixed(3)}`);
  farEnd.bridge.stop();
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(0);
