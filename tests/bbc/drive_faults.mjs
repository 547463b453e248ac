// A failing disc drive for the emulated BBC: the emulator's Intel 8271 or WD 1770 model is made to
// fail the way worn discs and drives fail, patched at run time like the serial chips in beeb.mjs. Faults are
// played inside the controller's own reading, so the DFS and the far end see exactly what a real
// controller gives them: the bytes it delivered, its result code, and its timing.
//
//   data CRC (0x0E)         one byte of the sector's data arrives changed; the controller's own
//                           CRC check then fails after the whole sector has been delivered
//   ID CRC (0x0C)           the sector's header fails its CRC when the controller reaches it
//                           (a 1770 notes it and searches on until it gives up)
//   sector not found (0x18) the sector's header is never recognised; the controller gives up
//                           after its three (8271) or five (1770) index pulses
//   write protect           the drive's WR PROT line, for every disc put in the drive; a 1770
//                           shows it in its type I status too, as its data sheet says (the
//                           emulator's model shows it only when a write is refused)
//   lost writes             a drive whose writes never reach the disc, WR PROT low all the same
//   wiped track             nothing but noise under the head: no sector IDs at all
//   empty drive             no disc: the drive's READY line low for the 8271 (the emulator's own
//                           drive holds READY high with no disc), and for both controllers an
//                           index line that never drops, as the emulator's drive already has it
//
// Each fault names a DFS drive (0-3; 2 and 3 are the upper sides of 0 and 1), a physical track and
// a sector, and how many controller commands it spoils; once used up, the sector reads again, as
// a marginal sector does after a few tries.

export const kDataCrc = 0x0e;
export const kIdCrc = 0x0c;
export const kNotFound = 0x18;

// The byte of a sector that a data CRC fault changes, and how.
export const kDamagedByte = 0x40;
export const kDamageMask = 0x10;

// The 1770 model's status bits and drive control bits used here.
const kWdWriteProtect = 0x40;
const kWdSide = 0x04;

// The 8271 model's internal registers and states used here.
const kRegTargetSector = 0x06;
const kRegIdSector = 0x0a;
const kRegCommand = 0x1f;
const kReadIdCommand = 0x18;
const kStateInData = 9;
const kSideSelect = 0x20;
const kReadyBits = 0x44;
const kWriteProtectBit = 0x08;

export class DriveFaults {
  constructor(fdc) {
    this.fdc = fdc;
    this.faults = [];
    this.hits = [];  // {drive, track, sector, kind}, one per spoiled command
    this.protectedDrives = new Set();  // physical drives 0 and 1
    this.lostWrites = new Set();
    this.wiped = new Set();  // "drive/track"
    this.spoiling = new Set();  // faults already counted in the running command
    this.dataIndex = 0;
    this.is1770 = "_statusRegister" in fdc;
    if (this.is1770) this.patch1770();
    else this.patch();
  }

  // Adds a fault; `times` commands are spoiled (Infinity: the sector never reads).
  add(drive, track, sector, kind, times = Infinity) {
    if (![kDataCrc, kIdCrc, kNotFound].includes(kind)) throw new Error(`no such fault kind ${kind}`);
    this.faults.push({ drive, track, sector, kind, times });
  }

  clear() {
    this.faults = [];
    this.wiped.clear();
  }

  // A track of a DFS drive that reads as noise, as a demagnetised or never formatted one does.
  wipeTrack(drive, track) {
    this.wiped.add(`${drive}/${track}`);
  }

  // The write-protect tab of the disc in physical drive `drive` (0 or 1).
  setWriteProtected(drive, on) {
    if (on) this.protectedDrives.add(drive);
    else this.protectedDrives.delete(drive);
    const disc = this.fdc._drives[drive].disc;
    if (disc) disc.isWriteable = !on;
  }

  // A drive that takes every write and keeps none (physical drive 0 or 1).
  setWritesLost(drive, on) {
    if (on) this.lostWrites.add(drive);
    else this.lostWrites.delete(drive);
    const disc = this.fdc._drives[drive].disc;
    if (disc) disc.isWriteable = !on;
  }

  // Takes the disc out of physical drive `drive`, or puts `disc` (an emulator disc) in.
  setEmpty(drive, disc = null) {
    this.fdc._drives[drive].setDisc(disc ?? undefined);
    if (disc && (this.protectedDrives.has(drive) || this.lostWrites.has(drive))) disc.isWriteable = false;
  }

  // Where the controller's head is and which sector it looks for.
  position() {
    const fdc = this.fdc;
    const physical = fdc._drives.indexOf(fdc._currentDrive);
    if (physical < 0) return null;
    if (this.is1770) {
      return {
        drive: physical + (fdc._controlRegister & kWdSide ? 2 : 0),
        track: fdc._currentDrive.track,
        sector: fdc._sectorRegister,
      };
    }
    return {
      drive: physical + (fdc._driveOut & kSideSelect ? 2 : 0),
      track: fdc._currentDrive.track,
      sector: fdc._regs[kRegTargetSector],
    };
  }

  // Whether a fault of `kind` spoils the sector under the head in the running command; counts a
  // use the first time a command meets it.
  spoils(kind) {
    const at = this.position();
    if (!at) return false;
    const fault = this.faults.find((f) => f.kind === kind && f.drive === at.drive && f.track === at.track && f.sector === at.sector);
    if (!fault) return false;
    if (this.spoiling.has(fault)) return true;
    if (fault.times <= 0) return false;
    --fault.times;
    this.spoiling.add(fault);
    this.hits.push({ ...at, kind });
    return true;
  }

