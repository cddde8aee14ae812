<?php
// Reads PHP files by PHP's own token_get_all (TOKEN_PARSE: a file that
// does not parse is one the judge cannot read).
//
//   php php-judge.php FILE...
//
// Prints one JSON line a file (see README.md): the tokens, whitespace and
// comments left out. Strings, here-documents and nowdocs hold the tabs
// that are data, and so does the inline HTML inside <pre> and <textarea>:
// elsewhere in the HTML a run of blanks is one blank to the browser (and
// to the scripts and styles, outside their strings), and the judge gives
// it as one.

function html_value(string $html, int &$tabs): string {
    // The text of each <pre> and <textarea> stays as it is; its start tag
    // (quoted attributes, templates such as WordPress' <# ... #> inside
    // it) and everything else have each run of blanks made one.
    $blanks = fn(string $text) => preg_replace('~[ \t\r\n\f]+~', ' ', $text);
    $out = '';
    $at = 0;
    $pattern = '~<(pre|textarea)\b(?:"[^"]*"|\'[^\']*\'|<#.*?#>|[^>"\'])*>(.*?)</\1\s*>~is';
    while (preg_match($pattern, $html, $m, PREG_OFFSET_CAPTURE, $at)) {
        $start = $m[0][1];
        $content = $m[2][1];
        $out .= $blanks(substr($html, $at, $content - $at));
        $out .= $m[2][0];
        $tabs += substr_count($m[2][0], "\t");
        $at = $content + strlen($m[2][0]);
        $out .= $blanks(substr($html, $at, $start + strlen($m[0][0]) - $at));
        $at = $start + strlen($m[0][0]);
    }
    return $out . $blanks(substr($html, $at));
}

function reading(string $path): array {
    $source = file_get_contents($path);
    try {
        $tokens = token_get_all($source, TOKEN_PARSE);
    } catch (Throwable $e) {
        return ['ok' => false, 'error' => get_class($e) . ': ' . $e->getMessage()];
    }
    $out = [];
    $tabs = 0;
    $line = 1;
    foreach ($tokens as $token) {
        if (is_string($token)) {
            $out[] = [$line, 'char', $token];
            continue;
        }
        [$kind, $text, $line] = $token;
        if ($kind == T_WHITESPACE || $kind == T_COMMENT || $kind == T_DOC_COMMENT) {
            continue;
        }
        if ($kind == T_OPEN_TAG || $kind == T_CLOSE_TAG) {
            $text = rtrim($text, " \t\r\n");
        } elseif ($kind == T_INLINE_HTML) {
            $text = html_value($text, $tabs);
        } elseif ($kind == T_CONSTANT_ENCAPSED_STRING || $kind == T_ENCAPSED_AND_WHITESPACE
                  || $kind == T_END_HEREDOC) {
            if ($kind != T_END_HEREDOC) {
                $tabs += substr_count($text, "\t");
            }
        }
        $out[] = [$line, token_name($kind), $text];
    }
    return ['ok' => true, 'tokens' => $out, 'literal_tabs' => $tabs];
}

foreach (array_slice($argv, 1) as $path) {
    $json = json_encode(reading($path), JSON_INVALID_UTF8_SUBSTITUTE | JSON_UNESCAPED_SLASHES);
    echo ($json === false ? '{"ok":false,"error":"not JSON"}' : $json), "\n";
}
