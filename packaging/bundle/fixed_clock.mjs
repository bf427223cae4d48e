// Loaded with `node --import` before the bundle tool: the clock stands still
// at SOURCE_DATE_EPOCH (seconds since 1970, UTC), so that the time stamps the
// tool writes into a bundle's entries depend on the commit, not on the hour
// of the build. Dates built from explicit values are left alone.
const seconds = Number(process.env.SOURCE_DATE_EPOCH);
if (!Number.isSafeInteger(seconds) || seconds < 0) {
  throw new Error(`SOURCE_DATE_EPOCH must be whole seconds, not '${process.env.SOURCE_DATE_EPOCH}'`);
}
const fixed = seconds * 1000;
const RealDate = Date;
globalThis.Date = class extends RealDate {
  constructor(...args) {
    super(...(args.length ? args : [fixed]));
  }
  static now() {
    return fixed;
  }
};
