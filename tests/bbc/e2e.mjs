// The far end on an emulated BBC Micro, driven by the real program through a pseudo-terminal.
// Usage: node e2e.mjs CASE [MODEL]   (with SECTORIUM_CLI, SECTORIUM_FAR_END and SECTORIUM_JSBEEB
// set); MODEL is jsbeeb's name for the machine, the Model B with the 8271 when none is given.
// Exit 0 on success, 1 on a failure, 77 when the emulator cannot be had.
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { jsbeebDir, skipReason } from "./beeb.mjs";
import { expectSame, fail, kTestSpeed, runProgram, startFarEnd } from "./far_end.mjs";
import { crc16, decodePacket, encodeTrack } from "./codec.mjs";
import { catalogueSide, interleave, kTrack, makeSide } from "./fixtures.mjs";
import { kDamageMask, kDamagedByte, kDataCrc, kIdCrc, kNotFound } from "./drive_faults.mjs";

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

// Sends `bytes` to the far end and collects its answer until `complete` says it is whole (or
// `seconds` of BBC time pass), then half a second more to show nothing follows it.
async function answer(beeb, bytes, complete, seconds) {
  const got = [];
  const listener = (b) => got.push(b);
  beeb.line.listeners.push(listener);
  beeb.line.send(Buffer.from(bytes, "latin1"));
  const whole = await beeb.run(seconds, { speed: kTestSpeed, until: () => complete(Buffer.from(got)) });
  if (whole) await beeb.run(0.5, { speed: kTestSpeed });
  beeb.line.listeners.splice(beeb.line.listeners.indexOf(listener), 1);
  const reply = Buffer.from(got);
  if (!whole) fail(`${JSON.stringify(bytes)}: the answer ${JSON.stringify(reply.toString("latin1").slice(0, 80))} never completed`);
  return reply;
}

const endsLine = (b) => b.length > 0 && b[b.length - 1] === 13;

// A track's answer: an optional recovery report line, the packet, its CRC line.
function trackAnswer(b) {
  let at = 0;
  if (b[0] === 0x23) {
    at = b.indexOf(13) + 1;
    if (at === 0) return null;
  }
  const packet = decodePacket(b.subarray(at));
  if (!packet) return null;
  const crcLine = b.subarray(at + packet.end).toString("latin1");
  if (!/^\d+\n\r$/.test(crcLine)) return null;
  return {
    report: b.subarray(0, at).toString("latin1"),
    track: packet.track,
    crcOk: Number(crcLine.trim()) === crc16(b.subarray(at, at + packet.end)),
  };
}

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

// sectorium-cli's exit code for an image written whole with sectors that could not be read.
const kExitUnreadable = 3;

// BOOT has track 0 sectors 2-7, ELITE track 1 sector 2 to track 2 sector 1, GAMES track 3
// sectors 0-4.
const kRescueFiles = [
  { name: "BOOT", start: 2, sectors: 6 },
  { name: "ELITE", start: 12, sectors: 10 },
  { name: "GAMES", start: 30, sectors: 5 },
];

async function timed(what, run) {
  const started = performance.now();
  const result = await run();
  console.log(`${what}: ended in ${((performance.now() - started) / 1000).toFixed(1)} s, exit ${result.code}`);
  return result;
}

function expectExit(result, code, what) {
  if (result.code !== code) fail(`${what}: exit ${result.code}, want ${code}: ${result.err}`);
}

// Rows of the BBC's screen that must start with the given text.
function expectRows(beeb, rows) {
  const screen = beeb.screenRows();
  for (const [row, text] of Object.entries(rows)) {
    if (!screen[row].startsWith(text)) fail(`BBC screen row ${row}: ${JSON.stringify(screen[row])}, want ${JSON.stringify(text)}\n${screen.join("\n")}`);
  }
  console.log(`BBC screen: ${Object.values(rows).map((t) => JSON.stringify(t)).join(", ")}`);
}

