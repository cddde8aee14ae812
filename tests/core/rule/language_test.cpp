/*
 * Checks which language a file is given from its path and the start of its text, with one
 * parameterised test run over a table of rows. Each row holds a path, the opening text and the
 * expected language, and the test body passes the first two to LanguageOf and compares the answer
 * with the third. No file is opened, so a row needs nothing on disk and depends on no other row. A
 * new naming rule or interpreter is covered by adding a row, not a test.
 */
#include "core/rule/language.h"

#include <gtest/gtest.h>

#include <string_view>

namespace blankfill {
namespace {

// One row of the table. The unnamed namespace keeps it apart from the struct of the same name in
// lexed_expansion_test.cpp, which has other fields.
struct Case {
  // A path, folders included where they matter to the row: "lib/Kconfig.debug" and
  // "src/CMakeLists.txt" must be told by their last part. The views here and in head point into
  // string literals, which outlive the copies of the row that the test framework keeps.
  std::string_view name;
  // The first bytes of the file, not always a whole line: "#!/bin/dash" has no line break and must
  // still read as Shell. Empty where the name alone has to settle the answer, or has to leave it
  // at None.
  std::string_view head;
  // The expected answer; None means that neither the name nor the start told a language.
  Language language;
};

// Needs no set-up or shared state; it exists to hand a Case to the test body through GetParam.
class LanguageCases : public testing::TestWithParam<Case> {};

TEST_P(LanguageCases, ToldByNameThenFirstLine) {
  // The span covers just the characters of head, without the literal's closing NUL, so an empty
  // head arrives as zero bytes. The name and head are added to the message because Case has no
  // printer of its own, and a failure would otherwise be hard to match to its row.
  EXPECT_EQ(LanguageOf(GetParam().name, std::as_bytes(std::span(GetParam().head))), GetParam().language)
      << GetParam().name << " / " << GetParam().head;
}

// The rows are numbered by position in the test names, so one inserted in the middle renumbers
// those after it. Many come in near pairs that fix where a rule ends: "typedef int x;" begins with
// the letters of Pascal's "type" yet stays None, "makeinfo" is not make, and a blank before "#!"
// spoils the line. A ".in" ending is looked through, so "build.sh.in" is Shell, while "x.in"
// leaves nothing to go by and falls to its first line. "notes.txt" does so too, giving Shell or
// None by its text.
INSTANTIATE_TEST_SUITE_P(
    Table, LanguageCases,
    testing::Values(
        Case{"configure", "#! /bin/sh\n", Language::Shell},
        Case{"src/configure.ac", "", Language::Shell},
        Case{"m4/ax_foo.m4", "", Language::Shell},
        Case{"build.sh.in", "", Language::Shell},
        Case{"config.h.in", "", Language::C},
        Case{"script.py.in", "", Language::Python},
        Case{"x.in", "#!/bin/bash\n", Language::Shell},
        Case{"a.C", "", Language::C},
        Case{"a.hpp", "", Language::C},
        Case{"a.m", "", Language::C},
        Case{"A.java", "", Language::Java},
        Case{"a.cs", "", Language::CSharp},
        Case{"a.tsx", "", Language::JavaScript},
        Case{"a.go", "", Language::Go},
        Case{"a.rs", "", Language::Rust},
        Case{"a.PY", "", Language::Python},
        Case{"a.pm", "", Language::Perl},
        Case{"Rakefile", "", Language::Ruby},
        Case{"a.php", "", Language::Php},
        Case{"a.lua", "", Language::Lua},
        Case{"a.sql", "", Language::Sql},
        Case{".github/ci.yml", "", Language::Yaml},
        Case{"README.md", "", Language::Markdown},
        Case{"doc.rst", "", Language::ReStructuredText},
        Case{"src/CMakeLists.txt", "", Language::CMake},
        Case{"cmake/FindFoo.CMAKE", "", Language::CMake},
        Case{"FooConfig.cmake.in", "", Language::CMake},
        Case{"Lists.txt", "", Language::None},
        // HTML, XML, Pascal and Kconfig; .pp and .inc are Pascal only where
        // their start is (Puppet's manifests, PHP's and C's fragments).
        Case{"doc/index.HTM", "", Language::Html},
        Case{"icons/a.svg", "", Language::Xml},
        Case{"ui/main.ui", "", Language::Xml},
        Case{"App.csproj", "", Language::Xml},
        Case{"src/main.pas", "", Language::Pascal},
        Case{"prog.DPR", "", Language::Pascal},
        Case{"rtl/system.pp", "{\n    This file is part of", Language::Pascal},
        Case{"unit.pp", "\xEF\xBB\xBFunit x;\n", Language::Pascal},
        Case{"manifests/init.pp", "# Class: apache\nclass apache {\n", Language::None},
        Case{"inc/types.inc", "  type\n    TFoo = record\n", Language::Pascal},
        Case{"inc/cpu.inc", "(* registers *)\n", Language::Pascal},
        Case{"lib/db.inc", "<?php\n", Language::None},
        Case{"arch/x.inc", "// C fragment\n", Language::None},
        Case{"arch/y.inc", "; asm\n", Language::None},
        Case{"a.inc", "typedef int x;\n", Language::None},
        Case{"a.inc", "", Language::None},
        Case{"drivers/Kconfig", "", Language::Kconfig},
        Case{"lib/Kconfig.debug", "", Language::Kconfig},
        Case{"Kconfig.in", "", Language::Kconfig},
        Case{"include/kconfig.h", "", Language::C},
        Case{"doc/Kconfig.rst", "", Language::ReStructuredText},
        // Assembly the C preprocessor reads: .S and .sx, not .s.
        Case{"arch/x86/entry/entry_64.S", "", Language::Assembly},
        Case{"start.sx", "", Language::Assembly},
        Case{"crt0.S.in", "", Language::Assembly},
        Case{"start.s", "", Language::None},
        Case{".S", "", Language::None},
        Case{"style.CSS", "", Language::Css},
        Case{"_base.scss", "", Language::Scss},
        Case{"theme.less", "", Language::Scss},
        Case{"src/library/scala/Predef.scala", "", Language::Scala},
        Case{"build.sc", "", Language::Scala},
        Case{"doc/report.AWK", "", Language::Awk},
        Case{"arch/arm/boot/dts/imx6q.dts", "", Language::DeviceTree},
        Case{"imx6qdl.dtsi", "", Language::DeviceTree},
        Case{"src/parse-gram.y", "", Language::Yacc},
        Case{"parser.yy", "", Language::Yacc},
        Case{"pyproject.toml", "", Language::Toml},
        Case{"rust/Cargo.lock", "", Language::Toml},
        Case{"Cargo.toml.in", "", Language::Toml},
        Case{"scripts/kconfig/lexer.l", "/* SPDX-License-Identifier: GPL-2.0 */\n%option nostdinit\n", Language::Lex},
        Case{"scan.ll", "\n%{\n#include \"a.h\"\n", Language::Lex},
        Case{"tokens.lex", "// a scanner\n", Language::Lex},
        Case{"src/main/kotlin/App.kt", "", Language::Kotlin},
        Case{"build.gradle.kts", "", Language::Kotlin},
        Case{"Sources/App/main.swift", "", Language::Swift},
        Case{"Dockerfile", "", Language::Dockerfile},
        Case{"docker/dockerfile", "", Language::Dockerfile},
        Case{"Dockerfile.alpine", "", Language::Dockerfile},
        Case{"build.Dockerfile", "", Language::Dockerfile},
        Case{"Containerfile", "", Language::Dockerfile},
        Case{"Containerfile.dev", "", Language::Dockerfile},
        Case{"Dockerfile.in", "", Language::Dockerfile},
        Case{"Dockerfile.md", "", Language::Markdown},
        Case{"Dockerfiles", "", Language::None},
        Case{"foo.l", ".TH FOO 1\n", Language::None},  // a man page of section l
        Case{"add.ll", "; ModuleID = 'add.c'\ndefine i32 @f() {\n", Language::None},  // LLVM's
        Case{"run", "#!/usr/bin/awk -f\n", Language::Awk},
        Case{"run", "#!/usr/bin/env -S gawk -f\n", Language::Awk},
        Case{"run", "#!/usr/bin/mawk -f", Language::Awk},
        // The name tells before the first line.
        Case{"a.py", "#!/bin/sh\n", Language::Python},
        Case{"run", "#!/usr/bin/env python3\nprint()\n", Language::Python},
        Case{"run", "#!/usr/bin/env -S perl -w\n", Language::Perl},
        Case{"run", "#!/usr/bin/env -u X LANG=C ruby\n", Language::Ruby},
        Case{"run", "#!/usr/local/bin/python3.11 -u\n", Language::Python},
        Case{"run", "#!/bin/dash", Language::Shell},
        Case{"run", "#!/usr/bin/zsh -f\r\n", Language::Shell},
        Case{"run", "#!/usr/bin/node\n", Language::JavaScript},
        Case{"run", "#!/usr/bin/tclsh\n", Language::None},
        // A file that make runs (Debian's debian/rules).
        Case{"debian/rules", "#!/usr/bin/make -f\n%:\n\tdh $@\n", Language::Make},
        Case{"rules", "#! /usr/bin/make -f\n", Language::Make},
        Case{"build", "#!/usr/bin/env -S make -f\n", Language::Make},
        Case{"build", "#!/usr/local/bin/gmake -f", Language::Make},
        Case{"build", "#!/usr/bin/makeinfo\n", Language::None},
        Case{"build.sh", "#!/usr/bin/make -f\n", Language::Shell},
        Case{"run", " #!/bin/sh\n", Language::None},
        Case{"notes.txt", "#!/bin/sh\n", Language::Shell},
        Case{"notes.txt", "text\n", Language::None},
        Case{".hidden", "", Language::None}));

}  // namespace
}  // namespace blankfill
