// The far end on an emulated BBC Micro, driven by the real program through a pseudo-terminal.
// Usage: node e2e.mjs CASE   (with SECTORIUM_CLI, SECTORIUM_FAR_END and SECTORIUM_JSBEEB set)
// Exit 0 on success, 1 on a failure, 77 when the emulator cannot be had.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { jsbeebDir, skipReason } from "./beeb.mjs";
import { expectSame, fail, kTestSpeed, runProgram, startFarEnd } from "./far_end.mjs";
import { crc16, decodePacket, encodeTrack } from "./codec.mjs";
import { interleave, kTrack, makeSide } from "./fixtures.mjs";

// A side made by the program itself: a titled DFS catalogue with a few files.
async function programMadeSide(work) {
  const image = path.join(work, "cat.ssd");
  const files = ["ELITE", "README"].map((name, i) => {
    const file = path.join(work, name);
    fs.writeFileSync(file, Buffer.alloc(1000 + i * 3000, 65 + i));
    return file;
  });
  for (const args of [["new", image, "80ssd"], ["title", image, "CONSOLE"], ["add", image, ...files]]) {
    const result = await runCli(args);
    if (result.code !== 0) fail(`sectorium-cli ${args.join(" ")}: ${result.err}`);
  }
  return fs.readFileSync(image);
}

function runCli(args) {
  return new Promise((resolve) => {
    const child = spawn(process.env.SECTORIUM_CLI, args);
    let err = "";
    child.stderr.on("data", (d) => (err += d));
    child.on("close", (code) => resolve({ code, err }));
  });
}

// Sends `bytes` to the far end straight over the line and collects its answer until it has been
// quiet for 1.5 s (or 15 s pass).
async function exchange(beeb, bytes) {
  const got = [];
  const listener = (b) => got.push(b);
  beeb.line.listeners.push(listener);
  beeb.line.send(Buffer.from(bytes));
  let quietSince = beeb.cycles();
  let seen = 0;
  await beeb.run(15, {
    speed: kTestSpeed,
    until: () => {
      if (got.length !== seen || beeb.line.pending()) {
        seen = got.length;
        quietSince = beeb.cycles();
      }
      return beeb.cycles() - quietSince > 3000000;
    },
  });
  beeb.line.listeners.splice(beeb.line.listeners.indexOf(listener), 1);
  return Buffer.from(got).toString("latin1");
}

const kAck = "-----BBC-----PC-----\n\r";

// The lines of a BASIC listing as line number and text, for comparing a LIST with the file.
function programLines(text) {
  return text
    .split(/\r?\n|\n?\r/)
    .filter((line) => /^\s*\d+/.test(line))
    .map((line) => line.replace(/^\s*(\d+)\s?/, "$1 "));
}

async function receive(work, discs, args, want, what, limit) {
  const farEnd = await startFarEnd(work, discs);
  const image = path.join(work, "got.img");
  const started = performance.now();
  const result = await runProgram(farEnd, ["receive", "--port", farEnd.bridge.link, ...args, image], limit);
  if (result.code !== 0) fail(`receive exited ${result.code}: ${result.err}`);
  console.log(`${what}: ${((performance.now() - started) / 1000).toFixed(1)} s`);
  expectSame(fs.readFileSync(image), want, what);
  farEnd.bridge.stop();
}

