#include "core/rule/language.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace blankfill {
namespace {

// Each byte gives one byte, so an offset found in the result also fits the original, which ByName
// relies on. The lambda takes unsigned char because std::tolower is undefined for negative values
// other than EOF.
std::string Lower(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return lower;
}

constexpr std::pair<std::string_view, Language> kExtensions[] = {
    {"c", Language::C},          {"h", Language::C},           {"cc", Language::C},
    {"cpp", Language::C},        {"cxx", Language::C},         {"c++", Language::C},
    {"hpp", Language::C},        {"hh", Language::C},          {"hxx", Language::C},
    {"h++", Language::C},        {"inl", Language::C},         {"ipp", Language::C},
    {"m", Language::C},          {"mm", Language::C},          {"java", Language::Java},
    {"cs", Language::CSharp},    {"js", Language::JavaScript}, {"mjs", Language::JavaScript},
    {"cjs", Language::JavaScript}, {"jsx", Language::JavaScript}, {"ts", Language::JavaScript},
    {"tsx", Language::JavaScript}, {"mts", Language::JavaScript}, {"cts", Language::JavaScript},
    {"go", Language::Go},        {"rs", Language::Rust},       {"py", Language::Python},
    {"pyw", Language::Python},   {"pyi", Language::Python},    {"pl", Language::Perl},
    {"pm", Language::Perl},      {"t", Language::Perl},        {"rb", Language::Ruby},
    {"rake", Language::Ruby},    {"gemspec", Language::Ruby},  {"php", Language::Php},
    {"lua", Language::Lua},      {"sql", Language::Sql},       {"yml", Language::Yaml},
    {"yaml", Language::Yaml},    {"md", Language::Markdown},   {"markdown", Language::Markdown},
    {"rst", Language::ReStructuredText}, {"sh", Language::Shell}, {"bash", Language::Shell},
    {"ksh", Language::Shell},    {"zsh", Language::Shell},     {"dash", Language::Shell},
    {"m4", Language::Shell},     {"ac", Language::Shell},      {"bats", Language::Shell},
    {"cmake", Language::CMake},
    {"html", Language::Html},    {"htm", Language::Html},      {"xml", Language::Xml},
    {"xsl", Language::Xml},      {"xslt", Language::Xml},      {"svg", Language::Xml},
    {"xsd", Language::Xml},      {"xhtml", Language::Xml},     {"plist", Language::Xml},
    {"ui", Language::Xml},       {"glade", Language::Xml},     {"csproj", Language::Xml},
    {"vcxproj", Language::Xml},  {"props", Language::Xml},     {"rng", Language::Xml},
    {"pas", Language::Pascal},   {"dpr", Language::Pascal},    {"lpr", Language::Pascal},
    {"dpk", Language::Pascal},
    {"css", Language::Css},      {"scss", Language::Scss},      {"less", Language::Scss},
    {"scala", Language::Scala},  {"sc", Language::Scala},
    {"awk", Language::Awk},      {"gawk", Language::Awk},
    {"dts", Language::DeviceTree}, {"dtsi", Language::DeviceTree}, {"dtso", Language::DeviceTree},
    {"y", Language::Yacc},       {"yy", Language::Yacc},        {"ypp", Language::Yacc},
    {"toml", Language::Toml},
    {"kt", Language::Kotlin},    {"kts", Language::Kotlin},     {"swift", Language::Swift},
    {"dockerfile", Language::Dockerfile},
};

// Extensions that Pascal shares with other formats (Puppet's .pp; PHP's,
// assembly's, C's .inc): Pascal only where the file's start says so
// (PascalHead).
constexpr std::string_view kSharedPascal[] = {"pp", "inc"};

// Extensions of lex and flex that other formats share (a man page of
// section l; LLVM's assembly .ll): lex only where the file's start says
// so (LexHead).
constexpr std::string_view kSharedLex[] = {"l", "ll", "lex"};

constexpr std::pair<std::string_view, Language> kNames[] = {
    {"configure", Language::Shell},    {"configure.in", Language::Shell},
    {"config.guess", Language::Shell}, {"config.sub", Language::Shell},
    {"install-sh", Language::Shell},   {"depcomp", Language::Shell},
    {"missing", Language::Shell},      {"compile", Language::Shell},
    {"ltmain.sh", Language::Shell},    {"libtool", Language::Shell},
    {"bootstrap", Language::Shell},    {"autogen.sh", Language::Shell},
    {".bashrc", Language::Shell},      {".profile", Language::Shell},
    {"rakefile", Language::Ruby},      {"gemfile", Language::Ruby},
    {"makefile.pl", Language::Perl},   {"sconstruct", Language::Python},
    {"sconscript", Language::Python},  {"cmakelists.txt", Language::CMake},
    {"cargo.lock", Language::Toml},  // TOML, as Cargo writes it
    {"dockerfile", Language::Dockerfile}, {"containerfile", Language::Dockerfile},
};

// The interpreters a "#!" line names, by the program's name without its
// version ("python3.11" is "python").
constexpr std::pair<std::string_view, Language> kInterpreters[] = {
    {"sh", Language::Shell},     {"bash", Language::Shell},   {"dash", Language::Shell},
    {"ksh", Language::Shell},    {"mksh", Language::Shell},   {"zsh", Language::Shell},
    {"ash", Language::Shell},    {"busybox", Language::Shell}, {"python", Language::Python},
    {"pypy", Language::Python},  {"perl", Language::Perl},    {"ruby", Language::Ruby},
    {"node", Language::JavaScript}, {"nodejs", Language::JavaScript},
    {"deno", Language::JavaScript}, {"php", Language::Php},   {"lua", Language::Lua},
    {"luajit", Language::Lua},   {"make", Language::Make},    {"gmake", Language::Make},
    {"awk", Language::Awk},      {"gawk", Language::Awk},     {"mawk", Language::Awk},
    {"nawk", Language::Awk},
};

// Whether `head` begins as a Pascal source does, past blanks: with a
// comment of braces or of (* *), or with a word that begins a unit, a
// program or a part of one. Not with //, which C's fragments begin with too.
bool PascalHead(std::span<const std::byte> head) {
  std::string_view text(reinterpret_cast<const char*>(head.data()), std::min(head.size(), kLanguageHeadBytes));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  if (text.starts_with("{") || text.starts_with("(*")) return true;
  static constexpr std::string_view kWords[] = {
      "unit", "program", "library", "package", "interface", "implementation", "uses", "type",
      "const", "var", "procedure", "function", "constructor", "destructor", "begin",
      "resourcestring", "threadvar", "operator"};
  std::size_t n = 0;
  while (n < text.size() && std::isalpha(static_cast<unsigned char>(text[n]))) ++n;
  if (n == text.size() || n == 0) return false;  // the word must end within the head
  const std::string word = Lower(text.substr(0, n));
  const char after = text[n];
  if (!(after == ' ' || after == '\t' || after == '\r' || after == '\n' || after == ';')) return false;
  for (const std::string_view known : kWords)
    if (word == known) return true;
  return false;
}

// Whether `head` begins as a lex scanner does, past blanks: with a % line
// (%{, %option, %top, %%...) or a C comment.
bool LexHead(std::span<const std::byte> head) {
  std::string_view text(reinterpret_cast<const char*>(head.data()), std::min(head.size(), kLanguageHeadBytes));
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const std::size_t start = text.find_first_not_of(" \t\r\n");
  if (start == std::string_view::npos) return false;
  text.remove_prefix(start);
  return text.starts_with("%") || text.starts_with("/*") || text.starts_with("//");
}

Language ByName(std::string_view name, std::span<const std::byte> head = {}) {
  const std::string lower = Lower(name);
  for (const auto& [known, language] : kNames)
    if (lower == known) return language;
  // Kconfig, Kconfig.debug, Kconfig.platforms... in this case (kconfig.h is C's).
  if (name == "Kconfig") return Language::Kconfig;
  // Assembly that the C preprocessor reads first: .S, never .s, which goes
  // to the assembler as it stands and whose comments the preprocessor's
  // reading of quotes does not fit.
  if ((name.size() > 2 && name.ends_with(".S")) || (lower.size() > 3 && lower.ends_with(".sx")))
    return Language::Assembly;
  const std::size_t dot = lower.rfind('.');
  if (dot == std::string::npos || dot == 0) return Language::None;
  const std::string_view extension = std::string_view(lower).substr(dot + 1);
  if (extension == "in") return ByName(name.substr(0, dot), head);
  for (const auto& [known, language] : kExtensions)
    if (extension == known) return language;
  for (const std::string_view shared : kSharedPascal)
    if (extension == shared) return PascalHead(head) ? Language::Pascal : Language::None;
  for (const std::string_view shared : kSharedLex)
    if (extension == shared) return LexHead(head) ? Language::Lex : Language::None;
  if (name.starts_with("Kconfig.") && name.size() > 8) return Language::Kconfig;
  // Dockerfile.alpine, Containerfile.dev: an extension known above wins.
  if ((lower.starts_with("dockerfile.") && lower.size() > 11) ||
      (lower.starts_with("containerfile.") && lower.size() > 14))
    return Language::Dockerfile;
  return Language::None;
}

Language ByInterpreter(std::string_view program) {
  // Without a slash, rfind gives npos, and npos + 1 wraps to 0, so the whole word stays.
  program = program.substr(program.rfind('/') + 1);
  // python3, python3.11, perl5.36: the name without its version.
  const std::size_t version = program.find_first_of("0123456789.");
  // "python3.11" has its first digit at 6 and is cut to "python"; a name that begins with a digit
  // or dot is left whole rather than emptied.
  if (version != std::string_view::npos && version > 0) program = program.substr(0, version);
  for (const auto& [known, language] : kInterpreters)
    if (program == known) return language;
  return Language::None;
}

Language ByFirstLine(std::span<const std::byte> head) {
  std::string_view line(reinterpret_cast<const char*>(head.data()),
                        std::min(head.size(), kLanguageHeadBytes));
  if (!line.starts_with("#!")) return Language::None;
  // The count leaves out the two bytes of "#!": in "#!/bin/sh" the line feed is at 9, so 7 bytes
  // remain.
  line = line.substr(2, line.find('\n') == std::string_view::npos ? std::string_view::npos
                                                                   : line.find('\n') - 2);
  // The line's words: the program, then its arguments.
  const auto next = [&line]() {
    // Counting the carriage return as a blank lets a CRLF file's "sh\r" read as "sh".
    const std::size_t start = line.find_first_not_of(" \t\r");
    if (start == std::string_view::npos) return std::string_view{};
    line = line.substr(start);
    // The last word has no blank after it; min turns npos into the line's size.
    const std::size_t end = std::min(line.find_first_of(" \t\r"), line.size());
    const std::string_view word = line.substr(0, end);
    line = line.substr(end);
    return word;
  };
  std::string_view program = next();
  if (program.substr(program.rfind('/') + 1) == "env") {
    // env's options (-S, -i, -u NAME) and NAME=VALUE settings come first.
    for (program = next(); !program.empty(); program = next()) {
      // The word after -u is a variable's name; left in place, "env -u PATH python3" would take
      // PATH for the program.
      if (program == "-u" || program == "--unset") {
        next();
        continue;
      }
      if (program.starts_with("-") || program.find('=') != std::string_view::npos) continue;
      break;
    }
  }
  // An empty program, as from a bare "#!" or "env" alone, matches no entry and gives None.
  return ByInterpreter(program);
}

}  // namespace