// The next command after a failure gets its own answer and nothing left over from before.
// Receives the worn disc in drive 0 with its report; the image must be `side` with the damaged
// byte the drive delivers and "BAD!" in the sector that gave nothing. Returns the tool's result
// and the report.
async function receiveWornDisc(work, farEnd, side, emptySector) {
  const image = path.join(work, "worn.ssd");
  const reportFile = path.join(work, "worn.txt");
  const received = await timed("receive of the worn disc", () =>
    runProgram(farEnd, ["receive", "--port", farEnd.bridge.link, "--drive", "0", "--report", reportFile, image], 400));
  expectExit(received, kExitUnreadable, "receive of the worn disc");
  const want = Buffer.from(side);
  want[15 * 256 + kDamagedByte] ^= kDamageMask;  // the bytes the drive delivered
  want.fill("BAD!", emptySector * 256, (emptySector + 1) * 256, "latin1");  // nothing delivered
  expectSame(fs.readFileSync(image), want, "the worn disc's image");
  return { received, report: fs.readFileSync(reportFile, "latin1"), image };
}

async function expectCleanCat(farEnd, title) {
  const cat = await runProgram(farEnd, ["oscli", "--port", farEnd.bridge.link, "CAT 0"], 60);
  if (cat.code !== 0 || !cat.out.includes(title) || /204800|102400|#[RF]|-----/.test(cat.out)) {
    fail(`*CAT 0 after the failure: exit ${cat.code}, ${JSON.stringify(cat.out)} ${cat.err}`);
  }
  console.log("*CAT 0 afterwards: clean");
}

// A send to drive 0's protected disc stops at once with a plain message and leaves the disc as it
// was; a drive that loses its writes is caught by the read-back. With a title, the link is shown
// to serve a clean *CAT between the two.
async function expectRefusedSends(work, farEnd, side, image, title) {
  const { beeb } = farEnd;
  const port = ["--port", farEnd.bridge.link];
  const file = path.join(work, "new.ssd");
  fs.writeFileSync(file, image);
  beeb.faults.setWriteProtected(0, true);
  const refused = await timed("send to a protected disc", () =>
    runProgram(farEnd, ["send", ...port, "--drive", "0", file], 60));
  if (refused.code === 0 || !refused.err.includes("The disc in drive 0 is write-protected")) {
    fail(`send to a protected disc: exit ${refused.code}, ${JSON.stringify(refused.err)}`);
  }
  console.log(`the tool said: ${JSON.stringify(refused.err.trim())}`);
  expectRows(beeb, { 6: "Drive 0 write protected" });
  expectSame(beeb.discImage(0).subarray(0, side.length), side, "the protected disc");
  if (title) await expectCleanCat(farEnd, title);

  beeb.faults.setWriteProtected(0, false);
  beeb.faults.setWritesLost(0, true);
  const lost = await timed("send to a drive that loses writes", () =>
    runProgram(farEnd, ["send", ...port, "--drive", "0", file], 60));
  if (lost.code === 0 || !/track 0/i.test(lost.err)) fail(`send to a drive that loses writes: exit ${lost.code}, ${JSON.stringify(lost.err)}`);
  console.log(`the tool said: ${JSON.stringify(lost.err.trim())}`);
  expectRows(beeb, { 6: "Track 0 sector 0: differs after writing" });
  beeb.faults.setWritesLost(0, false);
}

// What the far end says it found, on the line below its title.
const kMachineLines = {
  "B-DFS1.2": "Model B, Intel 8271",
  B1770: "Model B, WD 1770",
  Master: "Master 128, WD 1770",
};

