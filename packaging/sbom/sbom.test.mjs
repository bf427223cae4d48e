// The release's bill of materials (CycloneDX JSON, written by the dist
// workflow) is valid by the CycloneDX schema, checked strictly by the
// CycloneDX library's validator pinned in package-lock.json; and it names each
// release binary with its SHA-256, which must be that of the binary that ships
// (given as TARVELO_BINARIES, "name=path" pairs separated by newlines), and
// each component that the binaries carry with its version, licence and
// checksum. The components that every release holds are named here; a
// component the table of packaging/components.cmake adds must show up too.
//
// Run with: TARVELO_SBOM=<file.cdx.json> TARVELO_BINARIES=<ref=path...>
//   TARVELO_REQUIRED=<name,...> node --test sbom.test.mjs
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { readFileSync } from 'node:fs';
import { test } from 'node:test';
import { Validation } from '@cyclonedx/cyclonedx-library';

function fromEnvironment(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} must be set`);
  return value;
}

const text = readFileSync(fromEnvironment('TARVELO_SBOM'), 'utf8');
const bom = JSON.parse(text);

test('the bill of materials is valid CycloneDX', async () => {
  // The validator takes the version as the document names it ("1.6"), and
  // refuses one it has no schema for.
  const errors = await new Validation.JsonStrictValidator(bom.specVersion).validate(text);
  assert.equal(errors, null, JSON.stringify(errors, null, 2));
});

test('each release binary is listed with the SHA-256 of the file that ships', () => {
  const byRef = new Map(bom.components.map((c) => [c['bom-ref'], c]));
  const pairs = fromEnvironment('TARVELO_BINARIES').split('\n').filter(Boolean);
  assert.ok(pairs.length > 0);
  for (const pair of pairs) {
    const [ref, path] = pair.split('=');
    const component = byRef.get(ref);
    assert.ok(component, `no component ${ref}`);
    const sha256 = createHash('sha256').update(readFileSync(path)).digest('hex');
    assert.deepEqual(component.hashes, [{ alg: 'SHA-256', content: sha256 }], ref);
    assert.equal(component.version, bom.metadata.component.version, ref);
  }
});

test('every linked component has a version, a licence, a checksum and its source', () => {
  const required = new Set(fromEnvironment('TARVELO_REQUIRED').split(','));
  const libraries = bom.components.filter((c) => c.type === 'library');
  for (const library of libraries) {
    assert.match(library.version ?? '', /^[0-9][0-9A-Za-z.+~:-]*$/, library['bom-ref']);
    assert.ok(library.licenses?.[0]?.expression, `${library['bom-ref']} has no licence`);
    assert.match(library.hashes?.[0]?.content ?? '', /^[0-9a-f]{64}$/, library['bom-ref']);
    assert.match(library.purl ?? '', /^pkg:deb\/debian\/[^@]+@[^?]+\?arch=source$/, library['bom-ref']);
    assert.ok(library.components?.length > 0, `${library['bom-ref']} lists no linked file`);
  }
  const named = new Set(libraries.map((library) => library.name));
  for (const name of required) assert.ok(named.has(name), `no component ${name}`);
  // Each binary depends on exactly the components listed under it.
  for (const dependency of bom.dependencies.filter((d) => d.ref !== 'tarvelo')) {
    const own = libraries.filter((l) => l['bom-ref'].startsWith(`${dependency.ref}/`));
    assert.deepEqual([...dependency.dependsOn].sort(), own.map((l) => l['bom-ref']).sort());
  }
});
