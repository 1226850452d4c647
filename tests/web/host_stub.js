// The page as the unit tests see it. A download lands in the current
// directory of the in-memory file system, so the file tests read back just
// what a visitor would save; typed bytes and frames are kept for the web
// platform's own tests.
Module.vxHost = {
  frames: [],
  input: [],
  offers: [],
  waits: 0, // how often the program slept for input with a time limit
  wake: null,
  write(bytes) {
    this.frames.push(bytes);
  },
  type(bytes) {
    this.input.push(...bytes);
    if (this.wake) this.wake();
  },
  take(most) {
    return Uint8Array.from(this.input.splice(0, most));
  },
  nextInput(timeoutMs) {
    if (timeoutMs >= 0) this.waits++;
    return new Promise((resolve) => {
      const timer = timeoutMs >= 0 ? setTimeout(done, timeoutMs) : null;
      const host = this;
      function done() {
        clearTimeout(timer);
        host.wake = null;
        resolve();
      }
      this.wake = done;
      if (this.input.length > 0) done();
    });
  },
  offerFile(name, bytes) {
    this.offers.push({ name, bytes });
    FS.writeFile(name, bytes);
  },
  describeField() {},
  ended() {},
};