const cases = {
  // The program's console: *CAT lists the disc, a bad command gives the error line and then its
  // message; then Q hands the keyboard and screen back to BASIC.
  async console(work) {
    const side = await programMadeSide(work);
    const farEnd = await startFarEnd(work, [[0, side, false]]);
    expectRows(farEnd.beeb, { 2: kMachineLines["B-DFS1.2"] });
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
  // written, and the far end then serves the next command; then the capability probe and bytes
  // that are no command.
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
    // The capability probe gets its one line and nothing more; bytes that are no command are
    // passed over, and the command after them is answered as usual.
    const caps = await exchange(beeb, "?\r");
    if (caps !== "#CAPS VERIFY REPORT CREND\r") fail(`the capability probe: ${JSON.stringify(caps)}`);
    console.log(`capability probe: ${JSON.stringify(caps)}`);
    const skipped = await exchange(beeb, "Z@#\x00\r*DRIVE 0\r");
    if (skipped !== kAck) fail(`unknown bytes, then *DRIVE 0: ${JSON.stringify(skipped)}`);
    console.log("unknown bytes passed over, *DRIVE 0 acknowledged");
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

  // The far end's answers on a failing disc, straight over the line: recovery reports with the
  // delivered and marked sectors, refusals before the acknowledgement, failed writes and
  // read-back checks reported instead of a CRC, an empty drive found without the DFS's wait.
  async rescueReplies(work) {
    const disc = makeSide(80, 23);
    const farEnd = await startFarEnd(work, [[0, disc, false]]);
    farEnd.bridge.stop();
    const beeb = farEnd.beeb;
    const faults = beeb.faults;
    beeb.startCapture();
    const expectText = (got, want, what) => {
      if (got.toString("latin1") !== want) fail(`${what}: ${JSON.stringify(got.toString("latin1"))}, want ${JSON.stringify(want)}`);
      console.log(`${what}: ${JSON.stringify(want)}`);
    };
    const expectScreen = (text) => {
      if (!beeb.screenText().includes(text)) fail(`the BBC's screen never said ${JSON.stringify(text)}`);
    };

    faults.add(0, 0, 1, kNotFound);
    expectText(await answer(beeb, "N\r", endsLine, 30), "#F 0 0 1 18\r", "N with catalogue sector 1 missing");
    expectScreen("Track 0 sector 1: Disk fault 18, retrying");
    faults.clear();
    expectText(await answer(beeb, "N\r", endsLine, 10), "204800\n\r", "N once it reads");

    faults.add(0, 2, 5, kDataCrc);
    faults.add(0, 2, 7, kNotFound, 2);
    faults.add(0, 2, 8, kIdCrc);
    const got = trackAnswer(await answer(beeb, "G0\r2\r", (b) => trackAnswer(b) !== null, 120));
    const report = `#R${".".repeat(20)} 0 2 00/1 00/1 00/1 00/1 00/1 0E/5 00/1 00/3 0C/5 00/1\r`;
    if (got.report !== report) fail(`recovery report ${JSON.stringify(got.report)}, want ${JSON.stringify(report)}`);
    if (!got.crcOk) fail("the recovered track's CRC line does not match its packet");
    const want = Buffer.from(disc.subarray(2 * kTrack, 3 * kTrack));
    want[5 * 256 + kDamagedByte] ^= kDamageMask;  // what the drive delivered
    want.fill("BAD!", 8 * 256, 9 * 256, "latin1");  // nothing delivered
    expectSame(got.track, want, "recovered track 2");
    expectScreen("Track 2 sector 5: Disk fault 0E, retrying");
    expectScreen("Track 2 sector 8: Disk fault 0C, retrying");
    faults.clear();
    faults.wipeTrack(0, 9);  // no sector IDs at all: one try a sector
    const wiped = trackAnswer(await answer(beeb, "G0\r9\r", (b) => trackAnswer(b) !== null, 120));
    const wipedReport = `#R${".".repeat(10)} 0 9${" 18/1".repeat(10)}\r`;
    if (wiped.report !== wipedReport || !wiped.crcOk) fail(`wiped track: report ${JSON.stringify(wiped.report)}`);
    expectSame(wiped.track, Buffer.alloc(kTrack, "BAD!"), "the wiped track");
    const next = trackAnswer(await answer(beeb, "G0\r3\r", (b) => trackAnswer(b) !== null, 20));
    if (next.report !== "" || !next.crcOk) fail(`the next track: report ${JSON.stringify(next.report)}`);
    expectSame(next.track, disc.subarray(3 * kTrack, 4 * kTrack), "track 3 after the recovery");

    const packet = encodeTrack(Buffer.alloc(kTrack, 0x55));
    const sendTrack = async (track, what) => {
      const ack = await answer(beeb, `g0\r${track}\r`, endsLine, 20);
      if (ack.toString("latin1") !== kAck) return ack;
      return answer(beeb, packet, endsLine, 30);
    };
    faults.setWriteProtected(0, true);
    expectText(await sendTrack(4), "#F 0 4 255 12\r", "g to a protected disc");
    expectScreen("Drive 0 write protected");
    faults.setWriteProtected(0, false);
    faults.add(0, 5, 3, kNotFound);
    expectText(await sendTrack(5), "#F 0 5 255 18\r", "g over a missing sector");
    faults.setWritesLost(0, true);
    expectText(await sendTrack(6), "#F 0 6 0 FF\r", "g with a drive that loses writes");
    expectText(await answer(beeb, "V0\r", endsLine, 10), kAck, "V0");
    expectText(await sendTrack(6), `${crc16(packet)}\n\r`, "the same g without verification");
    expectText(await answer(beeb, "*DISC\r", endsLine, 10), kAck, "*DISC");
    expectText(await sendTrack(6), "#F 0 6 0 FF\r", "g after *DISC, verifying again");
    faults.setWritesLost(0, false);
    expectText(await sendTrack(6), `${crc16(packet)}\n\r`, "g with the drive mended");
    // The write over the missing sector wrote the three sectors before it.
    const written = Buffer.concat([disc.subarray(4 * kTrack, 6 * kTrack), Buffer.alloc(kTrack, 0x55)]);
    written.fill(0x55, kTrack, kTrack + 3 * 256);
    expectSame(beeb.discImage(0).subarray(4 * kTrack, 7 * kTrack), written, "tracks 4 to 6 on the disc");

    faults.setEmpty(0);
    expectText(await answer(beeb, "N\r", endsLine, 10), "#F 0 0 255 10\r", "N from an empty drive");
    expectText(await answer(beeb, "G0\r7\r", endsLine, 10), "#F 0 7 255 10\r", "G from an empty drive");
    expectText(await sendTrack(7), "#F 0 7 255 10\r", "g to an empty drive");
    expectScreen("Drive 0 not ready");
    faults.setEmpty(0, beeb.makeDisc(disc));
    const cat = (await answer(beeb, "*CAT\r", (b) => b.toString("latin1").endsWith(kAck), 20)).toString("latin1");
    if (!cat.includes("SIDE23")) fail(`*CAT once a disc is in: ${JSON.stringify(cat)}`);
    console.log("*CAT once a disc is in: the catalogue");
  },

  // A worn 40-track disc through the program: a sector that never reads (the file it belongs to
  // named), one outside the catalogue on track 0, one that reads on the second try; the receive
  // ends with the whole image, the report and its own exit code, and the link serves the next
  // commands. Then the same disc with its catalogue unreadable, and an empty drive.
  async rescueReceive(work) {
    const side = catalogueSide(40, 29, "RESCUE", kRescueFiles);
    const farEnd = await startFarEnd(work, [[0, side, false]]);
    const { beeb, bridge } = farEnd;
    const port = ["--port", bridge.link];
    beeb.faults.add(0, 1, 5, kDataCrc);  // $.ELITE
    beeb.faults.add(0, 0, 7, kIdCrc);  // $.BOOT
    beeb.faults.add(0, 3, 2, kNotFound, 2);  // $.GAMES, read on the second try
    const { received, report, image } = await receiveWornDisc(work, farEnd, side, 7);
    for (const name of ["$.ELITE", "$.BOOT", "$.GAMES"]) {
      if (!report.includes(name)) fail(`the report does not name ${name}: ${report}`);
    }
    if (!received.err.includes("$.ELITE") && !received.out.includes("$.ELITE")) fail(`the tool did not say $.ELITE is damaged: ${received.err}`);
    console.log(`report:\n${report}`);
    expectRows(beeb, { 6: "Unreadable: Track 1 sector 5 (0E)" });
    await expectCleanCat(farEnd, "RESCUE");
    const load = await runProgram(farEnd, ["oscli", ...port, "LOAD ELITE 5000"], 120);
    if (load.code !== 1 || !load.err.includes("Disk fault 0E at 01/05")) fail(`*LOAD over the bad sector: exit ${load.code}, ${load.err}`);
    console.log(`*LOAD over the bad sector: ${JSON.stringify(load.err.trim())}`);

    // The catalogue unreadable: no size without --tracks, the whole disc with it.
    beeb.faults.clear();
    beeb.faults.add(0, 0, 1, kNotFound);
    const noSize = await timed("receive with the catalogue unreadable", () =>
      runProgram(farEnd, ["receive", ...port, "--drive", "0", image], 120));
    if (noSize.code === 0 || noSize.code === kExitUnreadable || !/--tracks/.test(noSize.err)) {
      fail(`receive with the catalogue unreadable: exit ${noSize.code}, ${JSON.stringify(noSize.err)}`);
    }
    console.log(`without --tracks: exit ${noSize.code}, ${JSON.stringify(noSize.err.trim())}`);
    const sized = await timed("receive with --tracks 40", () =>
      runProgram(farEnd, ["receive", ...port, "--drive", "0", "--tracks", "40", image], 400));
    expectExit(sized, kExitUnreadable, "receive with --tracks 40");
    const wantSized = Buffer.from(side);
    wantSized.fill("BAD!", 256, 512, "latin1");
    expectSame(fs.readFileSync(image), wantSized, "the image with its catalogue sector marked");

    // An empty drive: a quick, plain answer; the BBC's current drive and the link stay usable.
    beeb.faults.clear();
    const empty = await timed("receive from an empty drive", () =>
      runProgram(farEnd, ["receive", ...port, "--drive", "1", image], 60));
    if (empty.code === 0 || empty.code === kExitUnreadable || !empty.err.includes("No disc in drive 1")) {
      fail(`receive from an empty drive: exit ${empty.code}, ${JSON.stringify(empty.err)}`);
    }
    console.log(`the tool said: ${JSON.stringify(empty.err.trim())}`);
    expectRows(beeb, { 6: "Drive 1 not ready" });
    await expectCleanCat(farEnd, "RESCUE");
    bridge.stop();
  },

  // Sending to a protected disc stops at once with a plain message, and a drive that loses its
  // writes is caught by the read-back; the disc is as it was and the link serves the next command.
  async rescueSend(work) {
    const side = catalogueSide(40, 31, "KEEPME", kRescueFiles);
    const farEnd = await startFarEnd(work, [[0, side, false]]);
    await expectRefusedSends(work, farEnd, side, makeSide(40, 37), "KEEPME");
    await expectCleanCat(farEnd, "KEEPME");
    farEnd.bridge.stop();
  },

  // A machine whose controller the far end asks in its own way: the far end names it, and a disc
  // goes to the BBC (each track read back) and comes back whole.
  async machine(work, model) {
    const image = makeSide(40, 41);
    const file = path.join(work, "out.ssd");
    fs.writeFileSync(file, image);
    const farEnd = await startFarEnd(work, [[1, makeSide(80, 43), false]], { model });
    const { beeb, bridge } = farEnd;
    const port = ["--port", bridge.link];
    expectRows(beeb, { 2: kMachineLines[model] });
    const sent = await timed("send of a 40-track side", () => runProgram(farEnd, ["send", ...port, "--drive", "1", file], 400));
    expectExit(sent, 0, "send");
    expectSame(beeb.discImage(1).subarray(0, image.length), image, "the side on the BBC's disc");
    const back = path.join(work, "back.ssd");
    const received = await timed("receive of it", () => runProgram(farEnd, ["receive", ...port, "--drive", "1", back], 400));
    expectExit(received, 0, "receive");
    expectSame(fs.readFileSync(back), image, "the side received");
    bridge.stop();
  },

  // The rescue on a machine with a 1770: a bad sector and a missing one named in the report with
  // the same codes as on the 8271, a protected disc refused before anything is written, a drive
  // that loses writes caught by the read-back, an empty drive found at once by its missing index
  // pulses; the link serves the next command each time.
  async rescue(work, model) {
    const side = catalogueSide(40, 47, "RESCUE", kRescueFiles);
    const farEnd = await startFarEnd(work, [[0, side, false]], { model });
    const { beeb, bridge } = farEnd;
    const port = ["--port", bridge.link];
    beeb.faults.add(0, 1, 5, kDataCrc);  // $.ELITE
    beeb.faults.add(0, 3, 2, kNotFound);  // $.GAMES
    const { report, image } = await receiveWornDisc(work, farEnd, side, 32);
    for (const [name, code] of [["$.ELITE", "0E"], ["$.GAMES", "18"]]) {
      if (!report.includes(name) || !report.includes(code)) fail(`the report does not name ${name} with ${code}: ${report}`);
    }
    if (report.includes("$.BOOT")) fail(`the report names $.BOOT, which read: ${report}`);
    console.log(`report:\n${report}`);
    expectRows(beeb, { 6: "Unreadable: Track 3 sector 2 (18)" });
    await expectCleanCat(farEnd, "RESCUE");
    // The DFS's own words, and a *LOAD to &5000 leaves the far end whole (on the Model B here
    // ADFS raises PAGE, so its variables live above the file).
    const load = await runProgram(farEnd, ["oscli", ...port, "LOAD ELITE 5000"], 120);
    if (load.code !== 1 || !load.err.includes("Disc fault 0E at :0 01/05")) fail(`*LOAD over the bad sector: exit ${load.code}, ${load.err}`);
    console.log(`*LOAD over the bad sector: ${JSON.stringify(load.err.trim())}`);

    beeb.faults.clear();
    await expectRefusedSends(work, farEnd, side, makeSide(40, 53), null);

    const empty = await timed("receive from an empty drive", () =>
      runProgram(farEnd, ["receive", ...port, "--drive", "1", image], 60));
    if (empty.code === 0 || empty.code === kExitUnreadable || !empty.err.includes("No disc in drive 1")) {
      fail(`receive from an empty drive: exit ${empty.code}, ${JSON.stringify(empty.err)}`);
    }
    console.log(`the tool said: ${JSON.stringify(empty.err.trim())}`);
    expectRows(beeb, { 6: "Drive 1 not ready" });
    await expectCleanCat(farEnd, "RESCUE");
    bridge.stop();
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
  // BREAK while a packet goes out under the timer interrupt: the machine comes back with the OS's
  // own IRQ1V and no timer interrupt left enabled, BASIC answers, and the far end runs again.
  async breakMidPacket(work, model) {
    const side = makeSide(80, 23);
    const farEnd = await startFarEnd(work, [[0, side, false]], { model });
    const { beeb } = farEnd;
    let sent = 0;
    beeb.line.listeners.push(() => ++sent);
    const child = spawn(process.env.SECTORIUM_CLI, ["receive", "--port", farEnd.bridge.link, "--drive", "0",
      path.join(work, "cut.ssd")], { stdio: "ignore" });
    const word = (at) => beeb.machine.readbyte(at) | (beeb.machine.readbyte(at + 1) << 8);
    // Half-way through the fourth track's packet.
    const inPacket = await beeb.run(120, { speed: kTestSpeed, until: () => sent > 3 * 2600 + 1300 });
    if (!inPacket) fail(`the receive never reached the fourth track (${sent} bytes sent)`);
    if (word(0x204) >= 0xc000) fail("IRQ1V was not the far end's while a packet went out");
    child.kill();
    beeb.machine.processor.reset(false);
    await beeb.run(3, { speed: kTestSpeed });
    if (word(0x204) < 0xc000) fail(`IRQ1V after BREAK: &${word(0x204).toString(16)}`);
    if (beeb.machine.readbyte(0xfe6e) & 0x40) fail("the user VIA's timer interrupt is still enabled after BREAK");
    beeb.startCapture();
    let from = beeb.screen.length;
    await beeb.type("PRINT 6*7");
    await beeb.waitForScreen("42", 10, { from });
    from = beeb.screen.length;
    await beeb.type("OLD");
    await beeb.type("RUN");
    await beeb.waitForScreen("Waiting", 30, { from });
    beeb.stopCapture();
    console.log("after BREAK: the OS's IRQ1V, BASIC answers, the far end runs again");
    await expectCleanCat(farEnd, "SIDE23");
    farEnd.bridge.stop();
  },
  // Sends with each packet taken in while the track queued before it is written ("h", then "j"
  // for the last), straight over the line: the queued track's result comes before the next
  // packet's CRC; a bad packet is not queued; a failed write drops the packet then coming in and
  // the far end serves the next command; any other command forgets the queued track.
  async queue(work, model) {
    const disc = makeSide(80, 29);
    const farEnd = await startFarEnd(work, [[0, disc, false]], { model });
    farEnd.bridge.stop();
    const beeb = farEnd.beeb;
    const onDisc = (t) => beeb.discImage(0).subarray(t * kTrack, (t + 1) * kTrack);
    const runs = Buffer.alloc(kTrack, 0xe5);
    runs.fill(27, 100, 700);
    runs.fill(0x41, 900, 903);
    const want = { 5: makeSide(1, 31), 6: runs, 7: makeSide(1, 37), 8: makeSide(1, 41), 9: makeSide(1, 43) };
    const packet = (t) => encodeTrack(want[t]);
    const crcLine = (t) => `${crc16(packet(t))}\n\r`;
    // As the PC does it: the packet once the acknowledgement is in, then everything up to the CRC
    // line or a report (the queued track's result comes while the packet is still going).
    const collect = async (bytes, complete, what) => {
      const got = [];
      const listener = (b) => got.push(b);
      beeb.line.listeners.push(listener);
      beeb.line.send(Buffer.from(bytes));
      const whole = await beeb.run(60, { speed: kTestSpeed, until: () => complete(Buffer.from(got).toString("latin1")) });
      beeb.line.listeners.splice(beeb.line.listeners.indexOf(listener), 1);
      const text = Buffer.from(got).toString("latin1");
      if (!whole) fail(`${what}: the answer ${JSON.stringify(text)} never completed`);
      return text;
    };
    const send = async (t, what, data = packet(t)) => {
      const ack = await collect(`h0\r${t}\r`, (r) => r.endsWith("\r"), what);
      if (ack !== kAck) fail(`${what}: ${JSON.stringify(ack)} instead of the acknowledgement`);
      return collect(data, (r) => /(\d+\n|#F [^\r]*)\r$/.test(r), what);
    };
    const expectReply = (got, expected, what) => {
      if (got !== expected) fail(`${what}: ${JSON.stringify(got)} instead of ${JSON.stringify(expected)}`);
    };

    expectReply(await send(5, "the first track"), crcLine(5), "the first track");
    expectSame(onDisc(5), disc.subarray(5 * kTrack, 6 * kTrack), "track 5 while queued");
    expectReply(await send(6, "the second track"), `#W 0 5\r${crcLine(6)}`, "the second track");
    expectSame(onDisc(5), want[5], "track 5 once the next packet is in");
    expectReply(await exchange(beeb, "j\r"), "#W 0 6\r", "j");
    expectSame(onDisc(6), want[6], "track 6 after j");
    console.log("queued: each track written while the next came in, the last on j");

    const badEscape = Buffer.from([4, 0, 27, 3, 65, 66]);
    const badReply = await send(7, "a bad packet", badEscape);
    if (!/^\d+\n\r$/.test(badReply) || badReply === `${crc16(badEscape)}\n\r`) fail(`bad packet: ${JSON.stringify(badReply)}`);
    expectReply(await exchange(beeb, "j\r"), kAck, "j after a bad packet");
    expectSame(onDisc(7), disc.subarray(7 * kTrack, 8 * kTrack), "track 7 after a bad packet");
    console.log("a bad packet: a wrong CRC, nothing queued");

    expectReply(await send(7, "track 7"), crcLine(7), "track 7");
    beeb.faults.setWriteProtected(0, true);
    const failed = await send(8, "track 8 with the disc protected");
    if (!/^#F 0 7 255 12\r$/.test(failed)) fail(`write-protected in the queue: ${JSON.stringify(failed)}`);
    await beeb.run(2, { speed: kTestSpeed });
    beeb.faults.setWriteProtected(0, false);
    expectReply(await exchange(beeb, "j\r"), kAck, "j after a failed write");
    expectSame(onDisc(7), disc.subarray(7 * kTrack, 8 * kTrack), "track 7, refused");
    expectSame(onDisc(8), disc.subarray(8 * kTrack, 9 * kTrack), "track 8, dropped");
    console.log(`a protected disc: ${JSON.stringify(failed)}, the packet then coming in dropped`);

    expectReply(await send(9, "track 9"), crcLine(9), "track 9");
    expectReply(await exchange(beeb, "*DRIVE 0\r"), kAck, "*DRIVE 0 with a track queued");
    expectReply(await exchange(beeb, "j\r"), kAck, "j after another command");
    expectSame(onDisc(9), disc.subarray(9 * kTrack, 10 * kTrack), "track 9, forgotten");
    const got = decodePacket(Buffer.from(await exchange(beeb, "G0\r6\r"), "latin1"));
    if (!got) fail("G after the queued sends");
    expectSame(got.track, want[6], "track 6 read back with G");
    console.log("another command forgets the queued track; G serves as before");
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
const model = process.argv[3] ?? "B-DFS1.2";
if (!cases[name] || !kMachineLines[model]) {
  console.error(`usage: e2e.mjs ${Object.keys(cases).join("|")} [${Object.keys(kMachineLines).join("|")}]`);
  process.exit(2);
}
if (!jsbeebDir()) {
  console.log(`SKIP: ${skipReason()}`);
  process.exit(77);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), "sectorium-bbc-"));
try {
  await cases[name](work, model);
  console.log(`PASS: ${name} ${model}`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
process.exit(0);
