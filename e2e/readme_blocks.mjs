// The README as its tests read it: the fenced blocks of a Markdown text, each
// with its language, the last heading line (levels 1 to 3) above it, and its
// text.
export function fencedBlocks(markdown) {
  const blocks = [];
  let section = null;
  let open = null;
  for (const line of markdown.split('\n')) {
    if (open) {
      if (line.startsWith('```')) {
        blocks.push(open);
        open = null;
      } else {
        open.text += `${line}\n`;
      }
    } else if (line.startsWith('```')) {
      open = { language: line.slice(3).trim(), section, text: '' };
    } else if (/^#{1,3} /.test(line)) {
      section = line;
    }
  }
  return blocks;
}