Language LanguageOf(std::string_view fileName, std::span<const std::byte> head) {
  // The last name, found byte by byte from the end: find_last_of looks each
  // byte up in its set with a call of its own, which a walk of many files
  // feels.
  std::size_t start = fileName.size();
  while (start > 0 && fileName[start - 1] != '/' && fileName[start - 1] != '\\') --start;
  fileName = fileName.substr(start);
  const Language byName = ByName(fileName, head);
  return byName != Language::None ? byName : ByFirstLine(head);
}

bool LanguageByHead(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || fileName.find_first_of("/\\", dot) != std::string_view::npos)
    return false;
  const std::string extension = Lower(fileName.substr(dot + 1));
  for (const std::string_view shared : kSharedPascal)
    if (extension == shared) return true;
  for (const std::string_view shared : kSharedLex)
    if (extension == shared) return true;
  return false;
}

ExpansionRule FormatRule(Language language, const ExpansionRule& rule) {
  const int stops = language == Language::Markdown ? 4
                    : language == Language::ReStructuredText || language == Language::Python ? 8
                    : language == Language::Kconfig                                          ? 8
                                                                                          : 0;
  if (stops == 0) return rule;
  ExpansionRule format{ExpansionRule::Kind::TabStops, stops, false};
  format.lines = rule.lines;  // the lines asked for stay the only ones converted
  // docutils expands a line's tabs by str.expandtabs, which counts code
  // points: a wide character is one column to it, a combining mark too.
  // CommonMark and Python's tokenizer count tabs only in blanks and ASCII
  // markers, where characters and widths agree, so those keep the widths
  // an editor shows.
  format.characters = language == Language::ReStructuredText;
  return format;
}