const cases = {
  // The program's console: *CAT lists the disc, a bad command gives the error line and then its
  // message; then Q hands the keyboard and screen back to BASIC.
  async console(work) {
    const side = await programMadeSide(work);
    const farEnd = await startFarEnd(work, [[0, side, false]]);
    const port = ["--port", farEnd.bridge.link];
    const cat = await runProgram(farEnd, ["oscli", ...port, "CAT"], 60);
    if (cat.code !== 0) fail(`oscli CAT exited ${cat.code}: ${cat.err}`);
    for (const want of ["CONSOLE", "ELITE", "README"]) {
      if (!cat.out.includes(want)) fail(`*CAT output lacks ${want}: ${JSON.stringify(cat.out)}`);
    }
    if (cat.out.includes("-----")) fail(`*CAT output shows the acknowledgement line: ${JSON.stringify(cat.out)}`);
    console.log(`*CAT: ${JSON.stringify(cat.out)}`);
    for (const [command, message] of [["NOSUCH", "Bad command"], ["DRIVE 9", "Bad drive"]]) {
      const bad = await runProgram(farEnd, ["oscli", ...port, command], 60);
      if (bad.code !== 1 || !bad.err.includes("* Command Error") || !bad.err.includes(message)) {
        fail(`oscli ${command}: exit ${bad.code}, stderr ${JSON.stringify(bad.err)}; want exit 1 and "* Command Error" with "${message}"`);
      }
      console.log(`*${command}: exit 1, ${JSON.stringify(bad.err)}`);
    }
    const after = await runProgram(farEnd, ["oscli", ...port, "DRIVE 0"], 60);
    if (after.code !== 0) fail(`the far end did not go on after errors: ${after.err}`);

    const beeb = farEnd.beeb;
    beeb.startCapture();
    const before = beeb.screen.length;
    fs.writeFileSync(farEnd.bridge.link, "Q");
    await beeb.waitForScreen(">", 10, { from: before, speed: kTestSpeed });
    await beeb.type("PRINT 6*7");
    await beeb.waitForScreen("42", 10, { from: before });
    console.log("Q: back at the BASIC prompt, keyboard and screen working");
    farEnd.bridge.stop();
  },

  // The program's bootstrap sender types the far end in at 1200 baud; the BBC's LIST is the file,
  // and it saves and runs.
  async bootstrap(work) {
    const file = fs.readFileSync(process.env.SECTORIUM_FAR_END, "latin1");
    const farEnd = await startFarEnd(work, [[0, await programMadeSide(work), false]], { running: false });
    const beeb = farEnd.beeb;
    for (const line of ["*FX 7,4", "*FX 8,4", "*FX 2,1"]) await beeb.type(line);
    // The program's own copy beside it: no --file.
    const sent = await runProgram(farEnd, ["bootstrap", "--port", farEnd.bridge.link], 300);
    if (sent.code !== 0) fail(`bootstrap exited ${sent.code}: ${sent.err}`);
    await beeb.run(600, { speed: kTestSpeed, until: () => beeb.line.pending() === 0 });
    await beeb.run(2, { speed: kTestSpeed });
    beeb.startCapture();
    let from = beeb.screen.length;
    await beeb.type("LIST");
    await beeb.waitForScreen("\r>", 60, { from });
    const listed = programLines(beeb.screenText(from));
    const want = programLines(file);
    if (listed.join("\n") !== want.join("\n")) {
      const at = listed.findIndex((l, i) => l !== want[i]);
      fail(`LIST differs from the file at line ${at}: ${JSON.stringify(listed[at])} against ${JSON.stringify(want[at])}`);
    }
    console.log(`LIST: ${listed.length} lines, identical to the file`);
    await beeb.type('SAVE "DFSXFER"');
    from = beeb.screen.length;
    await beeb.type("RUN");
    await beeb.waitForScreen("Waiting", 30, { from });
    beeb.stopCapture();
    const info = await runProgram(farEnd, ["oscli", "--port", farEnd.bridge.link, "INFO DFSXFER"], 60);
    if (info.code !== 0 || !info.out.includes("$.DFSXFER")) fail(`*INFO DFSXFER after SAVE: ${info.out} ${info.err}`);
    console.log(`saved and running: ${JSON.stringify(info.out)}`);
    farEnd.bridge.stop();
  },

  // Packets the program never sends but a line can bring: each fails without a wrong track being
  // written, and the far end then serves the next command.
  async packetFaults(work) {
    const disc = makeSide(80, 19);
    const farEnd = await startFarEnd(work, [[0, disc, false]]);
    const beeb = farEnd.beeb;
    const good = encodeTrack(Buffer.alloc(kTrack, 0x55));
    const badEscape = Buffer.from([4, 0, 27, 3, 65, 66]);
    const tooLong = Buffer.from([0, 21, ...Buffer.alloc(50, 7)]);
    const short = encodeTrack(Buffer.alloc(kTrack - 1, 0x55));
    const cases = [
      ["unknown escape", badEscape, (r) => /^\d+\n\r$/.test(r) && r !== `${crc16(badEscape)}\n\r`],
      ["high length byte 21", tooLong, (r) => /^\d+\n\r$/.test(r) && r !== `${crc16(tooLong)}\n\r`],
      ["a track one byte short", short, (r) => /^\d+\n\r$/.test(r) && r !== `${crc16(short)}\n\r`],
      ["cancel sequence inside the packet", Buffer.concat([good.subarray(0, 18), Buffer.from([27, 2])]), (r) => r === ""],
    ];
    for (const [what, packet, ok] of cases) {
      if ((await exchange(beeb, "g0\r3\r")) !== kAck) fail(`${what}: no acknowledgement of g`);
      const reply = await exchange(beeb, packet);
      if (!ok(reply)) fail(`${what}: reply ${JSON.stringify(reply)}`);
      console.log(`${what}: reply ${JSON.stringify(reply)}`);
    }
    const got = await exchange(beeb, "G0\r3\r");
    const packet = decodePacket(Buffer.from(got, "latin1"));
    if (!packet) fail(`G after the faults: ${JSON.stringify(got.slice(0, 40))}`);
    expectSame(packet.track, disc.subarray(3 * kTrack, 4 * kTrack), "track 3, untouched by the failed packets");
    // A whole good packet after all that is written.
    if ((await exchange(beeb, "g0\r3\r")) !== kAck) fail("no acknowledgement of the last g");
    const reply = await exchange(beeb, good);
    if (reply !== `${crc16(good)}\n\r`) fail(`good packet: reply ${JSON.stringify(reply)}`);
    expectSame(beeb.discImage(0).subarray(3 * kTrack, 4 * kTrack), Buffer.alloc(kTrack, 0x55), "track 3 after a good packet");
    farEnd.bridge.stop();
  },

  async receive40(work) {
    const side = makeSide(40, 3);
    await receive(work, [[0, side, false]], ["--drive", "0"], side, "40-track side", 300);
  },
  async receive80(work) {
    const side = makeSide(80, 5);
    await receive(work, [[1, side, false]], ["--drive", "1"], side, "80-track side", 500);
  },
  async receiveDsd(work) {
    const dsd = interleave(makeSide(80, 7), makeSide(80, 11));
    await receive(work, [[0, dsd, true]], ["--drive", "0", "--dsd"], dsd, "double-sided disc", 900);
  },
  async send(work) {
    const blank = makeSide(80, 13);
    const image = makeSide(80, 17, { bigBodies: true });
    const file = path.join(work, "send.ssd");
    fs.writeFileSync(file, image);
    const farEnd = await startFarEnd(work, [[0, blank, false]]);
    const result = await runProgram(farEnd, ["send", "--port", farEnd.bridge.link, "--drive", "0", ...(process.env.BBC_TRACE ? ["--trace", process.env.BBC_TRACE] : []), file], 600);
    if (result.code !== 0) fail(`send exited ${result.code}: ${result.err}`);
    expectSame(farEnd.beeb.discImage(0).subarray(0, image.length), image, "sent side on the BBC's disc");
    farEnd.bridge.stop();
  },
};

const name = process.argv[2];
if (!cases[name]) {
  console.error(`usage: e2e.mjs ${Object.keys(cases).join("|")}`);
  process.exit(2);
}
if (!jsbeebDir()) {
  console.log(`SKIP: ${skipReason()}`);
  process.exit(77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "sectorium-bbc-"));
try {
  await cases[name](work);
  console.log(`PASS: ${name}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(0);
