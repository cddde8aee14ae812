// Reads Go files by go/scanner, and a test file's examples by go/doc.
//
//	go-judge FILE...
//
// Prints one JSON line a file (see README.md): the tokens, comments left
// out (the semicolons the scanner inserts kept), then the expected output
// of each example (// Output:), which go test compares with what the
// example prints. Strings, characters and examples' outputs hold the tabs
// that are data.
package main

import (
	"encoding/json"
	"fmt"
	"go/doc"
	"go/parser"
	"go/scanner"
	"go/token"
	"os"
	"strings"
)

type reading struct {
	Ok          bool            `json:"ok"`
	Error       string          `json:"error,omitempty"`
	Tokens      [][]interface{} `json:"tokens,omitempty"`
	LiteralTabs int             `json:"literal_tabs"`
}

func read(path string) reading {
	source, err := os.ReadFile(path)
	if err != nil {
		return reading{Error: err.Error()}
	}
	files := token.NewFileSet()
	file := files.AddFile(path, files.Base(), len(source))
	var r reading
	var s scanner.Scanner
	var problem string
	s.Init(file, source, func(at token.Position, message string) {
		if problem == "" {
			problem = fmt.Sprintf("%d: %s", at.Line, message)
		}
	}, 0)
	for {
		at, kind, text := s.Scan()
		if kind == token.EOF {
			break
		}
		if kind == token.STRING || kind == token.CHAR {
			r.LiteralTabs += strings.Count(text, "\t")
		}
		r.Tokens = append(r.Tokens, []interface{}{file.Line(at), kind.String(), text})
	}
	if problem != "" {
		return reading{Error: problem}
	}
	if strings.HasSuffix(path, "_test.go") {
		parsed, err := parser.ParseFile(token.NewFileSet(), path, source, parser.ParseComments)
		if err == nil {
			for _, example := range doc.Examples(parsed) {
				if example.Output != "" || example.EmptyOutput {
					r.LiteralTabs += strings.Count(example.Output, "\t")
					r.Tokens = append(r.Tokens, []interface{}{0, "Example" + example.Name + " output", example.Output})
				}
			}
		}
	}
	r.Ok = true
	return r
}

func main() {
	out := json.NewEncoder(os.Stdout)
	for _, path := range os.Args[1:] {
		out.Encode(read(path))
	}
}
