<?php
// Reads PHP files by PHP's own token_get_all (TOKEN_PARSE: a file that
// does not parse is one the judge cannot read).
//
//   php php-judge.php FILE...
//
// Prints one JSON line a file (see README.md): the tokens, whitespace and
// comments left out. Strings, here-documents and nowdocs hold the tabs
// that are data, and so does the inline HTML inside <pre>, <textarea>,
// <script> and <style>: elsewhere in the HTML a run of blanks is one
// blank to the browser, and the judge gives it as one.

function html_value(string $html, int &$tabs): string {
    $out = '';
    $parts = preg_split('~(<(pre|textarea|script|style)\b.*?</\2\s*>)~is', $html, -1,
                        PREG_SPLIT_DELIM_CAPTURE);
    for ($i = 0; $i < count($parts); $i++) {
        if ($i % 3 == 1) {
            $out .= $parts[$i];
            $tabs += substr_count($parts[$i], "\t");
        } elseif ($i % 3 == 0) {
            $out .= preg_replace('~[ \t\r\n\f]+~', ' ', $parts[$i]);
        }
    }
    return $out;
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