std::string_view LanguageName(Language language) {
  switch (language) {
    case Language::None: return "text";
    case Language::Shell: return "shell";
    case Language::C: return "C";
    case Language::Java: return "Java";
    case Language::CSharp: return "C#";
    case Language::JavaScript: return "JavaScript";
    case Language::Go: return "Go";
    case Language::Rust: return "Rust";
    case Language::Python: return "Python";
    case Language::Perl: return "Perl";
    case Language::Ruby: return "Ruby";
    case Language::Php: return "PHP";
    case Language::Lua: return "Lua";
    case Language::Sql: return "SQL";
    case Language::Yaml: return "YAML";
    case Language::Markdown: return "Markdown";
    case Language::ReStructuredText: return "reStructuredText";
    case Language::Make: return "make";
    case Language::CMake: return "CMake";
    case Language::Html: return "HTML";
    case Language::Xml: return "XML";
    case Language::Pascal: return "Pascal";
    case Language::Kconfig: return "Kconfig";
    case Language::Assembly: return "assembly";
    case Language::Css: return "CSS";
    case Language::Scss: return "SCSS";
    case Language::Scala: return "Scala";
    case Language::Awk: return "AWK";
    case Language::DeviceTree: return "device tree";
    case Language::Yacc: return "yacc";
    case Language::Toml: return "TOML";
    case Language::Lex: return "lex";
    case Language::Kotlin: return "Kotlin";
    case Language::Swift: return "Swift";
    case Language::Dockerfile: return "Dockerfile";
  }
  return "text";
}

}  // namespace blankfill
