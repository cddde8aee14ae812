// Reads JavaScript and TypeScript files by TypeScript's own parser (its
// scanner, driven by the parser, which tells a regular expression from a
// division and JSX text from code).
//
//   NODE_PATH=.../node_modules node js-judge.js FILE...
//
// Prints one JSON line a file (see README.md): every node of the syntax
// tree in order, by kind, with the text of each leaf (names, keywords,
// literals); JSX text as JSX gives it to the program (lines trimmed,
// blank lines dropped, the rest joined by a space). A node of no children
// that is not a token (an empty block, which may hold a comment) is its
// kind alone. Strings, templates,
// regular expressions and JSX text hold the tabs that are data. A file
// that parses before and not after is a change.
"use strict";
const fs = require("fs");
const ts = require("typescript");

const LITERAL = new Set([
  ts.SyntaxKind.StringLiteral, ts.SyntaxKind.NoSubstitutionTemplateLiteral,
  ts.SyntaxKind.TemplateHead, ts.SyntaxKind.TemplateMiddle, ts.SyntaxKind.TemplateTail,
  ts.SyntaxKind.RegularExpressionLiteral, ts.SyntaxKind.JsxText,
]);

function scriptKind(path) {
  if (/\.tsx$/.test(path)) return ts.ScriptKind.TSX;
  if (/\.[mc]?ts$/.test(path)) return ts.ScriptKind.TS;
  if (/\.jsx$/.test(path)) return ts.ScriptKind.JSX;
  return ts.ScriptKind.JS;
}

// JSX's own rule for the whitespace of text between tags.
function jsxValue(raw) {
  const lines = raw.split(/\r\n|\n|\r/);
  const kept = [];
  lines.forEach((line, i) => {
    let text = line;
    if (i > 0) text = text.replace(/^[ \t]+/, "");
    if (i < lines.length - 1) text = text.replace(/[ \t]+$/, "");
    if (text !== "") kept.push(text);
  });
  return kept.join(" ");
}

function reading(path) {
  const text = fs.readFileSync(path, "utf8");
  const file = ts.createSourceFile(path, text, ts.ScriptTarget.Latest, true, scriptKind(path));
  const problems = file.parseDiagnostics || [];
  if (problems.length > 0) {
    const first = problems[0];
    const line = file.getLineAndCharacterOfPosition(first.start).line + 1;
    return { ok: false, error: `${line}: ${ts.flattenDiagnosticMessageText(first.messageText, " ")}` };
  }
  const tokens = [];
  let literalTabs = 0;
  const visit = (node) => {
    const line = file.getLineAndCharacterOfPosition(node.getStart(file)).line + 1;
    let leaf = "";
    let children = 0;
    ts.forEachChild(node, () => { children++; });
    if (children === 0 && node.kind <= ts.SyntaxKind.LastToken) {
      leaf = node.kind === ts.SyntaxKind.JsxText ? jsxValue(node.getText(file)) : node.getText(file);
      if (LITERAL.has(node.kind)) literalTabs += leaf.split("\t").length - 1;
    }
    tokens.push([line, ts.SyntaxKind[node.kind], leaf]);
    ts.forEachChild(node, visit);
  };
  ts.forEachChild(file, visit);
  return { ok: true, tokens, literal_tabs: literalTabs };
}

for (const path of process.argv.slice(2)) {
  let result;
  try {
    result = reading(path);
  } catch (error) {
    result = { ok: false, error: String(error).slice(0, 200) };
  }
  process.stdout.write(JSON.stringify(result) + "\n");
}