  patch() {
    const fdc = this.fdc;
    const faults = this;

    const pulses = fdc._pulsesCallback.bind(fdc);
    fdc._pulsesCallback = function (bits, count) {
      const at = faults.wiped.size ? faults.position() : null;
      if (at && faults.wiped.has(`${at.drive}/${at.track}`)) bits = fdc._currentDrive.getQuasiRandomPulses();
      pulses(bits, count);
    };

    const startCommand = fdc._startCommand.bind(fdc);
    fdc._startCommand = function () {
      faults.spoiling.clear();
      startCommand();
    };

    // The drive's lines: READY low when the drive is empty, WR PROT by the switch (the drive
    // itself keeps a protected disc from being written; a drive that loses writes says nothing).
    let driveIn = null;
    for (let proto = Object.getPrototypeOf(fdc); proto && !driveIn; proto = Object.getPrototypeOf(proto)) {
      driveIn = Object.getOwnPropertyDescriptor(proto, "_driveIn");
    }
    Object.defineProperty(fdc, "_driveIn", {
      get() {
        let lines = driveIn.get.call(fdc);
        const physical = fdc._drives.indexOf(fdc._currentDrive);
        if (fdc._currentDrive && !fdc._currentDrive.disc) lines &= ~kReadyBits;
        if (faults.lostWrites.has(physical)) lines &= ~kWriteProtectBit;
        return lines;
      },
    });

    // The header of the sector looked for: a CRC failure, or a header never recognised.
    const checkCrc = fdc._checkCrc.bind(fdc);
    fdc._checkCrc = function (error) {
      if (error === kIdCrc && fdc._regs[kRegCommand] !== kReadIdCommand &&
          fdc._regs[kRegIdSector] === fdc._regs[kRegTargetSector]) {
        if (faults.spoils(kIdCrc)) {
          fdc._finishCommand(kIdCrc);
          return false;
        }
        if (faults.spoils(kNotFound)) {
          const ok = checkCrc(error);
          if (ok) fdc._regs[kRegIdSector] = 0xff;  // matches no sector: the search goes on
          return ok;
        }
      }
      return checkCrc(error);
    };

    // The sector's data: one byte arrives changed, so the controller's CRC check fails.
    const setState = fdc._setState.bind(fdc);
    fdc._setState = function (state) {
      if (state === kStateInData) faults.dataIndex = 0;
      setState(state);
    };
    const byteReading = fdc._byteCallbackReading.bind(fdc);
    fdc._byteCallbackReading = function (dataByte, clockByte) {
      if (fdc._state === kStateInData && faults.dataIndex++ === kDamagedByte && faults.spoils(kDataCrc)) {
        dataByte ^= kDamageMask;
      }
      byteReading(dataByte, clockByte);
    };
  }

  // The same faults in the 1770's own reading. Unlike the 8271 it reads a header with a bad CRC as
  // one more header to pass over, and stops with Record Not Found (and CRC Error) after five index
  // pulses; a data CRC error ends the command at once.
  patch1770() {
    const fdc = this.fdc;
    const faults = this;

    const pulses = fdc._pulsesCallback.bind(fdc);
    fdc._pulsesCallback = function (bits, count) {
      const at = faults.wiped.size && fdc._currentDrive ? faults.position() : null;
      if (at && faults.wiped.has(`${at.drive}/${at.track}`)) bits = fdc._currentDrive.getQuasiRandomPulses();
      pulses(bits, count);
    };

    const doCommand = fdc._doCommand.bind(fdc);
    fdc._doCommand = function (value) {
      faults.spoiling.clear();
      doCommand(value);
    };

    // Header bytes: the sector number (byte 2) and the second CRC byte (byte 5) of the header
    // looked for.
    const inId = fdc._byteReceivedInId.bind(fdc);
    fdc._byteReceivedInId = function (data) {
      if (fdc._commandType === 2 && fdc._onDiscTrack === fdc._trackRegister) {
        if (fdc._stateCount === 2 && data === fdc._sectorRegister && faults.spoils(kNotFound)) data = 0xff;
        if (fdc._stateCount === 5 && fdc._onDiscSector === fdc._sectorRegister && faults.spoils(kIdCrc)) data ^= 0xff;
      }
      inId(data);
    };

    const inData = fdc._byteReceivedInData.bind(fdc);
    fdc._byteReceivedInData = function (data) {
      if (fdc._stateCount === kDamagedByte && faults.spoils(kDataCrc)) data ^= kDamageMask;
      inData(data);
    };

    // WR PROT in the type I status; a drive that loses writes keeps the line low.
    const typeI = fdc._updateTypeIStatusBits.bind(fdc);
    fdc._updateTypeIStatusBits = function () {
      typeI();
      if (fdc._commandType !== 1 || !fdc._currentDrive) return;
      if (fdc._currentDrive.writeProtect) fdc._statusRegister |= kWdWriteProtect;
      else fdc._statusRegister &= ~kWdWriteProtect;
    };
    fdc._drives.forEach((drive, physical) => {
      Object.defineProperty(drive, "writeProtect", {
        get: () => !!drive.disc && drive.disc.writeProtected && !faults.lostWrites.has(physical),
      });
    });
  }
}
